// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// A folder of maps: the list of maps as the command's batch form finds them, each with its outcome,
// lines and warnings; the table of what the migration lost (lost.js) and the library's summary;
// choosing a map opens it in the editor, and choosing a place where a word was lost opens its map
// at that line; and the folder's downloads (every script as a zip, the JSON report, the SARIF log),
// byte for byte what the command writes.
import { $, el, plural, utf8, announce } from "./dom.js";
import { ask, failureText } from "./client.js";
import { rovingList } from "./lists.js";
import { outputFolder, shellWord } from "./folder.js";
import { outcomes } from "./engine.js";
import { intent, newest, openFile, place, save, crlf, untitled, state } from "./versions.js";
import { forgetAnnounced } from "./view.js";
import { clearLost, loadLost } from "./lost.js";
import { source } from "./panes.js";
import * as editors from "./editor.js";

const reportNames = { json: "qav2tuz-report.json", sarif: "qav2tuz-report.sarif" };
const sarifRoot = "/"; // the working folder that the page's SARIF log names its sources from
const outcomeWords = {
  [outcomes.translated]: "translated",
  [outcomes.stopped]: "stopped",
  [outcomes.notOpened]: "not opened",
  [outcomes.collision]: "collision: not written",
  [outcomes.notWritten]: "not written",
  [outcomes.link]: "a symbolic link where its script goes: not written",
};

let folder = null; // the maps of the last folder: {maps, given, outcomes}
let opened = null; // the map of it last opened in the editor: {plan, index, version}
const mapList = rovingList($("maps"), (index) => chooseMap(index));

function summaryWidth() {
  const pre = $("folder-summary");
  const probe = el("span", "", "0000000000");
  pre.append(probe);
  const charWidth = probe.getBoundingClientRect().width / 10 || 8;
  probe.remove();
  return Math.max(40, Math.min(100, Math.floor((pre.clientWidth - 32) / charWidth)));
}

// Opens the maps of `plan` as the source of `version`: they are translated into a report, and the
// first that was translated opens in the editor, unless a newer version was made meanwhile.
export async function openFolder(plan, version) {
  folder = plan;
  $("folder").hidden = false;
  document.body.dataset.folder = "busy";
  document.body.classList.add("with-folder");
  $("folder-count").textContent = "(" + plan.maps.length.toLocaleString("en") + ")";
  $("maps").textContent = "";
  $("folder-summary").textContent = "Translating the maps…";
  $("folder-summary").classList.remove("failed");
  clearLost("Translating the maps…");
  folderButtons(false);
  const files = [`-d ${outputFolder}`, `--report=${reportNames.json}`, `--sarif=${reportNames.sarif}`, ...plan.given.map(shellWord)];
  $("folder-command").textContent = "The same as the command qav2tuz " + files.join(" ") + ", run in the folder that holds them. " +
    "Download all and the report take the files as opened; what you change in the editor goes with Download script.";
  const maps = plan.maps.map((m) => ({ source: m.source, script: m.script, name: m.name, file: m.file, outcome: m.collides ? outcomes.collision : undefined }));
  const reply = await ask({ type: "folder", maps, width: summaryWidth() }, [], (p) => {
    if (folder !== plan) return;
    $("folder-summary").textContent = `Translating the maps… ${p.progress.toLocaleString("en")} of ${p.of.toLocaleString("en")}`;
    clearLost($("folder-summary").textContent);
  });
  if (folder !== plan) return; // another folder was opened meanwhile
  if (reply.failed) {
    folderFailed(reply.failed);
    plan.outcomes = plan.maps.map(() => ({})); // listed still, not translated, to be opened one by one
    drawMaps(plan);
    // No map opens by itself: the source is empty (the text typed before is kept for its button).
    place(version, untitled, { bytes: new Uint8Array(0) });
    return;
  }
  folderButtons(true);
  plan.outcomes = reply.maps;
  drawMaps(plan);
  $("folder-summary").textContent = utf8(reply.summary);
  document.body.dataset.folder = "ready";
  document.body.dataset.folders = String(Number(document.body.dataset.folders || 0) + 1);
  const stopped = reply.maps.filter((m) => m.outcome !== outcomes.translated).length;
  announce(`${plural(plan.maps.length, "map", "maps")} translated, ${stopped} not to the end. The first is open in the editor.`);
  forgetAnnounced();
  const first = plan.maps.findIndex((m, i) => reply.maps[i].outcome === outcomes.translated || reply.maps[i].outcome === outcomes.stopped);
  if (newest(version)) openMap(first >= 0 ? first : 0, version);
  const failed = await loadLost(plan.maps, () => folder === plan, openPlace);
  if (failed) folderFailed(failed);
  else if (folder === plan) document.body.dataset.lost = String(Number(document.body.dataset.lost || 0) + 1);
}

