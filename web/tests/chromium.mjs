// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What the browser test and the benchmark share: Chromium from the PATH, started headless with a
// profile of its own and none of its network chatter, and the site served on loopback.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import puppeteer from "puppeteer-core";

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    const found = spawnSync("sh", ["-c", `command -v ${name}`]).stdout.toString().trim();
    if (found) return found;
  }
  throw new Error("no Chromium on the PATH; set CHROMIUM to its path");
}

// Starts Chromium with its profile in the folder `profile`.
export function launchChromium(profile) {
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile];
  if (process.getuid?.() === 0) args.push("--no-sandbox"); // Chromium will not start as root without it
  return puppeteer.launch({ executablePath: findChromium(), headless: true, args });
}

// Serves the files of `site` on a free loopback port; answers the server and the page's address.
export async function serveSite(site) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css" };
  const server = http.createServer((request, response) => {
    let name = path.join(site, path.normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, ""));
    if (name.endsWith(path.sep)) name = path.join(name, "index.html");
    fs.readFile(name, (error, data) => {
      if (error) return response.writeHead(404).end();
      response.writeHead(200, { "Content-Type": types[path.extname(name)] || "application/octet-stream" }).end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}
