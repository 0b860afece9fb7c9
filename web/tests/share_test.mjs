// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Links that hold a map, in a real Chromium: a map of awkward bytes under a name with spaces and
// non-ASCII letters, copied as a link from file:// and served and opened in a new page there, shows
// the same source (its link, copied again, is the same link) and the same translation (its download
// is the command's script), and leaves the text that the browser keeps as it was; the first
// keystroke drops the fragment, and a reload shows the text kept. Maps too large for a link are
// refused with a message; so are links over 2 MiB, deflate bombs (quickly, and without the tab's
// memory growing), damaged links and links of another layout, each with no console error, the
// page going on with the text kept. No page asks for anything but its own files.
//
// Usage: node share_test.mjs SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { pathToFileURL } from "node:url";
import { serveSite } from "./chromium.mjs";
import { site, work, check, room, sameBytes, nativeRun, browser, openPage, afterTranslation, choose, download, drawn, text,
  shot, setSource, finish } from "./page_support.mjs";

const fileUrl = pathToFileURL(path.join(site, "index.html")).href;
const { server, url: servedUrl } = await serveSite(site);
const context = browser.defaultBrowserContext();
for (const origin of ["file://", servedUrl.replace(/\/$/, "")])
  await context.overridePermissions(origin, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);

// Every request of every page: only the page's own files may be asked for.
const requests = [];
browser.on("targetcreated", async (target) => {
  const page = await target.page().catch(() => null);
  if (page) page.on("request", (r) => requests.push(r.url()));
});
const ownFiles = ["", "index.html", "page.css", "page.js"];
const ownFile = (u) => /^(data|blob):/.test(u) ||
  [pathToFileURL(site).href + "/", servedUrl].some((dir) => u.startsWith(dir) && ownFiles.includes(u.slice(dir.length).replace(/#.*$/s, "")));

const keptKey = "qav2tuz.typed";
const kept = (page) => page.evaluate((key) => localStorage.getItem(key), keptKey);
const noteShown = (page) => page.$eval("#link-note", (e) => (e.hidden ? "" : document.getElementById("link-note-text").textContent));
const settled = (page) => page.waitForSelector("body[data-fresh=yes][data-state=ready]");
async function copyLink(page) {
  await page.evaluate(() => navigator.clipboard.writeText("nothing yet"));
  await page.evaluate(() => (document.getElementById("announce").textContent = ""));
  await page.click("#copy-link");
  await page.waitForFunction(() => document.getElementById("announce").textContent !== "", { timeout: 20000 });
  return { said: await text(page, "#announce"), link: await page.evaluate(() => navigator.clipboard.readText()) };
}

// The map: CR LF and a lone CR, NUL, bytes 128 to 255, and a Ctrl-Z with text after it.
const mapName = "my café map – ü.qav";
const mapBytes = Buffer.concat([
  Buffer.from("; caf\xe9 \xb0\xff map\r\nalt F1 = \"\x80\" HELP-SCREEN\r\n; nul \x00 here\n; lone\rcr\nF2 = F2\n", "latin1"),
  Buffer.from(Array.from({ length: 128 }, (_, i) => 128 + i)), Buffer.from("\nF3 = F3\n\x1a after \xfe Ctrl-Z\n", "latin1")]);
const mapFile = path.join(work, mapName);
fs.writeFileSync(mapFile, mapBytes);
const expected = nativeRun(mapFile);
check("the map's script from the command is not empty", expected.script.length > 0);
const keptText = "; kept\nF2 = F2\n";

for (const [where, base] of [["file://", fileUrl], ["served", servedUrl]]) {
  const page = await openPage(base);
  check(`${where}: Copy link is off with no source`, await page.$eval("#copy-link", (b) => b.disabled));
  await setSource(page, keptText);
  await page.waitForFunction((key, t) => (localStorage.getItem(key) || "").includes(JSON.stringify(t).slice(1, -1)), {}, keptKey, keptText);
  const before = await kept(page);
  await choose(page, mapFile);
  check(`${where}: Copy link is on with a source`, !(await page.$eval("#copy-link", (b) => b.disabled)));
  const { said, link } = await copyLink(page);
  check(`${where}: Copy link says so`, said === "Copied a link to this map.", said);
  check(`${where}: the link is the page's address and the map`, link.startsWith(base.replace(/#.*$/, "") + "#v1.") && link.length < 2000, link.slice(0, 120));
  await page.close();

  // Opened in a new page: the same source and translation, the text kept untouched.
  const opened = await openPage(link);
  await settled(opened);
  check(`${where}: a link shows the map's name`, (await text(opened, "#source-name")) === mapName, await text(opened, "#source-name"));
  sameBytes(`${where}: a link's map translates to the command's script`, (await download(opened, "lf")).bytes, expected.script);
  check(`${where}: a link's map offers the text kept`, (await opened.$$("#back-to-typed")).length === 1);
  const again = await copyLink(opened);
  check(`${where}: the map opened, copied again, is the same link: the same name and bytes`, again.link === link);
  await new Promise((r) => setTimeout(r, 700));
  check(`${where}: the text kept is not replaced by a link's map`, (await kept(opened)) === before, await kept(opened));
  check(`${where}: the address keeps the link until an edit`, opened.url() === link);
  if (where === "file://") await shot(opened, "share-opened");
  // The first keystroke drops the fragment; from then on the text is the user's, kept.
  await opened.focus("#source-editor .cm-content");
  await afterTranslation(opened, () => opened.keyboard.type("x"));
  check(`${where}: the first edit drops the link from the address`, opened.url() === base, opened.url().slice(0, 120));
  await opened.waitForFunction((key, b) => localStorage.getItem(key) !== b, { timeout: 5000 }, keptKey, before).catch(() => {});
  const edited = await drawn(opened, "source");
  await opened.reload();
  await opened.waitForFunction(() => Number(document.body.dataset.translations) >= 1 && document.body.dataset.fresh === "yes");
  check(`${where}: a reload after an edit shows the text kept, the map as edited`, (await drawn(opened, "source")) === edited && edited.startsWith("x; caf"),
    JSON.stringify((await drawn(opened, "source")).slice(0, 60)));
  check(`${where}: no error, warning or policy violation on the console`, opened.problems.length === 0, opened.problems.join(" | "));
  await opened.close();
}

// ---- Maps too large for a link ----------------------------------------------------------------------
{
  const page = await openPage(fileUrl);
  const random = path.join(work, "random.qav");
  fs.writeFileSync(random, Buffer.from(Array.from({ length: 1700 * 1024 }, () => Math.floor(Math.random() * 256))));
  const large = path.join(work, "large.qav");
  fs.writeFileSync(large, Buffer.concat([Buffer.from("F2 = F2\n"), Buffer.alloc(17 * 1024 * 1024, "; padding\n")]));
  const cases = [
    [random, /^No link was made: a link to this map would be 2\.\d MiB long, over the 2\.0 MiB that a link may be\./, "share-too-long"],
    [large, /^No link was made: this map is 17\.0 MiB, over the 16\.0 MiB that a link holds\./, null],
  ];
  for (const [file, message, name] of cases) {
    await choose(page, file);
    const { said, link } = await copyLink(page);
    check(`${path.basename(file)}: no link is copied`, link === "nothing yet");
    check(`${path.basename(file)}: the live region says why`, message.test(said), said);
    check(`${path.basename(file)}: the note says why`, message.test(await noteShown(page)), await noteShown(page));
    if (name) await shot(page, name);
  }
  await afterTranslation(page, () => page.click("#example"));
  check("a folder of maps: Copy link is off", await page.$eval("#copy-link", (b) => b.disabled));
  check("a new source takes the note away", (await noteShown(page)) === "");
  check("maps too large: no console error", page.problems.length === 0, page.problems.join(" | "));
  await page.close();
}

// ---- Links refused -------------------------------------------------------------------------------------
const b64 = (bytes) => Buffer.from(bytes).toString("base64url");
const header = (name, size) => {
  const n = Buffer.from(name);
  const h = Buffer.alloc(6 + n.length);
  h.writeUInt16BE(n.length, 0);
  n.copy(h, 2);
  h.writeUInt32BE(size, 2 + n.length);
  return h;
};
const link = (held) => "v1." + b64(zlib.deflateSync(held, { level: 9 }));
// A deflate bomb: `head`, then `zeros` zero bytes, deflated as a stream.
async function bomb(head, zeros) {
  const deflate = zlib.createDeflate({ level: 9, memLevel: 9 });
  const parts = [];
  deflate.on("data", (d) => parts.push(d));
  const done = new Promise((resolve) => deflate.on("end", resolve));
  deflate.write(head);
  const block = Buffer.alloc(16 * 1024 * 1024);
  for (let left = zeros; left > 0; left -= block.length)
    if (!deflate.write(block.subarray(0, Math.min(block.length, left)))) await new Promise((r) => deflate.once("drain", r));
  deflate.end();
  await done;
  return "v1." + b64(Buffer.concat(parts));
}
const good = link(Buffer.concat([header("ok.qav", 8), Buffer.from("F2 = F2\n")]));
const flipped = good.slice(0, 20) + (good[20] === "A" ? "B" : "A") + good.slice(21);
const bombSize = 1400 * 1024 * 1024;
const bombs = [
  ["a bomb whose header says a small map", await bomb(header("bomb.qav", 100), bombSize), /^This link was not opened: it holds more than its header says, and it was not unpacked further\./],
  ["a bomb whose header says its size", await bomb(header("bomb.qav", bombSize), bombSize), /^This link was not opened: its map would be 1400\.0 MiB, over the 16\.0 MiB that a link holds, and it was not unpacked further\.$/],
  ["a bomb with no header", await bomb(Buffer.alloc(0), bombSize), /holds more than its header says, and it was not unpacked further/],
  ["a map just over 16 MiB", link(Buffer.concat([header("big.qav", 16 * 1024 * 1024 + 1), Buffer.alloc(16 * 1024 * 1024 + 1, 0x41)])), /its map would be 16\.0 MiB, over the 16\.0 MiB that a link holds, and it was not unpacked further/],
];
for (const [what, fragment] of bombs.slice(0, 3)) check(`${what}: a link of under 2 MiB`, fragment.length > 1000000 && fragment.length < 2 * 1024 * 1024 - 200, String(fragment.length));
const damaged = /It may have been cut short or changed on its way here\.$/;
const refused = [
  ["not base64url", "v1.eNpj$%25x", /what follows its “#v1\.” is not base64url/, "share-damaged"],
  ["base64url of an impossible length", "v1.eNpjA", /not base64url/],
  ["cut short", good.slice(0, good.length - 9), damaged],
  ["cut to its tag", "v1.", /not deflated data/],
  ["a byte changed", flipped, damaged],
  ["not deflated", "v1." + b64(Buffer.from("just some text, not deflated")), /not deflated data/],
  ["a header that promises more", link(Buffer.concat([header("ok.qav", 50), Buffer.from("F2 = F2\n")])), /it ends before the map it holds does/],
  ["a name that is not UTF-8", link(Buffer.from([0, 2, 0xc3, 0x28, 0, 0, 0, 1, 0x41])), /the map's name in it is not UTF-8/],
  ["another layout", "v2." + good.slice(3), /^This link was not opened: it is of a layout \(v2\) that this page does not read; a newer page made it\.$/, "share-layout"],
  ...bombs.map(([what, fragment, message], i) => [what, fragment, message, i === 0 ? "share-bomb" : null]),
];

// Each pasted into the address of a page open (the source it had stays), and one of each kind opened
// in a new page (the text kept shown, the message under the summary); a bomb is refused at once.
{
  const keeper = await openPage(fileUrl);
  await setSource(keeper, keptText);
  await new Promise((r) => setTimeout(r, 700));
  await keeper.close();
  const times = [];
  const open = await openPage(fileUrl);
  for (const [what, fragment, message, name] of refused) {
    // A new page reads its link as a page open reads a changed address, through the same steps:
    // a new page is opened for each kind of refusal that has a screenshot, and every case is pasted.
    if (name) {
      const page = await openPage(fileUrl + "#" + fragment);
      await settled(page);
      check(`${what}: opened, it is refused with a message`, message.test(await noteShown(page)), await noteShown(page));
      check(`${what}: opened, the page shows the text kept`, (await drawn(page, "source")) === keptText, JSON.stringify(await drawn(page, "source")));
      check(`${what}: opened, no console error`, page.problems.length === 0, page.problems.join(" | "));
      await shot(page, name);
      await page.close();
    }
    // In the address of a page open: timed from the change to the message.
    const taken = await open.evaluate((f) => new Promise((resolve) => {
      const start = performance.now();
      const note = document.getElementById("link-note-text");
      note.textContent = "";
      const seen = new MutationObserver(() => {
        seen.disconnect();
        resolve(performance.now() - start);
      });
      seen.observe(note, { childList: true, characterData: true, subtree: true });
      location.hash = f;
    }), fragment);
    times.push([what, taken]);
    check(`${what}: pasted, it is refused with a message`, message.test(await noteShown(open)), await noteShown(open));
    await settled(open);
    check(`${what}: pasted, the source stays`, (await drawn(open, "source")) === keptText, JSON.stringify(await drawn(open, "source")));
  }
  for (const [what, ms] of times.filter(([what]) => /bomb|16 MiB/.test(what))) {
    console.log(`${what}: refused in ${ms.toFixed(0)} ms`);
    // Well under a second: what the bound guards against is a link inflated before it is refused.
    check(`${what}: refused in well under a second`, ms < room(500), ms.toFixed(0) + " ms");
  }
  // A link over 2 MiB: no browser opens one as an address, but one can be pasted as a fragment.
  await open.evaluate(() => (location.hash = "v1." + "A".repeat(2200 * 1024)));
  await open.waitForFunction(() => !document.getElementById("link-note").hidden);
  check("a link over 2 MiB is refused with its length", /^This link was not opened: it is 2\.1 MiB long, over the 2\.0 MiB that a link may be\.$/.test(await noteShown(open)), await noteShown(open));
  await shot(open, "share-link-too-long");
  // The tab's memory after the bombs: what the renderers of this browser ever held at most.
  const parent = (p) => Number(fs.readFileSync(`/proc/${p}/stat`, "latin1").replace(/^.*\) /s, "").split(" ")[1]);
  const ours = (p) => {
    for (let q = p, hops = 0; q > 1 && hops < 8; q = parent(q), hops++) if (q === browser.process().pid) return true;
    return false;
  };
  const peaks = fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p)).map((p) => {
    try {
      if (!fs.readFileSync(`/proc/${p}/cmdline`, "latin1").includes("--type=renderer") || !ours(Number(p))) return 0;
      return Number(fs.readFileSync(`/proc/${p}/status`, "latin1").match(/VmHWM:\s+(\d+)/)[1]) / 1024;
    } catch {
      return 0;
    }
  });
  const peak = Math.max(...peaks);
  console.log(`the largest peak of a page's process: ${peak.toFixed(0)} MiB`);
  check("the bombs do not make a tab's memory balloon", peak > 0 && peak < 600, peak.toFixed(0) + " MiB");
  // Dismissed, the note goes; a keystroke drops the refused link from the address.
  await open.click("#link-note-close");
  check("Dismiss takes the note away", (await noteShown(open)) === "");
  await open.focus("#source-editor .cm-content");
  await afterTranslation(open, () => open.keyboard.type("y"));
  check("a refused link goes from the address at the first edit", open.url() === fileUrl, open.url().slice(0, 100));
  // A good link pasted into the address of a page open shows its map.
  await afterTranslation(open, () => open.evaluate((f) => (location.hash = f), good));
  check("a link pasted into the address of a page open shows its map", (await drawn(open, "source")) === "F2 = F2\n" &&
    (await text(open, "#source-name")) === "ok.qav", await drawn(open, "source"));
  check("refused links: no console error", open.problems.length === 0, open.problems.join(" | "));
  await open.close();
}

// ---- Dark mode and a phone ----------------------------------------------------------------------------
{
  const page = await openPage(fileUrl + "#" + refused[0][1], { width: 390, height: 844 });
  const media = await page.createCDPSession();
  await media.send("Emulation.setEmulatedMedia", { features: [{ name: "prefers-color-scheme", value: "dark" }] });
  await settled(page);
  await shot(page, "share-phone-dark");
  await media.send("Emulation.setEmulatedMedia", { features: [{ name: "forced-colors", value: "active" }] });
  await shot(page, "share-forced-colours");
  check("phone: the note fits the width", await page.$eval("#link-note", (e) => e.scrollWidth <= document.documentElement.clientWidth));
  await page.close();
}

const foreign = requests.filter((u) => !ownFile(u));
check("no page asked for anything but its own files", foreign.length === 0, foreign.slice(0, 5).map((u) => u.slice(0, 100)).join(" "));
check("the pages' requests were seen", requests.length > 10, String(requests.length));
server.close();
await finish();
