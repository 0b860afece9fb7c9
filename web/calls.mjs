// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What the page's worker and the Node command share about the module's calls: the statuses they
// answer (qav2tuz_status) and the roles of tokens (qav2tuz_token_role), which build.mjs checks
// against the library's header, a string handed in as a NUL-terminated copy in the module's
// memory, and the command's usage banner (which build.mjs checks against the native command's).

export const statuses = { ok: 0, stopped: 1, noMemory: 2, writeRefused: 3, invalid: 4, notFound: 5 };

// What a token is to the translator (qav2tuz_token_role), for the editor's colours and hints.
export const roles = { other: 0, comment: 1, keyword: 2, equals: 3, shiftState: 4, keyName: 5, keyCode: 6, function: 7,
  string: 8, characterCode: 9, unknown: 10 };

export const usage =
  "-----------------------------------------------------\n" +
  "QAV2TUZ Version 1.0 -- QAV to TUZ Translation Utility\n" +
  "-----------------------------------------------------\n\n" +
  "Format: QAV2TUZ <qav file> [<tuz file>]\n\n";

// A NUL-terminated copy of `text`, as UTF-8, in the module's memory; the caller frees it.
export function cString(module, text) {
  const encoded = new TextEncoder().encode(text);
  const address = module._malloc(encoded.length + 1);
  module.HEAPU8.set(encoded, address);
  module.HEAPU8[address + encoded.length] = 0;
  return address;
}

// Answers `call(...addresses)` with each of `texts` as a C string, freed after the call.
export function withStrings(module, texts, call) {
  const addresses = texts.map((t) => cString(module, t));
  try {
    return call(...addresses);
  } finally {
    addresses.forEach((a) => module._free(a));
  }
}
