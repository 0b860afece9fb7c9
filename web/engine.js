// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The worker's side of the page: translations through the WebAssembly module (web/binding.cpp).
// For the editor it collects the script with the source lines of each script line, keeps the
// diagnostics that the page lists and counts the rest by code; for a folder of maps it feeds the
// library's migration report and writes its summary, JSON report and SARIF log. Nothing here knows
// the QAV language: the module does all of it.
import { describeError } from "./bytes.js";
import { statuses, roles, withStrings } from "./calls.mjs";
import { editorOutcome, diagnostic, mapOutcome, token, description } from "web-layout";

// Module.qavRead over a source: a Uint8Array, or a Blob read a block at a time (in a worker).
function reader(module, source) {
  let position = 0;
  if (source instanceof Uint8Array)
    return (address, size) => {
      const count = Math.min(size, source.length - position);
      module.HEAPU8.set(source.subarray(position, position + count), address);
      position += count;
      return count;
    };
  const files = new FileReaderSync();
  return (address, size) => {
    try {
      const block = new Uint8Array(files.readAsArrayBuffer(source.slice(position, position + size)));
      module.HEAPU8.set(block, address);
      position += block.length;
      return block.length;
    } catch {
      return -1;
    }
  };
}

// Module.qavWrite into a growing byte buffer, which refuses what would take it past `limit`
// bytes; `take()` answers what was written.
function collector(module, limit = Infinity) {
  let bytes = new Uint8Array(64 * 1024);
  let length = 0;
  return {
    write(address, count) {
      if (length + count > limit) return 1;
      if (length + count > bytes.length) {
        const larger = new Uint8Array(Math.max(bytes.length * 2, length + count));
        larger.set(bytes.subarray(0, length));
        bytes = larger;
      }
      bytes.set(module.HEAPU8.subarray(address, address + count), length);
      length += count;
      return 0;
    },
    take: () => bytes.slice(0, length),
  };
}

// The error for a status that is not an answer: "memory" when memory ran out, else its text.
function statusError(module, status) {
  return new Error(status === statuses.noMemory ? "memory" : module.UTF8ToString(module._webStatusString(status)));
}

const blockBytes = 1 << 20; // the blocks that the module collects the script and its lines in

// A copy of `count` records that the module collected in blocks, whose addresses lie at `table`,
// as one array of `Type` (Uint8Array or Int32Array).
function gathered(module, table, count, Type) {
  const heap = Type === Uint8Array ? module.HEAPU8 : module.HEAP32;
  const perBlock = blockBytes / Type.BYTES_PER_ELEMENT;
  const records = new Type(count);
  for (let block = 0, done = 0; done < count; block++, done += perBlock) {
    const at = module.HEAPU32[table / 4 + block] / Type.BYTES_PER_ELEMENT;
    records.set(heap.subarray(at, at + Math.min(perBlock, count - done)), done);
  }
  return records;
}

function readDiagnostic(module, fields, at, texts) {
  const f = module.HEAPF64.subarray(fields / 8 + at, fields / 8 + at + diagnostic.size);
  const message = module.HEAPU8.slice(texts + f[diagnostic.messageAt], texts + f[diagnostic.messageAt] + f[diagnostic.messageLength]);
  return {
    severity: f[diagnostic.severity] === 1 ? "error" : "warning",
    line: f[diagnostic.line],
    positionLine: f[diagnostic.positionLine],
    positionColumn: f[diagnostic.positionColumn],
    positionLength: f[diagnostic.positionLength],
    code: f[diagnostic.code],
    message,
    subjectAt: f[diagnostic.subjectAt],
    subjectLength: f[diagnostic.subjectLength],
  };
}

// What every translation leaves, from its outcome `v`, a record laid out as `record`: the lines
// written, the function table in force at the end, and the Ctrl-Z that ended the text.
const howItEnded = (v, record) => ({
  lineCount: v[record.lineCount],
  table: v[record.table] === 1 ? "HP" : "VT",
  ctrlZOffset: v[record.ctrlZOffset],
  textAfterCtrlZ: v[record.textAfterCtrlZ] === 1,
});

const identifiers = new Map();
export function codeIdentifier(module, code) {
  if (!identifiers.has(code)) identifiers.set(code, module.UTF8ToString(module._webCodeIdentifier(code)));
  return identifiers.get(code);
}

