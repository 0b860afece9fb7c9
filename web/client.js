// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The page's side of the worker: one request at a time goes to it with an id, and its reply (or
// the progress it reports on the way) comes back to what asked. The worker is made from a blob:
// URL of its bundle, which works from file:// as well as served; a worker that died (its memory
// gone) is made again, and what it had in hand failed.
import workerCode from "worker-code";

let worker = null;
let asked = 0;
const waiting = new Map();

function startWorker() {
  document.body.dataset.engine = "worker";
  worker = new Worker(URL.createObjectURL(new Blob([workerCode], { type: "text/javascript" })));
  worker.onmessage = (event) => {
    const reply = event.data;
    const w = waiting.get(reply.id);
    if (!w) return;
    if (reply.progress !== undefined) return w.progress && w.progress(reply);
    waiting.delete(reply.id);
    w.resolve(reply);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    worker.terminate();
    startWorker();
    for (const [id, w] of waiting) w.resolve({ id, failed: "memory" });
    waiting.clear();
  };
}

// A module of one WebAssembly SIMD instruction: a browser that cannot compile it cannot compile the
// translator, and is told so in place of every translation.
const simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

// Starts the worker where the browser can run the translator.
export function start() {
  if (typeof WebAssembly === "object" && WebAssembly.validate(simdProbe)) startWorker();
}

// Sends `message` to the worker; answers a promise of its reply, {failed} when it failed.
// `progress(reply)` hears of the progress it reports on the way.
export function ask(message, transfer = [], progress = null) {
  const id = ++asked;
  if (worker === null) return Promise.resolve({ id, failed: "unsupported" });
  return new Promise((resolve) => {
    waiting.set(id, { resolve, progress });
    worker.postMessage({ ...message, id }, transfer);
  });
}

// Plain words for a failure of the translator on `what`.
export function failureText(failed, what) {
  if (failed === "memory")
    return `Out of memory: ${what} needs more memory than this page's translator can have (2 GiB), so it was not translated. ` +
      "The page goes on: try a smaller map or fewer maps, or the command qav2tuz, which has no such limit.";
  if (failed === "unsupported")
    return "This browser cannot run the translator: it needs WebAssembly SIMD, which Chrome and Edge 91, " +
      "Firefox 89 and Safari 16.4 and later have.";
  return `The translator failed on ${what}: ${failed}`;
}
