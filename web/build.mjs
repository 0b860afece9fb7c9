// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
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
  for (const needed of ["editorOutcome", "diagnostic", "mapOutcome", "token", "description"])
    if (!records[needed]) throw new Error(`layout.h has no record WEB_${needed}`);
  return records;
}
const layout = layoutOf(fs.readFileSync(path.join(here, "layout.h"), "utf8"));
const webLayout = { name: "web-layout", setup(build) {
  build.onResolve({ filter: /^web-layout$/ }, () => ({ path: "web-layout", namespace: "layout" }));
  build.onLoad({ filter: /^web-layout$/, namespace: "layout" }, () => ({ loader: "js",
    contents: Object.entries(layout).map(([name, record]) => `export const ${name} = ${JSON.stringify(record)};`).join("\n") }));
} };

// calls.mjs against the library's statuses and token roles and the command's usage banner.
const calls = await import(pathToFileURL(path.join(here, "calls.mjs")).href);
const header = fs.readFileSync(path.join(repo, "include/qav2tuz/qav2tuz.h"), "utf8");
// The enumerators of `enum NAME` as {camelCaseName: value}, `prefix` taken off each name.
function enumOf(name, prefix) {
  const body = header.match(new RegExp(`enum ${name}[^{]*\\{([^}]*)\\}`))[1];
  return Object.fromEntries(Array.from(body.matchAll(new RegExp(`${prefix}(\\w+) = (\\d+)`, "g")),
    ([, enumerator, value]) => [enumerator.toLowerCase().replace(/_(\w)/g, (_, c) => c.toUpperCase()), Number(value)]));
}
for (const [what, name, prefix] of [["statuses", "qav2tuz_status", "QAV2TUZ_"], ["roles", "qav2tuz_token_role", "QAV2TUZ_TOKEN_"]]) {
  const fromHeader = enumOf(name, prefix);
  if (JSON.stringify(fromHeader) !== JSON.stringify(calls[what]))
    throw new Error(`calls.mjs: ${what} ${JSON.stringify(calls[what])}, but the header has ${JSON.stringify(fromHeader)}`);
}
const usageLiterals = fs.readFileSync(path.join(repo, "cli/texts.h"), "utf8").match(/usage\[\] = \{([^}]*)\}/)[1];
const commandUsage = Array.from(usageLiterals.matchAll(/"((?:[^"\\]|\\.)*)"/g), ([, literal]) => JSON.parse(`"${literal}"`)).join("");
if (commandUsage !== calls.usage) throw new Error("calls.mjs: the usage banner is not the command's (cli/texts.h)");

// The example maps as their bytes, for the page's "Try an example" and the worker's first run.
const exampleMaps = { name: "example-maps", setup(build) {
  build.onResolve({ filter: /^example:/ }, (args) => ({ path: path.join(examples, args.path.slice(8)) }));
} };
const worker = await esbuild.build({ ...common, entryPoints: [path.join(here, "worker.js")], write: false,
  plugins: [nodeBuiltins, translatorModule, webLayout, exampleMaps], loader: { ".qav": "binary" } });
const workerText = worker.outputFiles[0].text;

// The page imports "worker-code" as text.
const embedded = { name: "embedded", setup(build) {
  build.onResolve({ filter: /^worker-code$/ }, () => ({ path: "worker-code", namespace: "embedded" }));
  build.onLoad({ filter: /^worker-code$/, namespace: "embedded" }, () => ({ contents: workerText, loader: "text" }));
} };
await esbuild.build({ ...common, entryPoints: [path.join(here, "page.js")], outfile: path.join(outArg, "page.js"),
  plugins: [embedded, exampleMaps, webLayout], loader: { ".qav": "binary" } });