// Translates `bytes` named `name` for the editor. Answers plain data that a worker can post:
// the script and its line map (when `collectScript`), up to `keep` diagnostics (those whose line
// lies in [from, to] when `to` is not 0), the counts of all by code, and the outcome.
export function translateForEditor(module, name, bytes, { keep = 1000, from = 0, to = 0, collectScript = true } = {}) {
  module.qavRead = reader(module, bytes);
  const started = performance.now();
  const o = withStrings(module, [name], (n) => module._webEditorTranslate(n, keep, from, to, collectScript ? 1 : 0)) / 8;
  const milliseconds = Math.round(performance.now() - started);
  const v = module.HEAPF64.slice(o, o + editorOutcome.size);
  const status = v[editorOutcome.status];
  if (status === statuses.noMemory) return { failed: "memory" };
  const diagnostics = [];
  for (let i = 0; i < v[editorOutcome.keptCount]; i++)
    diagnostics.push(readDiagnostic(module, v[editorOutcome.kept], i * diagnostic.size, v[editorOutcome.keptTexts]));
  const counts = {};
  for (let code = 1; code <= editorOutcome.counts_end - editorOutcome.counts; code++)
    if (v[editorOutcome.counts + code] > 0) counts[code] = { identifier: codeIdentifier(module, code), count: v[editorOutcome.counts + code] };
  const result = {
    status,
    milliseconds,
    moduleMemory: module.HEAPU8.length, // the module's memory, which only grows: its peak so far
    ...howItEnded(v, editorOutcome),
    total: v[editorOutcome.total],
    hpFrom: v[editorOutcome.hpFrom],
    counts,
    diagnostics,
    error: v[editorOutcome.error] ? readDiagnostic(module, v[editorOutcome.error], 0, v[editorOutcome.errorText]) : null,
  };
  if (collectScript) {
    result.script = gathered(module, v[editorOutcome.scriptBlocks], v[editorOutcome.scriptLength], Uint8Array);
    result.firstLines = gathered(module, v[editorOutcome.firstLineBlocks], v[editorOutcome.scriptLines], Int32Array);
    result.lastLines = gathered(module, v[editorOutcome.lastLineBlocks], v[editorOutcome.scriptLines], Int32Array);
    module._webEditorRelease();
  }
  return result;
}

// A module starts with code compiled for a quick start, and the browser optimises a function
// once it has run for a while, for its next call: a translation is one long call, so a large map
// opened first would be read from start to end by the quick code. A small translation of
// `samples` (maps, taken a number of times over) when the module is new has its code optimised
// by the time a map is opened. A sample that fails is of no concern here.
export function warmUp(module, samples, times = 32) {
  const size = samples.reduce((sum, sample) => sum + sample.length + 1, 0);
  const bytes = new Uint8Array(size * times);
  for (let at = 0, round = 0; round < times; round++)
    for (const sample of samples) {
      bytes.set(sample, at);
      bytes[at + sample.length] = 10;
      at += sample.length + 1;
    }
  try {
    translateForEditor(module, "warm-up.qav", bytes, { keep: 0 });
  } catch {
    // the map that is opened next says what is wrong, if anything is
  }
}

// Of the diagnostics of `bytes` that have `code` (any when 0), passes over the first `skip` and
// those placed before line `beforeLine`, column `beforeColumn`, and answers the next `keep`:
// {diagnostics, passed}, where `passed` is the number of the first among them, from 0.
export function findDiagnostics(module, name, bytes, { code = 0, skip = 0, beforeLine = 0, beforeColumn = 0, keep = 1 } = {}) {
  module.qavRead = reader(module, bytes);
  const o = withStrings(module, [name], (n) => module._webFindDiagnostics(n, code, skip, beforeLine, beforeColumn, keep)) / 8;
  const v = module.HEAPF64.slice(o, o + editorOutcome.size);
  if (v[editorOutcome.status] === statuses.noMemory) return { failed: "memory" };
  const diagnostics = [];
  for (let i = 0; i < v[editorOutcome.keptCount]; i++)
    diagnostics.push(readDiagnostic(module, v[editorOutcome.kept], i * diagnostic.size, v[editorOutcome.keptTexts]));
  return { diagnostics, passed: v[editorOutcome.passed] };
}

// Every diagnostic of `bytes` as the command prints it, "NAME(LINE) : warning: MESSAGE", one a line;
// null when they are more than `limit` bytes, which the translation stops at.
export function diagnosticLines(module, name, bytes, limit = Infinity) {
  module.qavRead = reader(module, bytes);
  const out = collector(module, limit);
  module.qavWrite = out.write;
  const status = withStrings(module, [name], (n) => module._webDiagnosticLines(n));
  if (status === statuses.noMemory) throw new Error("memory");
  if (status === statuses.writeRefused) return null;
  return out.take();
}

// ---- A folder of maps ---------------------------------------------------------------------------

export const outcomes = { translated: 0, stopped: 1, notOpened: 2, collision: 6, notWritten: 7, link: 8 };

export function reportNew(module) {
  return module._webReportNew() === 0;
}

