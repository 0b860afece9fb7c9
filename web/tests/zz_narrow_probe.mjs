import fs from "node:fs"; import path from "node:path"; import { execFileSync } from "node:child_process";
import { pathToFileURL } from "node:url";
import { site, repo, work, openPage, afterTranslation, finish } from "./page_support.mjs";
const tree = path.join(work, "folder"); fs.mkdirSync(tree);
execFileSync("python3", [path.join(repo, "bench/generate_map.py"), "50M", path.join(tree, "a-big50.qav")]);
execFileSync("python3", [path.join(repo, "bench/generate_map.py"), "10M", path.join(tree, "b-big10.qav")]);
for (const [w, css] of [[800, ""]]) {
const inView = w + " " + css;
const page = await openPage(pathToFileURL(path.join(site, "index.html")).href, { width: w, height: 600 });
if (css) await page.addStyleTag({ content: css }).catch((e) => console.log("css", e.message));
await afterTranslation(page, () => page.$("#folder-input").then((f) => f.uploadFile(tree)));
await page.waitForSelector("body[data-folder=ready]");
console.log(await page.evaluate(() => { const e = document.querySelector("#source-editor"); const r = e.getBoundingClientRect(); return JSON.stringify({top: r.top, h: r.height, sh: e.querySelector(".cm-scroller").scrollHeight}); }));
await page.evaluate(() => {
  window.maxLines = {};
  new MutationObserver(() => {
    for (const id of ["source-editor", "script-editor", "diagnostics", "lost-rows", "maps"]) {
      const n = document.getElementById(id).querySelectorAll("*").length;
      window.maxLines[id] = Math.max(window.maxLines[id] || 0, n);
    }
    window.maxLines.all = Math.max(window.maxLines.all || 0, document.querySelectorAll("*").length);
  }).observe(document.body, { childList: true, subtree: true });
});
let t = Date.now();
await afterTranslation(page, () => page.$eval(`#maps button[data-index="1"]`, (b) => b.click()));
console.log("inView", inView, "map 1", Date.now() - t, await page.evaluate(() => JSON.stringify(window.maxLines)));
await page.close();
}
await finish();
