// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The page's two code editors, the source and the script, made once for every part of the page;
// what each part wants to hear of their updates it asks for with onSourceUpdate and onScriptUpdate.
import * as editors from "./editor.js";
import { $ } from "./dom.js";

const heard = { source: [], script: [] };
export const source = editors.sourceEditor($("source-editor"), (update) => heard.source.forEach((f) => f(update)));
export const script = editors.scriptEditor($("script-editor"), (update) => heard.script.forEach((f) => f(update)));
export const onSourceUpdate = (f) => heard.source.push(f);
export const onScriptUpdate = (f) => heard.script.push(f);
