// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The page: a view over the translator. The source's bytes go to the worker, which runs the
// WebAssembly module, and what comes back is drawn: the script, the diagnostics, the summary, and
// for a folder of maps the library's migration report. Everything from a source is shown as text,
// never as markup. This module wires the page's parts to its controls: each intent makes a new
// version of the source in its own handler (versions.js), before anything is read or awaited.
import vt220 from "example:vt220.qav";
import hp700 from "example:hp700.qav";
import { $, announce } from "./dom.js";
import * as client from "./client.js";
import { planMaps, droppedEntries, chosenEntries } from "./folder.js";
import * as versions from "./versions.js";
import * as view from "./view.js";
import * as diagnostics from "./diagnostics.js";
import { openFolder, closeFolder, folderDownload } from "./folderview.js";
import { keptTyped, rememberLineEnds } from "./storage.js";
import * as colours from "./highlight.js";
import * as hints from "./hint.js";
import { copyLink, openLink, linkInAddress } from "./share.js";

versions.connect({ stale: view.markStale, waiting: view.markWaiting, prepare: view.prepareScript,
  show: (result) => {
    view.show(result);
    colours.shown();
  } });

// ---- Opening ------------------------------------------------------------------------------------
// Opens what was chosen or dropped as the source of `version`: one file in the editor, several or
// a folder as maps.
function openEntries(entries, version) {
  if (entries.length === 1 && !entries[0].inFolder) {
    closeFolder();
    versions.openFile(version, entries[0].path, entries[0].file);
    return;
  }
  const plan = planMaps(entries);
  if (plan.maps.length === 0) {
    versions.unchanged(version);
    $("summary").textContent = "No .qav map was found in what was opened.";
    announce($("summary").textContent);
    return;
  }
  openFolder(plan, version);
}

// The size of what was chosen, when it is one file: the new source's bytes.
const sizeOf = (entries) => (entries.length === 1 && !entries[0].inFolder ? entries[0].file.size : undefined);

$("open").addEventListener("click", () => $("file").click());
$("open-folder").addEventListener("click", () => $("folder-input").click());
for (const id of ["file", "folder-input"])
  $(id).addEventListener("change", (event) => {
    const entries = chosenEntries(event.target.files);
    event.target.value = "";
    if (entries.length > 0) openEntries(entries, versions.intent("open", sizeOf(entries)));
  });
$("example").addEventListener("click", () => {
  const entries = [["vt220.qav", vt220], ["hp700.qav", hp700]].map(([path, bytes]) => ({ path, file: new File([bytes], path), inFolder: false }));
  openEntries(entries, versions.intent("open"));
});
$("download").addEventListener("click", versions.downloadScript);
$("copy").addEventListener("click", versions.copyScript);
$("copy-link").addEventListener("click", copyLink);
$("copy-diagnostics").addEventListener("click", diagnostics.copyText);
$("save-diagnostics").addEventListener("click", diagnostics.saveText);
$("download-all").addEventListener("click", () => folderDownload("zip"));
$("save-json").addEventListener("click", () => folderDownload("json"));
$("save-sarif").addEventListener("click", () => folderDownload("sarif"));

// F8 and Shift+F8 from anywhere on the page: the next and the previous diagnostic.
document.addEventListener("keydown", (event) => {
  if (event.key !== "F8" || event.ctrlKey || event.metaKey || event.altKey) return;
  event.preventDefault();
  diagnostics.step(!event.shiftKey);
}, true);
document.addEventListener("keydown", (event) => {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
  const key = event.key.toLowerCase();
  if (key === "o") $("file").click();
  else if (key === "s" && event.shiftKey) folderDownload("zip");
  else if (key === "s") versions.downloadScript();
  else return;
  event.preventDefault();
});

// ---- Dropping -----------------------------------------------------------------------------------
const overlay = $("drop-overlay");
let dragDepth = 0;
document.addEventListener("dragenter", (event) => {
  event.preventDefault();
  dragDepth++;
  overlay.hidden = false;
});
document.addEventListener("dragleave", () => {
  if (--dragDepth <= 0) {
    dragDepth = 0;
    overlay.hidden = true;
  }
});
document.addEventListener("dragover", (event) => event.preventDefault());
document.addEventListener("drop", async (event) => {
  event.preventDefault();
  dragDepth = 0;
  overlay.hidden = true;
  if (!event.dataTransfer || event.dataTransfer.items.length === 0) return;
  const version = versions.intent("open");
  const entries = await droppedEntries(event.dataTransfer);
  if (entries.length > 0) openEntries(entries, version);
});

// ---- Starting -----------------------------------------------------------------------------------
rememberLineEnds($("line-ends"));
client.start();
colours.start();
hints.start();
client.ask({ type: "version" }).then((reply) => {
  if (reply.version) $("version").textContent = `The library qav2tuz ${reply.version}, compiled to WebAssembly.`;
});
{
  const kept = keptTyped();
  const version = versions.intent("open", kept ? kept.text.length : 0);
  if (!openLink(version, kept)) versions.place(version, kept ? kept.name : versions.untitled, { text: kept ? kept.text : "" });
}
// A link pasted into the address of the page already open changes only its fragment.
window.addEventListener("hashchange", () => {
  if (!linkInAddress()) return;
  const version = versions.intent("open");
  if (openLink(version)) closeFolder();
  else versions.unchanged(version);
});
