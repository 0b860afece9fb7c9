// The page's way to the translator, shared by the page and its worker: one translation through the
// WebAssembly module, and the readable form of a source's bytes. Nothing here knows the QAV
// language: the module does all of it.
"use strict";

var qav2tuzEngine = (function () {
  // Bytes 128 to 255 as the DOS code page 437 shows them, the code page that QAV maps were written in.
  var cp437 =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" +
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
  var toChar = new Array(256);
  var toByte = new Map();
  for (var b = 0; b < 256; b++) {
    var c;
    if (b === 0x0a || b === 0x09) c = String.fromCharCode(b); // line feed and tab stand as they are
    else if (b < 0x20) c = String.fromCharCode(0x2400 + b); // control characters: their picture, ␀ ␍ ␚
    else if (b === 0x7f) c = "\u2421"; // ␡
    else if (b < 0x80) c = String.fromCharCode(b);
    else c = cp437[b - 0x80];
    toChar[b] = c;
    toByte.set(c, b);
  }

  // Bytes as text for showing and editing: every byte is one character, and toBytes gives it back.
  function toText(bytes) {
    var parts = [];
    for (var start = 0; start < bytes.length; start += 8192) {
      var end = Math.min(start + 8192, bytes.length);
      var run = new Array(end - start);
      for (var i = start; i < end; i++) run[i - start] = toChar[bytes[i]];
      parts.push(run.join(""));
    }
    return parts.join("");
  }

  // How many bytes a character of the editor (one code point) stands for: one for a character of
  // toText, and its UTF-8 bytes for any other character that was typed.
  function byteLength(ch) {
    if (toByte.has(ch)) return 1;
    var codePoint = ch.codePointAt(0);
    return codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
  }

  // Text from the editor as the bytes that are translated.
  function toBytes(text) {
    var out = new Uint8Array(text.length * 4);
    var n = 0;
    var encoder = new TextEncoder();
    for (var ch of text) {
      var b = toByte.get(ch);
      if (b !== undefined) out[n++] = b;
      else n += encoder.encodeInto(ch, out.subarray(n)).written;
    }
    return out.slice(0, n);
  }

  // The character index in `text` where byte `offset` of its bytes stands.
  function charIndexOfByte(text, offset) {
    var bytes = 0;
    var index = 0;
    for (var ch of text) {
      if (bytes >= offset) break;
      bytes += byteLength(ch);
      index += ch.length;
    }
    return index;
  }

  // A failure as one line of text.
  function describeError(error) {
    return String(error && error.message ? error.message : error);
  }

  // Translates `bytes` (a Uint8Array) named `name` with an instance of the module; answers the
  // outcome as plain data that a worker can post, or {failed: why} when it could not run.
  function translate(module, name, bytes) {
    var encoded = new TextEncoder().encode(name);
    var nameAddress = module._malloc(encoded.length + 1);
    module.HEAPU8.set(encoded, nameAddress);
    module.HEAPU8[nameAddress + encoded.length] = 0;
    var position = 0;
    module.qavRead = function (address, size) {
      var count = Math.min(size, bytes.length - position);
      module.HEAPU8.set(bytes.subarray(position, position + count), address);
      position += count;
      return count;
    };
    // The script comes out line by line, into a buffer that doubles as it fills.
    var script = new Uint8Array(64 * 1024);
    var scriptLength = 0;
    module.qavWrite = function (address, length) {
      if (scriptLength + length > script.length) {
        var larger = new Uint8Array(Math.max(script.length * 2, scriptLength + length));
        larger.set(script.subarray(0, scriptLength));
        script = larger;
      }
      script.set(module.HEAPU8.subarray(address, address + length), scriptLength);
      scriptLength += length;
      return 0;
    };
    var started = Date.now();
    var status = module._webTranslate(nameAddress);
    module._free(nameAddress);
    if (status !== 0 && status !== 1) return { failed: module.UTF8ToString(module._webStatusString(status)) };
    script = script.slice(0, scriptLength);
    var diagnostics = [];
    var count = module._webDiagnosticCount();
    for (var i = 0; i < count; i++) {
      var fields = module._webDiagnostic(i) / 8;
      var f = module.HEAPF64.subarray(fields, fields + 10);
      diagnostics.push({
        severity: f[0] === 1 ? "error" : "warning",
        line: f[1],
        positionLine: f[2],
        positionColumn: f[3],
        positionLength: f[4],
        message: module.HEAPU8.slice(f[5], f[5] + f[6]),
        code: f[7],
      });
    }
    return {
      milliseconds: Date.now() - started, // the translation itself, collecting included
      table: module._webFunctionTable() === 1 ? "HP" : "VT",
      lineCount: module._webLineCount(),
      script: script,
      diagnostics: diagnostics,
    };
  }

  return {
    toText: toText,
    toBytes: toBytes,
    charIndexOfByte: charIndexOfByte,
    describeError: describeError,
    translate: translate,
  };
})();
