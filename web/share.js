// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Links that hold a map. Copy link puts the source's name and bytes in the fragment of the page's
// own address (what follows the "#", which a browser never sends anywhere), so that the link works
// from file:// as well as served; opening such a link shows that source, translated. A map opened
// from a link is not kept in local storage: it is shown as an opened file is, and only the first
// edit makes it the user's own text, kept as typed text is. That edit (or anything else put in the
// editor) also drops the fragment, so that a reload shows what the browser keeps, not the link.
//
// The fragment is "v1." and then, in base64url without padding, the zlib form of
//   2 bytes  the length of the name in UTF-8, high byte first
//   ...      the name, in UTF-8
//   4 bytes  the length of the source, high byte first
//   ...      the source, every byte as it is
// A later layout takes another "vN." tag, so that a page can tell a link it cannot read.
import { zlibSync, Inflate } from "fflate";
import { $, announce } from "./dom.js";
import { formatSize, describeError } from "./bytes.js";
import { source, onSourceUpdate } from "./panes.js";
import { state, place, copyLater, editLimit, untitled } from "./versions.js";

const linkLimit = 2 * 1024 * 1024; // characters of a whole link, the longest address browsers take
const mapLimit = editLimit; // bytes of a link's source: every map a link opens can be edited
const nameLimit = 0xffff; // bytes of a link's name, what its length field holds
const tag = "v1.";
const piece = 4096; // bytes of deflated data inflated at a time: a few MiB at most come of one

let linkVersion = -1; // the version whose source the link in the address made (or would have)
let noteVersion = -1; // the version that the link note speaks of

// The page's own address, without a fragment.
const pageAddress = () => location.href.replace(/#.*$/s, "");
// Whether the address's fragment is a link's, of any layout.
export const linkInAddress = () => /^#v\d+\./.test(location.hash);

// ---- Saying why ---------------------------------------------------------------------------------
// Why a link was not made or not opened: the text the page shows under the summary.
const refusal = (text) => Object.assign(new Error(text), { refused: true });

function say(text) {
  $("link-note-text").textContent = text;
  $("link-note").hidden = false;
  noteVersion = state.version;
  announce(text);
}

const unsay = () => ($("link-note").hidden = true);

// ---- Bytes and text -----------------------------------------------------------------------------
function adler32(bytes, sum = 1) {
  let a = sum & 0xffff;
  let b = sum >>> 16;
  for (let i = 0; i < bytes.length; ) {
    const end = Math.min(i + 5552, bytes.length);
    for (; i < end; i++) b += a += bytes[i];
    a %= 65521;
    b %= 65521;
  }
  return (b * 65536 + a) >>> 0;
}

const highFirst = (bytes, at, size) => bytes.subarray(at, at + size).reduce((n, byte) => n * 256 + byte, 0);

function base64url(bytes) {
  const parts = [];
  for (let i = 0; i < bytes.length; i += 0x6000) parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x6000)));
  return btoa(parts.join("")).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// ---- Making a link --------------------------------------------------------------------------------
// The link to the source `bytes` named `name`; a source too large for a link is refused.
function linkTo(name, bytes) {
  if (bytes.length > mapLimit)
    throw refusal(`No link was made: this map is ${formatSize(bytes.length)}, over the ${formatSize(mapLimit)} that a link holds. Save it or send the file instead.`);
  const nameBytes = new TextEncoder().encode(name);
  if (nameBytes.length > nameLimit) throw refusal(`No link was made: the map's name is over ${formatSize(nameLimit)} long.`);
  const held = new Uint8Array(2 + nameBytes.length + 4 + bytes.length);
  const view = new DataView(held.buffer);
  view.setUint16(0, nameBytes.length);
  held.set(nameBytes, 2);
  view.setUint32(2 + nameBytes.length, bytes.length);
  held.set(bytes, 6 + nameBytes.length);
  const packed = zlibSync(held, { level: 9 });
  const start = pageAddress() + "#" + tag;
  const length = start.length + Math.ceil((packed.length * 4) / 3);
  if (length > linkLimit)
    throw refusal(`No link was made: a link to this map would be ${formatSize(length)} long, over the ${formatSize(linkLimit)} that a link may be. Save it or send the file instead.`);
  return start + base64url(packed);
}

// Copy link: the link to the newest version's source, once its bytes are there.
export function copyLink() {
  copyLater((result) => linkTo(result.name, result.bytes), "a link to this map",
    (error) => say(error.refused ? error.message : `Unable to copy a link to this map: ${describeError(error)}`));
}

