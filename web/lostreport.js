// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The worker's side of the table of what a folder's migration lost: the rows of the JSON report's
// "lost" list as the library writes them (each word with its kind and the lines and maps it cost,
// in the report's order) and, for each row, the places of the warnings it counts: the map, the
// printed line and the token's position. The report is read as it is written, a line at a time,
// and only the places are kept, never its text. Each map's "source", each of its diagnostics and
// each row of a list stands on a line of its own there, and a string never holds a line feed
// (control characters are escaped).
const sourceLine = '      "source": ';
const diagnosticLine = '        {"code": ';
const rowLine = '    {"code": ';
const lostLine = '  "lost": [';
const afterLost = '  "changed": ';

// A row's word as the report compares words: without regard to the case of ASCII letters.
const folded = (word) => word.replace(/[A-Z]+/g, (letters) => letters.toLowerCase());
const keyOf = (code, subject) => code + " " + folded(subject);

// A reader of the JSON report for engine.reportWrite. `sources` are the folder's maps by their
// paths, each with its place in the folder's list. `take()` answers {rows, places}: places[i] are
// row i's, [map, line, positionLine, positionColumn, positionLength] each, in the report's order.
export function lostReader(module, sources) {
  const decoder = new TextDecoder();
  const byWord = new Map(); // the places of every warning, by its kind and word
  const rows = [];
  let map = -1;
  let mapsSeen = 0;
  let section = "maps";
  let partial = "";

  function line(text) {
    if (section === "maps") {
      if (text.startsWith(sourceLine)) {
        const source = JSON.parse(text.slice(sourceLine.length).replace(/,$/, ""));
        map = sources.has(source) ? sources.get(source) : mapsSeen;
        mapsSeen++;
      } else if (text.startsWith(diagnosticLine)) {
        const d = JSON.parse(text.trim().replace(/,$/, ""));
        if (d.severity !== "warning") return;
        const key = keyOf(d.code, d.subject);
        let places = byWord.get(key);
        if (places === undefined) byWord.set(key, (places = []));
        const p = d.position;
        places.push(map, d.line, p ? p.line : 0, p ? p.column : 0, p ? p.length : 0);
      } else if (text.startsWith(lostLine)) {
        section = "lost";
      }
    } else if (section === "lost") {
      if (text.startsWith(rowLine)) rows.push(JSON.parse(text.trim().replace(/,$/, "")));
      else if (text.startsWith(afterLost)) section = "done";
    }
  }

  return {
    write(address, count) {
      const lines = (partial + decoder.decode(module.HEAPU8.subarray(address, address + count), { stream: true })).split("\n");
      partial = lines.pop();
      for (const text of lines) line(text);
      return 0;
    },
    take() {
      line(partial + decoder.decode());
      const places = rows.map((row) => byWord.get(keyOf(row.code, row.subject)) || []);
      return { rows, places };
    },
  };
}

// The places of a row from `from`, up to `count` of them, as records, and the maps they lie in
// with how many places each has in all: {total, places, maps: [[map, count]...]}.
export function placesOf(all, from, count) {
  const places = [];
  for (let i = from * 5; i < all.length && places.length < count; i += 5)
    places.push({ map: all[i], line: all[i + 1], positionLine: all[i + 2], positionColumn: all[i + 3], positionLength: all[i + 4] });
  const inMap = new Map(places.map((p) => [p.map, 0]));
  for (let i = 0; i < all.length; i += 5) if (inMap.has(all[i])) inMap.set(all[i], inMap.get(all[i]) + 1);
  return { total: all.length / 5, places, maps: Array.from(inMap) };
}
