// Joins the page's modules and the libraries they use into the site's classic scripts: the
// worker (the translator's module and web/worker.js) as one piece of text, and page.js, which
// holds the page's modules, the code editor, the shipped example maps and that text, from which
// it makes its worker. Module scripts and fetches do not work from file://; classic scripts do.
//
// Usage: node build.mjs MODULE-JS OUTPUT-DIR   (MODULE-JS: the qav2tuz.js that em++ made)
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";

const [moduleArg, outArg] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const examples = path.join(here, "..", "examples");
const common = { bundle: true, format: "iife", minify: true, target: "es2020", legalComments: "none", logLevel: "warning" };

// The module's code for Node and AMD loaders is never run in a worker.
const nodeBuiltins = { name: "node-builtins", setup(build) {
  build.onResolve({ filter: /^(fs|path|crypto)$/ }, (args) => ({ path: args.path, external: true }));
} };
const translatorModule = { name: "translator-module", setup(build) {
  build.onResolve({ filter: /^qav2tuz-module$/ }, () => ({ path: path.resolve(moduleArg) }));
} };

const worker = await esbuild.build({ ...common, entryPoints: [path.join(here, "worker.js")], write: false,
  plugins: [nodeBuiltins, translatorModule] });
const workerText = worker.outputFiles[0].text;

// The page imports "worker-code" as text, and the example maps as their bytes.
const embedded = { name: "embedded", setup(build) {
  build.onResolve({ filter: /^worker-code$/ }, () => ({ path: "worker-code", namespace: "embedded" }));
  build.onLoad({ filter: /^worker-code$/, namespace: "embedded" }, () => ({ contents: workerText, loader: "text" }));
  build.onResolve({ filter: /^example:/ }, (args) => ({ path: path.join(examples, args.path.slice(8)) }));
} };
await esbuild.build({ ...common, entryPoints: [path.join(here, "page.js")], outfile: path.join(outArg, "page.js"),
  plugins: [embedded], loader: { ".qav": "binary" } });
