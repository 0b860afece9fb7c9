// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The layer between the editor's text and the translator's bytes. Every byte is one character:
// line feed and tab as they are, the other control characters as their pictures (␀ ␍ ␚), bytes
// 128 to 255 as code page 437 shows them, the code page that QAV maps were written in. So each
// character of the text is one byte of the source, and an offset in the text is an offset in the
// bytes. A character outside this mapping (one typed or pasted) stands for its UTF-8 bytes, and
// mapTyped turns it into the characters of those bytes, so that what is shown is what is
// translated.
import { Text } from "@codemirror/state";

const cp437 =
  "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" +
  "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

const toChar = new Array(256);
const codeOf = new Uint16Array(256); // each byte's character, as a UTF-16 unit
const plainCodeOf = new Uint16Array(256); // the same, with the control characters as themselves
const byteOf = new Int16Array(65536).fill(-1); // each UTF-16 unit's byte, or -1 outside the mapping
for (let b = 0; b < 256; b++) {
  let c;
  if (b === 0x0a || b === 0x09) c = String.fromCharCode(b);
  else if (b < 0x20) c = String.fromCharCode(0x2400 + b);
  else if (b === 0x7f) c = "\u2421"; // ␡
  else if (b < 0x80) c = String.fromCharCode(b);
  else c = cp437[b - 0x80];
  toChar[b] = c;
  codeOf[b] = c.charCodeAt(0);
  plainCodeOf[b] = b < 0x20 || b === 0x7f ? b : codeOf[b];
  byteOf[c.charCodeAt(0)] = b;
}

function decoded(bytes, codes) {
  const decoder = new TextDecoder("utf-16le");
  const parts = [];
  const block = 1 << 20;
  const units = new Uint16Array(Math.min(block, bytes.length));
  for (let start = 0; start < bytes.length; start += block) {
    const end = Math.min(start + block, bytes.length);
    for (let i = start; i < end; i++) units[i - start] = codes[bytes[i]];
    parts.push(decoder.decode(units.subarray(0, end - start)));
  }
  return parts.join("");
}

// Bytes as text: every byte one character.
export const toText = (bytes) => decoded(bytes, codeOf);

// ---- Long jobs in slices ------------------------------------------------------------------------
// A large map is megabytes of text: work on it is a generator that yields between slices, so that
// the page's thread can take input and draw in between. `finished` runs one to its end at once;
// `inSlices` pauses at each yield and gives up (null) once `wanted()` answers false.
const sliceBytes = 1 << 20; // bytes made text in one slice

// Lets what waits on the page's thread (input, drawing, messages) run.
export function pause() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

export function finished(job) {
  for (;;) {
    const step = job.next();
    if (step.done) return step.value;
  }
}

export async function inSlices(job, wanted) {
  for (;;) {
    const step = job.next();
    if (step.done) return step.value;
    await pause();
    if (!wanted()) return null;
  }
}

// Bytes as the editor's document (a CodeMirror Text), a slice at a time: each slice's lines join
// the document, whose last line the next slice's first one continues.
export function* docOf(bytes) {
  let doc = Text.empty;
  for (let start = 0; start < bytes.length; start += sliceBytes) {
    if (start > 0) yield;
    doc = doc.append(Text.of(toText(bytes.subarray(start, start + sliceBytes)).split("\n")));
  }
  return doc;
}

// Bytes as text for another program (the clipboard): every byte one character, as toText has it,
// but the control characters (CR, Ctrl-Z, NUL) as themselves, not their pictures.
export const toPlainText = (bytes) => decoded(bytes, plainCodeOf);

// Whether every character of `text` is one of the mapping.
export function isMapped(text) {
  for (let i = 0; i < text.length; i++) if (byteOf[text.charCodeAt(i)] < 0) return false;
  return true;
}

// `text` with every character outside the mapping replaced by the characters of its UTF-8 bytes.
export function mapTyped(text) {
  if (isMapped(text)) return text;
  const encoder = new TextEncoder();
  let out = "";
  for (const ch of text) {
    const b = ch.length === 1 ? byteOf[ch.charCodeAt(0)] : -1;
    if (b >= 0) out += ch;
    else for (const u of encoder.encode(ch)) out += toChar[u];
  }
  return out;
}

// Text of the mapping as its bytes, written into `out` from `at`; answers the end.
export function putBytes(text, out, at) {
  for (let i = 0; i < text.length; i++) out[at + i] = byteOf[text.charCodeAt(i)];
  return at + text.length;
}

// Text of the mapping as its bytes.
export function toBytes(text) {
  const out = new Uint8Array(text.length);
  putBytes(text, out, 0);
  return out;
}

// The bytes of a script with each line feed made a carriage return and a line feed, as the
// Windows build writes it in text mode.
export function withCrLf(bytes) {
  let lines = 0;
  for (let i = 0; i < bytes.length; i++) if (bytes[i] === 10) lines++;
  const out = new Uint8Array(bytes.length + lines);
  for (let j = 0, k = 0; j < bytes.length; j++) {
    if (bytes[j] === 10) out[k++] = 13;
    out[k++] = bytes[j];
  }
  return out;
}

// A size in the units it is labelled with: bytes, KiB or MiB of 1,024.
export function formatSize(n) {
  if (n >= 1024 * 1024) return (n / (1024 * 1024)).toFixed(1) + " MiB";
  if (n >= 1024) return (n / 1024).toFixed(1) + " KiB";
  return n.toLocaleString("en") + (n === 1 ? " byte" : " bytes");
}

// A failure as one line of text.
export function describeError(error) {
  return String(error && error.message ? error.message : error);
}
