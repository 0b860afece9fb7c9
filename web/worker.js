// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The page's worker: every translation runs here, off the page's thread, one request at a time.
// The page makes it from a blob: URL of this file's bundle (which holds the module), so that it
// works from file:// as well as served.
import createQav2tuz from "qav2tuz-module";
import { Zip, ZipDeflate } from "fflate";
import * as engine from "./engine.js";
import { withCrLf } from "./bytes.js";
import vt220 from "example:vt220.qav";
import hp700 from "example:hp700.qav";
import { lostReader, placesOf } from "./lostreport.js";

let modulePromise = null;
let moduleSaid = ""; // the last line the module wrote on its error stream (its abort, say)
let source = null; // the editor's last source: {name, bytes}, for the diagnostics in view
let folder = []; // the maps of the last folder: {source, script, file, outcome}
let lost = null; // what its migration lost: {rows, places}, read from its JSON report
let queue = Promise.resolve();

const handlers = {
  version: (module) => [{ version: module.UTF8ToString(module._webVersion()) }, []],
  // The editor's source: the script with its line map, the listed diagnostics and the counts.
  translate(module, r) {
    source = { name: r.name, bytes: r.bytes };
    const result = engine.translateForEditor(module, r.name, r.bytes, { keep: r.keep });
    const transfer = result.script ? [result.script.buffer, result.firstLines.buffer, result.lastLines.buffer] : [];
    return [result, transfer];
  },
  // What the tokens of a few lines of the source are, with the table in force at their start.
  describe: (module, r) => [{ tokens: engine.describeLines(module, r.bytes, r.table === "HP" ? 1 : 0) }, []],
  // What a word becomes in each table, and what the diagnostic it gave stands for: a hint's facts.
  lookup(module, r) {
    const as = {};
    for (const role of ["shiftState", "keyName"]) as[role] = engine.lookUpName(module, 0, role, r.word);
    for (const [table, number] of [["VT", 0], ["HP", 1]]) as["function" + table] = engine.lookUpName(module, number, "function", r.word);
    return [{ as, about: r.code ? engine.codeAbout(module, r.code) : null }, []];
  },
  // The diagnostics whose lines lie in [from, to], translated again from the last source.
  range(module, r) {
    if (source === null || source.name !== r.name) return [{ diagnostics: [] }, []];
    const result = engine.translateForEditor(module, source.name, source.bytes, { keep: r.keep, from: r.from, to: r.to, collectScript: false });
    return [{ diagnostics: result.diagnostics }, []];
  },
  // Diagnostics of the last source found by their number or their place (engine.findDiagnostics).
  find(module, r) {
    if (source === null || source.name !== r.name) return [{ diagnostics: [], passed: 0 }, []];
    return [engine.findDiagnostics(module, source.name, source.bytes, r), []];
  },
  // Every diagnostic of the last source as the command prints it, unless that is more than
  // `limit` bytes.
  diagnosticsText(module, r) {
    if (source === null || source.name !== r.name) return [{ text: new Uint8Array(0) }, []];
    const text = engine.diagnosticLines(module, source.name, source.bytes, r.limit ?? Infinity);
    if (text === null) return [{ tooLarge: true }, []];
    return [{ text }, [text.buffer]];
  },
  // A folder of maps, in order, into a new report: each map's outcome and the summary.
  folder(module, r) {
    folder = r.maps;
    lost = null;
    if (!engine.reportNew(module)) throw new Error("memory");
    const maps = r.maps.map((map, i) => {
      if (map.outcome !== undefined) {
        engine.reportSkip(module, map, map.outcome);
        return { outcome: map.outcome };
      }
      const got = engine.reportTranslate(module, map);
      if (got.status === engine.statuses.noMemory) throw new Error("memory");
      if (got.status !== engine.statuses.ok && got.status !== engine.statuses.stopped) {
        // The file could not be read through: as the command reports a map it could not open.
        map.outcome = engine.outcomes.notOpened;
        return { outcome: map.outcome };
      }
      if (i % 50 === 49) postMessage({ id: r.id, progress: i + 1, of: r.maps.length });
      return { ...got, outcome: got.status === engine.statuses.ok ? engine.outcomes.translated : engine.outcomes.stopped };
    });
    const summary = engine.reportWrite(module, 0, r.width);
    return [{ maps, summary }, [summary.buffer]];
  },
  summary(module, r) {
    const summary = engine.reportWrite(module, 0, r.width);
    return [{ summary }, [summary.buffer]];
  },
  report(module, r) {
    const bytes = engine.reportWrite(module, r.kind, 0, r.folder);
    return [{ bytes }, [bytes.buffer]];
  },
  // The rows of the report's "lost" list, read from the JSON report as it is written.
  lost(module) {
    const sources = new Map(folder.map((map, i) => [map.source, i]));
    lost = engine.reportWrite(module, 1, 0, "/", lostReader(module, sources));
    return [{ rows: lost.rows }, []];
  },
  // Where the warnings of one row of it stand: `count` places from number `from`.
  lostPlaces(module, r) {
    if (lost === null || !lost.places[r.row]) return [{ total: 0, places: [], maps: [] }, []];
    return [placesOf(lost.places[r.row], r.from, r.count), []];
  },
  // A zip of every script the folder's maps have, in their folders, with the line ends asked for.
  zip(module, r) {
    const chunks = [];
    const zip = new Zip((error, chunk) => {
      if (error) throw error;
      chunks.push(chunk);
    });
    for (const map of folder) {
      if (map.outcome !== undefined) continue;
      const script = engine.scriptOf(module, map);
      const entry = new ZipDeflate(map.script, { level: 6 });
      zip.add(entry);
      entry.push(r.crlf ? withCrLf(script) : script, true);
    }
    zip.end();
    return [{ zip: new Blob(chunks, { type: "application/zip" }) }, []];
  },
};

// An instance that failed is not used again: running out of memory leaves it unusable. A module
// that does not compile is a browser without WebAssembly SIMD.
function failure(error, module) {
  const text = engine.describeError(error) + " " + moduleSaid;
  if (error instanceof WebAssembly.CompileError || /CompileError/.test(text)) return "unsupported";
  const full = module && module.HEAPU8 && module.HEAPU8.length > 1.5 * 1024 * 1024 * 1024;
  const memory = /memory|Aborted|allocation|Invalid array length/i.test(text) || full;
  return memory ? "memory" : text;
}

onmessage = (event) => {
  const r = event.data;
  queue = queue.then(async () => {
    let module = null;
    try {
      if (modulePromise === null) {
        modulePromise = createQav2tuz({ printErr: (line) => (moduleSaid = String(line)) });
        // Once the request that made the module is answered, the example maps, for the code's sake.
        modulePromise.then((m) => setTimeout(() => (queue = queue.then(() => engine.warmUp(m, [vt220, hp700])))), () => {});
      }
      module = await modulePromise;
      const [reply, transfer] = handlers[r.type](module, r);
      reply.id = r.id;
      postMessage(reply, transfer);
    } catch (error) {
      modulePromise = null;
      source = null;
      folder = [];
      lost = null;
      postMessage({ id: r.id, failed: failure(error, module) });
      moduleSaid = "";
    }
  });
};
