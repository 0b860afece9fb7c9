// Joins the page's modules and the libraries they use into the site's classic scripts: the
// worker (the translator's module and web/worker.js) as one piece of text, and page.js, which
// holds the page's modules, the code editor, the shipped example maps and that text, from which
// it makes its worker. Module scripts and fetches do not work from file://; classic scripts do.
//
// The records that the module's calls answer are laid out in layout.h, which binding.cpp follows;
// engine.js imports "web-layout", made here from that header: each record's fields with their
// places. The statuses and the usage banner of calls.mjs are checked against the library's header
// and the native command's texts, so that a change on one side fails the build, not a page.
//
// Usage: node build.mjs MODULE-JS OUTPUT-DIR   (MODULE-JS: the qav2tuz.js that em++ made)
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import * as esbuild from "esbuild";

const [moduleArg, outArg] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const examples = path.join(here, "..", "examples");
const repo = path.join(here, "..");
const common = { bundle: true, format: "iife", minify: true, target: "es2020", legalComments: "none", logLevel: "warning" };

// The module's code for Node and AMD loaders is never run in a worker.
const nodeBuiltins = { name: "node-builtins", setup(build) {
  build.onResolve({ filter: /^(fs|path|crypto)$/ }, (args) => ({ path: args.path, external: true }));
} };
const translatorModule = { name: "translator-module", setup(build) {
  build.onResolve({ filter: /^qav2tuz-module$/ }, () => ({ path: path.resolve(moduleArg) }));
} };

// Each FIELD(name, slots) of each record of layout.h, as {name: place, name_end: last slot, size}.
function layoutOf(header) {
  const records = {};
  const lines = header.split("\n");
  for (let i = 0; i < lines.length; i++) {
    const start = lines[i].match(/^#define WEB_(\w+)\(FIELD\)/);
    if (!start) continue;
    const name = start[1].toLowerCase().replace(/_(\w)/g, (_, c) => c.toUpperCase());
    const record = {};
    let size = 0;
    for (let j = i + 1; lines[j - 1].trimEnd().endsWith("\\"); j++) {
      const field = lines[j].match(/^\s*FIELD\((\w+), (\d+)\)/);
      if (!field) throw new Error(`layout.h:${j + 1}: not a FIELD(name, slots) line`);
      record[field[1]] = size;
      size += Number(field[2]);
      record[field[1] + "_end"] = size - 1;
    }
    record.size = size;
    records[name] = record;
  }
  for (const needed of ["editorOutcome", "diagnostic", "mapOutcome"])
    if (!records[needed]) throw new Error(`layout.h has no record WEB_${needed}`);
  return records;
}
const layout = layoutOf(fs.readFileSync(path.join(here, "layout.h"), "utf8"));
const webLayout = { name: "web-layout", setup(build) {
  build.onResolve({ filter: /^web-layout$/ }, () => ({ path: "web-layout", namespace: "layout" }));
  build.onLoad({ filter: /^web-layout$/, namespace: "layout" }, () => ({ loader: "js",
    contents: Object.entries(layout).map(([name, record]) => `export const ${name} = ${JSON.stringify(record)};`).join("\n") }));
} };

// calls.mjs against the library's statuses and the command's usage banner.
const calls = await import(pathToFileURL(path.join(here, "calls.mjs")).href);
const statusEnum = fs.readFileSync(path.join(repo, "include/qav2tuz/qav2tuz.h"), "utf8").match(/enum qav2tuz_status[^{]*\{([^}]*)\}/)[1];
const headerStatuses = Object.fromEntries(Array.from(statusEnum.matchAll(/QAV2TUZ_(\w+) = (\d+)/g),
  ([, name, value]) => [name.toLowerCase().replace(/_(\w)/g, (_, c) => c.toUpperCase()), Number(value)]));
if (JSON.stringify(headerStatuses) !== JSON.stringify(calls.statuses))
  throw new Error(`calls.mjs: statuses ${JSON.stringify(calls.statuses)}, but the header has ${JSON.stringify(headerStatuses)}`);
const usageLiterals = fs.readFileSync(path.join(repo, "cli/texts.h"), "utf8").match(/usage\[\] = \{([^}]*)\}/)[1];
const commandUsage = Array.from(usageLiterals.matchAll(/"((?:[^"\\]|\\.)*)"/g), ([, literal]) => JSON.parse(`"${literal}"`)).join("");
if (commandUsage !== calls.usage) throw new Error("calls.mjs: the usage banner is not the command's (cli/texts.h)");

const worker = await esbuild.build({ ...common, entryPoints: [path.join(here, "worker.js")], write: false,
  plugins: [nodeBuiltins, translatorModule, webLayout] });
const workerText = worker.outputFiles[0].text;

// The page imports "worker-code" as text, and the example maps as their bytes.
const embedded = { name: "embedded", setup(build) {
  build.onResolve({ filter: /^worker-code$/ }, () => ({ path: "worker-code", namespace: "embedded" }));
  build.onLoad({ filter: /^worker-code$/, namespace: "embedded" }, () => ({ contents: workerText, loader: "text" }));
  build.onResolve({ filter: /^example:/ }, (args) => ({ path: path.join(examples, args.path.slice(8)) }));
} };
await esbuild.build({ ...common, entryPoints: [path.join(here, "page.js")], outfile: path.join(outArg, "page.js"),
  plugins: [embedded, webLayout], loader: { ".qav": "binary" } });
