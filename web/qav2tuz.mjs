#!/usr/bin/env node
// The WebAssembly build as a command: `node qav2tuz.mjs FILE` writes what `qav2tuz FILE` writes,
// the script and the diagnostics interleaved on standard output, and exits with its status.
import { createRequire } from "node:module";
import fs from "node:fs";

const require = createRequire(import.meta.url);
const createQav2tuz = require("./qav2tuz.js");

const readBlock = 128 * 1024;

function writeAll(fd, bytes) {
  for (let done = 0; done < bytes.length; )
    done += fs.writeSync(fd, bytes, done, bytes.length - done);
}

// A NUL-terminated copy of a string in the module's memory, as the command line's bytes.
function cString(module, text) {
  const bytes = new TextEncoder().encode(text);
  const address = module._malloc(bytes.length + 1);
  module.HEAPU8.set(bytes, address);
  module.HEAPU8[address + bytes.length] = 0;
  return address;
}

async function main(args) {
  const module = await createQav2tuz();
  module.qavWrite = (fd, address, length) => {
    try {
      writeAll(fd, module.HEAPU8.subarray(address, address + length));
      return 0;
    } catch {
      return 1;
    }
  };
  if (args.length !== 1) return module._webUsage();
  const name = cString(module, args[0]);
  let fd = -1;
  try {
    fd = fs.openSync(args[0], "r");
    if (fs.fstatSync(fd).isDirectory()) throw new Error("a directory");
  } catch {
    if (fd >= 0) fs.closeSync(fd);
    return module._webSourceNotFound(name);
  }
  // The module asks for the source a block at a time, into its own memory.
  module.qavRead = (address, size) => {
    try {
      return fs.readSync(fd, module.HEAPU8, address, Math.min(size, readBlock), null);
    } catch {
      return -1;
    }
  };
  const status = module._webCommand(name);
  fs.closeSync(fd);
  return status;
}

process.exitCode = await main(process.argv.slice(2));