// A folder whose report or downloads ran into a failure of the translator: said in plain words, and
// its downloads off.
function folderFailed(failed) {
  $("folder-summary").textContent = failureText(failed, "this folder of maps");
  $("folder-summary").classList.add("failed");
  $("folder-summary-box").open = true;
  clearLost("Not made: see the summary below.");
  document.body.dataset.folder = "failed";
  announce($("folder-summary").textContent);
  folderButtons(false);
}

// The folder's downloads, usable once its report is made.
function folderButtons(on) {
  for (const id of ["download-all", "save-json", "save-sarif"]) $(id).disabled = !on;
}

function drawMaps(plan) {
  const list = $("maps");
  list.textContent = "";
  plan.maps.forEach((map, i) => {
    const o = plan.outcomes[i];
    const item = el("li", o.outcome === outcomes.translated ? (o.warnings ? "warning" : "clean") : "error");
    const button = el("button");
    button.type = "button";
    button.tabIndex = -1;
    button.dataset.index = String(i);
    const facts = [outcomeWords[o.outcome] || "not translated"];
    if (o.outcome === outcomes.translated || o.outcome === outcomes.stopped)
      facts.push(plural(o.lineCount, "line", "lines"), plural(o.warnings, "warning", "warnings"));
    if (o.outcome === outcomes.stopped) facts.push("stopped at line " + o.stopLine.toLocaleString("en"));
    button.append(el("span", "map-name", map.source), el("span", "map-facts", facts.join(" · ")));
    item.append(button);
    list.append(item);
  });
  mapList.reset();
}

function openMap(index, version) {
  mapList.mark(index);
  const map = folder.maps[index];
  opened = { plan: folder, index, version };
  return openFile(version, map.source, map.file);
}

// A place where a word was lost, chosen: its map opens, as a new version at once, unless the
// editor holds that map as it was opened; then its line is selected, from the token the warning
// names, and brought into view.
async function openPlace(index, place) {
  if (!folder || !folder.maps[index]) return;
  const holds = opened && opened.plan === folder && opened.index === index && opened.version === state.version && state.placed === state.version;
  if (!holds) {
    const version = intent("open", folder.maps[index].file.size);
    await openMap(index, version);
    if (!newest(version) || state.placed !== version) return;
  }
  mapList.mark(index);
  const at = editors.placeOf(source, place);
  source.dispatch({
    selection: { anchor: at.from, head: at.to },
    effects: editors.EditorView.scrollIntoView(at.from, { y: "center", x: "center" }),
  });
  editors.markLinked(source, at.line, at.line);
  // On a narrow screen the source pane may be out of the window: bring it in.
  const box = $("source-editor").getBoundingClientRect();
  if (box.bottom < 0 || box.top > window.innerHeight) $("source-pane").scrollIntoView({ block: "start" });
}

// A map chosen in the list: a new version at once, its bytes when they are read.
function chooseMap(index) {
  if (!folder || !folder.maps[index]) return;
  openMap(index, intent("open", folder.maps[index].file.size));
}

export function closeFolder() {
  folder = null;
  opened = null;
  clearLost("");
  $("folder").hidden = true;
  document.body.classList.remove("with-folder");
}

// The zip of every script ("zip"), the JSON report ("json") or the SARIF log ("sarif").
export async function folderDownload(type) {
  if (!folder || document.body.dataset.folder !== "ready") return;
  const reply = type === "zip" ? await ask({ type: "zip", crlf: crlf() })
    : await ask({ type: "report", kind: type === "json" ? 1 : 2, folder: sarifRoot });
  if (reply.failed) {
    folderFailed(reply.failed);
    return;
  }
  if (type === "zip") save(outputFolder + ".zip", reply.zip);
  else save(reportNames[type], [reply.bytes], type === "json" ? "application/json" : "application/sarif+json");
}

// The summary at the width of its box, once the box is open to measure.
async function rewrap() {
  if (!folder || document.body.dataset.folder !== "ready" || !$("folder-summary-box").open) return;
  const plan = folder;
  const reply = await ask({ type: "summary", width: summaryWidth() });
  if (!reply.failed && folder === plan) $("folder-summary").textContent = utf8(reply.summary);
}
let resizeTimer = 0;
window.addEventListener("resize", () => {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(rewrap, 200);
});
$("folder-summary-box").addEventListener("toggle", rewrap);