// ---- Reading a link -------------------------------------------------------------------------------
// The map of the link whose fragment is `fragment` ("v1.…"), as {name, bytes}; a link that is too
// long, damaged, of another layout, or whose map would be over the limit is refused. The deflated
// data is inflated a piece at a time, and no further once it holds more than its header says or
// more than a link may hold: a few bytes of a link can stand for gigabytes.
function readLink(fragment, length) {
  const version = fragment.match(/^v(\d+)\./)[1];
  if (version !== "1")
    throw refusal(`This link was not opened: it is of a layout (v${version}) that this page does not read; a newer page made it.`);
  if (length > linkLimit)
    throw refusal(`This link was not opened: it is ${formatSize(length)} long, over the ${formatSize(linkLimit)} that a link may be.`);
  const damaged = (why) => refusal(`This link was not opened: ${why}. It may have been cut short or changed on its way here.`);
  const packed = fromBase64url(fragment.slice(tag.length));
  if (packed === null) throw damaged("what follows its “#v1.” is not base64url");
  if (packed.length < 6 || (packed[0] & 15) !== 8 || packed[0] >> 4 > 7 || (packed[0] * 256 + packed[1]) % 31 !== 0 || packed[1] & 32)
    throw damaged("what it holds is not deflated data");

  const parts = [];
  let held = 0;
  let expected = -1; // the bytes that the header says there are, once it is read
  let over = null; // why inflating stopped early
  const inflater = new Inflate((chunk) => {
    parts.push(chunk);
    held += chunk.length;
    if (expected < 0 && held >= 2) {
      const nameLength = highFirst(concat(parts, 2), 0, 2);
      if (held >= 6 + nameLength) {
        const size = highFirst(concat(parts, 6 + nameLength), 2 + nameLength, 4);
        expected = 6 + nameLength + size;
        if (size > mapLimit) over = `its map would be ${formatSize(size)}, over the ${formatSize(mapLimit)} that a link holds`;
      }
    }
    if (over === null && expected >= 0 && held > expected) over = "it holds more than its header says";
  });
  const body = packed.subarray(2, packed.length - 4);
  try {
    for (let at = 0; at < body.length && over === null; at += piece)
      inflater.push(body.subarray(at, at + piece), at + piece >= body.length);
  } catch (error) {
    throw damaged(`its data does not inflate (${describeError(error)})`);
  }
  if (over !== null) throw refusal(`This link was not opened: ${over}, and it was not unpacked further.`);
  if (held !== expected) throw damaged("it ends before the map it holds does");
  const all = concat(parts, held);
  if (adler32(all) !== highFirst(packed, packed.length - 4, 4)) throw damaged("its check sum does not match what it holds");
  const nameLength = highFirst(all, 0, 2);
  let name;
  try {
    name = new TextDecoder("utf-8", { fatal: true }).decode(all.subarray(2, 2 + nameLength));
  } catch {
    throw damaged("the map's name in it is not UTF-8");
  }
  return { name: name || untitled, bytes: all.subarray(6 + nameLength) };
}

// The first `size` bytes of `parts`, as one array.
function concat(parts, size) {
  const out = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    if (at >= size) break;
    out.set(part.subarray(0, size - at), at);
    at += part.length;
  }
  return out;
}

// Opens the link in the page's address, if it holds one, as the source of `version`; answers whether
// it did. A link refused is said, and the page goes on with what it had. `kept` is the typed text
// that the browser keeps, offered by the note of an opened file to go back to.
export function openLink(version, kept = null) {
  if (!linkInAddress()) return false;
  linkVersion = version;
  let map;
  try {
    map = readLink(location.hash.slice(1), location.href.length);
  } catch (error) {
    say(error.refused ? error.message : `This link was not opened: ${describeError(error)}.`);
    return false;
  }
  if (kept && !state.typed) state.kept = kept;
  unsay();
  return place(version, map.name, { bytes: map.bytes });
}

// ---- The button, the note and the address ---------------------------------------------------------
function buttonState() {
  $("copy-link").disabled = source.state.doc.length === 0 || document.body.classList.contains("with-folder");
}

onSourceUpdate((update) => {
  if (update.docChanged && state.version !== linkVersion && linkInAddress()) {
    try {
      history.replaceState(history.state, "", pageAddress());
    } catch {
      // The address stays; the link opens again on a reload.
    }
  }
  if (update.docChanged && state.version !== noteVersion) unsay();
  buttonState();
});
new MutationObserver(buttonState).observe(document.body, { attributes: true, attributeFilter: ["class"] });
$("link-note-close").addEventListener("click", unsay);
