// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// A folder of maps as the command's batch form finds it, `qav2tuz -d tuz NAME...`: each name in
// the order given (here: sorted), a folder searched through in the byte order of its entries'
// names for files that end in .qav, each map with the path of its script below the output folder
// "tuz", and the maps whose scripts would meet marked as a collision, so that neither is written.
// The page's report then names the same sources and scripts as that command run in the folder
// that holds them.
export const outputFolder = "tuz";

const encoder = new TextEncoder();
function compareBytes(a, b) {
  const x = encoder.encode(a);
  const y = encoder.encode(b);
  for (let i = 0; i < x.length && i < y.length; i++) if (x[i] !== y[i]) return x[i] - y[i];
  return x.length - y.length;
}
// Paths compared name by name, each name by its bytes: a folder's entries in byte order, depth first.
function comparePaths(a, b) {
  const x = a.split("/");
  const y = b.split("/");
  for (let i = 0; i < x.length && i < y.length; i++) {
    const c = compareBytes(x[i], y[i]);
    if (c !== 0) return c;
  }
  return x.length - y.length;
}

export const endsWithQav = (name) => /\.qav$/i.test(name);

// The name of a map's script: its name with ".tuz" in place of its extension.
export function scriptName(name) {
  if (endsWithQav(name)) return name.slice(0, -4) + ".tuz";
  const dot = name.lastIndexOf(".");
  return (dot <= 0 ? name : name.slice(0, dot)) + ".tuz";
}

// The maps of a list of entries {path, file, inFolder}: `path` is "NAME" for a file given by
// itself, "FOLDER/INSIDE..." for a file found in a folder that was given. Answers the maps in
// order, each {source, script, name, file, collides} and the names given, as a command line takes
// them; `name` is the map's path inside the folder given, or the name of a file given by itself.
export function planMaps(entries) {
  const given = [];
  const seen = new Set();
  const maps = [];
  const sorted = entries.filter((e) => !e.inFolder || endsWithQav(e.path)).sort((a, b) => comparePaths(a.path, b.path));
  for (const e of sorted) {
    const top = e.inFolder ? e.path.slice(0, e.path.indexOf("/")) : e.path;
    if (!seen.has(top)) {
      seen.add(top);
      given.push(top);
    }
    const inside = e.inFolder ? e.path.slice(top.length + 1) : e.path;
    const parts = inside.split("/");
    parts[parts.length - 1] = scriptName(parts[parts.length - 1]);
    maps.push({ source: e.path, script: outputFolder + "/" + parts.join("/"), name: inside, file: e.file });
  }
  // Two scripts at one path, or one where another needs a folder.
  const keys = maps.map((m, i) => [m.script, i]).sort((a, b) => compareBytes(a[0], b[0]));
  for (let i = 0; i < keys.length; i++) {
    if (i + 1 < keys.length && keys[i + 1][0] === keys[i][0]) maps[keys[i][1]].collides = maps[keys[i + 1][1]].collides = true;
    const below = keys[i][0] + "/";
    for (let j = i + 1; j < keys.length && keys[j][0].startsWith(below); j++) maps[keys[i][1]].collides = maps[keys[j][1]].collides = true;
  }
  return { maps, given };
}

// The entries of what was dropped: files given by themselves and the files of folders, read
// through the entries API.
export async function droppedEntries(dataTransfer) {
  const roots = [];
  for (const item of dataTransfer.items) {
    const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry) roots.push(entry);
    else if (item.kind === "file") roots.push({ isFile: true, plain: item.getAsFile() });
  }
  const out = [];
  async function walk(entry, prefix, inFolder) {
    if (entry.plain) return out.push({ path: entry.plain.name, file: entry.plain, inFolder: false });
    const path = prefix + entry.name;
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      out.push({ path, file, inFolder });
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (batch.length === 0) break;
        for (const child of batch) await walk(child, path + "/", true);
      }
    }
  }
  for (const root of roots) await walk(root, "", false);
  return out;
}

// The entries of a file chooser: a folder's files carry their path inside it.
export function chosenEntries(files) {
  return Array.from(files, (file) =>
    file.webkitRelativePath ? { path: file.webkitRelativePath, file, inFolder: true } : { path: file.name, file, inFolder: false });
}

// A command line's word, quoted where a shell would need it.
export function shellWord(word) {
  return /^[A-Za-z0-9_./=-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
}