// Adds a map that was not translated (`outcome`, one of the report's) to the report.
export function reportSkip(module, map, outcome) {
  return withStrings(module, [map.source, map.script], (s, t) => module._webReportSkip(s, t, outcome));
}

// Translates one map of the folder, from its Blob, into the report; answers its outcome.
export function reportTranslate(module, map) {
  module.qavRead = reader(module, map.file);
  const o = withStrings(module, [map.source, map.script, map.name], (s, t, n) => module._webReportTranslate(s, t, n, 1)) / 8;
  const v = module.HEAPF64.slice(o, o + mapOutcome.size);
  return {
    status: v[mapOutcome.status],
    ...howItEnded(v, mapOutcome),
    warnings: v[mapOutcome.warnings],
    stopLine: v[mapOutcome.stopLine],
    stopMessage: module.HEAPU8.slice(v[mapOutcome.stopMessage], v[mapOutcome.stopMessage] + v[mapOutcome.stopMessageLength]),
  };
}

// The script of one map of the folder, translated again from its Blob.
export function scriptOf(module, map) {
  module.qavRead = reader(module, map.file);
  const out = collector(module);
  module.qavWrite = out.write;
  const o = withStrings(module, [map.source, map.script, map.name], (s, t, n) => module._webReportTranslate(s, t, n, 0)) / 8;
  const status = module.HEAPF64[o + mapOutcome.status];
  if (status !== statuses.ok && status !== statuses.stopped) throw statusError(module, status);
  return out.take();
}

// What the report writes: kind 0 the summary `width` columns wide, 1 the JSON report, 2 the SARIF
// log with its sources named relative to `folder`. Answers the bytes, or what `out` takes when a
// reader of its own ({write(address, count), take()}) reads them as they are written.
export function reportWrite(module, kind, width = 0, folder = "/", out = collector(module)) {
  module.qavWrite = out.write;
  const status = withStrings(module, [folder], (f) => module._webReportWrite(kind, width, f));
  if (status !== statuses.ok) throw statusError(module, status);
  return out.take();
}

// ---- What the lines in view mean: the editor's colours and hints --------------------------------

const roleNames = Object.fromEntries(Object.entries(roles).map(([name, value]) => [value, name]));

// The module's constant strings (the translations of the tables) by address, read once each.
const constants = new WeakMap();
function constantString(module, address) {
  if (address === 0) return null;
  if (!constants.has(module)) constants.set(module, new Map());
  const known = constants.get(module);
  if (!known.has(address)) known.set(address, module.UTF8ToString(address));
  return known.get(address);
}

// The bytes `bytes` (a few lines of a source) in the module's memory for `call(address)`.
function withBytes(module, bytes, call) {
  const address = module._malloc(Math.max(bytes.length, 1));
  module.HEAPU8.set(bytes, address);
  try {
    return call(address);
  } finally {
    module._free(address);
  }
}

// Each token of `bytes`, lines of a source, read with the function table `table` (0 VT, 1 HP) in
// force at their start: {role (a name of calls.mjs's roles), line (from 1 within the lines),
// column, length, code, table, translation (null: none), after}.
export function describeLines(module, bytes, table) {
  return withBytes(module, bytes, (address) => {
    const o = module._webDescribe(address, bytes.length, table) / 8;
    const d = module.HEAPF64.slice(o, o + description.size);
    if (d[description.status] === statuses.noMemory) throw new Error("memory");
    const fields = module.HEAPF64.slice(d[description.tokens] / 8, d[description.tokens] / 8 + d[description.count] * token.size);
    const tokens = [];
    for (let at = 0; at < fields.length; at += token.size)
      tokens.push({
        role: roleNames[fields[at + token.role]],
        line: fields[at + token.line],
        column: fields[at + token.column],
        length: fields[at + token.length],
        code: fields[at + token.code],
        table: fields[at + token.table] === 1 ? "HP" : "VT",
        translation: constantString(module, fields[at + token.translation]),
        after: constantString(module, fields[at + token.translationAfter]) ?? "",
      });
    return tokens;
  });
}

// What `name` (its bytes) becomes as a token of `role` (a name of calls.mjs's roles) under the
// table `table` (0 VT, 1 HP): a string ("" for a name known with no counterpart), or null when
// that table does not hold it.
export function lookUpName(module, table, role, name) {
  return withBytes(module, name, (address) => constantString(module, module._webLookup(table, roles[role], address, name.length)));
}

// What a diagnostic code stands for: {identifier, description, skipsLine}.
export function codeAbout(module, code) {
  return {
    identifier: codeIdentifier(module, code),
    description: module.UTF8ToString(module._webCodeDescription(code)),
    skipsLine: module._webCodeSkipsLine(code) === 1,
  };
}

export { describeError, statuses };
