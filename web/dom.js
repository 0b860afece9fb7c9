// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What every part of the page uses to reach and make its elements. Text from a source goes in
// through textContent, never as markup.
export const $ = (id) => document.getElementById(id);

export function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// A note over a pane, or under the list: text, or text and elements (a button, say).
export function note(text, kind = "") {
  const p = el("p", "note " + kind);
  if (Array.isArray(text)) p.append(...text);
  else p.textContent = text;
  return p;
}

// Says `text` in the live region, for those who do not see the page.
export const announce = (text) => ($("announce").textContent = text);

export const plural = (n, one, many) => n.toLocaleString("en") + " " + (n === 1 ? one : many);

// The report writes its text in UTF-8 (the words of the sources through code page 437).
export const utf8 = (bytes) => new TextDecoder().decode(bytes);
