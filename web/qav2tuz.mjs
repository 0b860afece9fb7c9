#!/usr/bin/env node
// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The WebAssembly build as a command: `node qav2tuz.mjs FILE` writes what `qav2tuz FILE` writes,
// the script and the diagnostics interleaved on standard output, and exits with its status.
import { createRequire } from "node:module";
import fs from "node:fs";
import { statuses, usage, withStrings } from "./calls.mjs";

const require = createRequire(import.meta.url);
const createQav2tuz = require("./qav2tuz.js");

const readBlock = 128 * 1024;

// What the command writes on the console, besides what the library hands out and the usage.
const notFound = (name) => `"${name}" not found\n`;
const outOfMemory = "Out of memory\n";
const unableToWriteOutput = "Unable to write standard output\n";

function writeAll(fd, bytes) {
  for (let done = 0; done < bytes.length; )
    done += fs.writeSync(fd, bytes, done, bytes.length - done);
}

// Standard output, written to as the module hands out its blocks (it holds the lines, as the
// command does); answers 0, or 1 once a write has failed, after which nothing more is written.
function writeOut(bytes) {
  try {
    writeAll(1, bytes);
    return 0;
  } catch {
    return 1;
  }
}

// A module starts with code compiled for a quick start, and Node optimises a function once it has
// run for a while, for its next call; a translation is one long call, which would read a large
// file from start to end with the quick code. So the first bytes of such a file are translated
// first, with nothing written, and the code that reads it whole is the optimised one.
const warmUpBytes = 256 * 1024;

async function warmUp(module, fd, name) {
  try {
    const status = fs.fstatSync(fd);
    if (!status.isFile() || status.size < 16 * warmUpBytes) return;
    const first = new Uint8Array(warmUpBytes);
    const length = fs.readSync(fd, first, 0, warmUpBytes, 0); // at offset 0: the file's position stays
    let at = 0;
    module.qavRead = (address, size) => {
      const count = Math.min(size, length - at);
      module.HEAPU8.set(first.subarray(at, at + count), address);
      at += count;
      return count;
    };
    module.qavWrite = () => 0;
    withStrings(module, [name], (n) => module._webCommand(n));
    await new Promise((resolve) => setTimeout(resolve, 0)); // the optimised code is put in place meanwhile
  } catch {
    // the translation itself says what is wrong with the file, if anything is
  }
}

async function main(args) {
  if (args[0] === "--version") {
    // The release's version, from the library in the module, as the native command prints it.
    const module = await createQav2tuz();
    writeOut(new TextEncoder().encode(`qav2tuz ${module.UTF8ToString(module._webVersion())}\n`));
    return 0;
  }
  if (args.length !== 1) {
    writeOut(new TextEncoder().encode(usage));
    return 1;
  }
  let fd = -1;
  try {
    fd = fs.openSync(args[0], "r");
    if (fs.fstatSync(fd).isDirectory()) throw new Error("a directory");
  } catch {
    if (fd >= 0) fs.closeSync(fd);
    writeOut(new TextEncoder().encode(notFound(args[0])));
    return 1;
  }
  const module = await createQav2tuz();
  await warmUp(module, fd, args[0]);
  // The module asks for the source a block at a time, into its own memory, and hands out what the
  // command writes a block at a time.
  module.qavRead = (address, size) => {
    try {
      return fs.readSync(fd, module.HEAPU8, address, Math.min(size, readBlock), null);
    } catch {
      return -1;
    }
  };
  module.qavWrite = (address, length) => writeOut(module.HEAPU8.subarray(address, address + length));
  const status = withStrings(module, [args[0]], (name) => module._webCommand(name));
  fs.closeSync(fd);
  if (status === statuses.noMemory) {
    writeAll(1, new TextEncoder().encode(outOfMemory));
    return 1;
  }
  if (status === statuses.writeRefused) {
    writeAll(2, new TextEncoder().encode(unableToWriteOutput));
    return 1;
  }
  return status === statuses.ok ? 0 : 1;
}

process.exitCode = await main(process.argv.slice(2));
