// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What the browser keeps for the page in its local storage: the text typed (up to 1 MiB, with its
// name), and the Line ends chosen. Storage that is full or off keeps nothing, and the page goes on.
import { $ } from "./dom.js";
import { formatSize } from "./bytes.js";

const typedKey = "qav2tuz.typed";
const lineEndsKey = "qav2tuz.line-ends";
export const typedLimit = 1024 * 1024; // typed text kept, in characters (each one byte)

const storageNote = $("storage-note").textContent;

// Keeps `text` typed under `name`; past the limit nothing is kept, and the page says so.
export function keepTyped(name, doc) {
  try {
    if (doc.length > typedLimit) {
      localStorage.removeItem(typedKey);
      $("storage-note").textContent = `Your text is ${formatSize(doc.length)}, over the 1 MiB that this browser keeps: it is not kept, and an earlier text will not come back either. Save the map to keep it.`;
      return;
    }
    localStorage.setItem(typedKey, JSON.stringify({ name, text: doc.toString() }));
    $("storage-note").textContent = storageNote;
  } catch {
    // Storage refused (full, or off): the text is simply not kept.
  }
}

// The text kept, {name, text}, or null.
export function keptTyped() {
  try {
    const kept = JSON.parse(localStorage.getItem(typedKey) || "null");
    if (kept && typeof kept.text === "string" && kept.text.length > 0) return { name: kept.name || "untitled.qav", text: kept.text };
  } catch {
    // Nothing kept, or storage is off.
  }
  return null;
}

// The Line ends choice: the one made last in this browser, else what the user's system writes
// (CR LF on Windows, LF elsewhere); each change is kept.
export function rememberLineEnds(select) {
  let chosen = null;
  try {
    chosen = localStorage.getItem(lineEndsKey);
  } catch {
    // Storage is off: the system's default.
  }
  const platform = (navigator.userAgentData && navigator.userAgentData.platform) || navigator.platform || "";
  select.value = chosen === "crlf" || chosen === "lf" ? chosen : /^win/i.test(platform) ? "crlf" : "lf";
  select.addEventListener("change", () => {
    try {
      localStorage.setItem(lineEndsKey, select.value);
    } catch {
      // Not kept: the choice holds until the page is closed.
    }
  });
}
