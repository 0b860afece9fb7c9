// The page: a view over the translator. It hands the source's bytes to the WebAssembly module (in a
// worker where the page is served, on its own thread when it is opened from a file) and draws
// what comes back. Everything from the source is shown as text, never as markup.
"use strict";

(function () {
  var editLimit = 2 * 1024 * 1024; // a larger file is translated as it stands, not edited
  var previewBytes = 64 * 1024; // how much of such a file is shown
  var scriptShowLimit = 1024 * 1024; // how much of the script is shown; the download has it all
  var diagnosticsShowLimit = 1000;
  var typingPause = 120; // ms after the last keystroke before the source is translated again

  var $ = function (id) {
    return document.getElementById(id);
  };
  var editor = $("source");
  var backdropText = $("backdrop-text");
  var scriptView = $("script");
  var list = $("diagnostics");
  var summary = $("summary");
  var busy = $("busy");

  var state = {
    name: "untitled.qav", // the source name in the diagnostics and the download
    big: null, // the bytes of a file too large to edit, while it is shown
    typed: false, // whether the editor holds text typed since a file was opened
    kept: null, // typed text that an opened file replaced: {text, name}
    result: null, // the last translation shown
    requested: 0, // the number of the latest translation asked for
    shown: 0,
  };

  // ---- The translator: a worker where the page is served, the module itself from a file -------
  var worker = null;
  var modulePromise = null;
  var waiting = {}; // worker replies by request number

  if (location.protocol !== "file:" && typeof Worker === "function") {
    try {
      worker = new Worker("worker.js");
      worker.onmessage = function (event) {
        var settle = waiting[event.data.id];
        delete waiting[event.data.id];
        if (settle) settle(event.data);
      };
      worker.onerror = function () {
        worker = null; // translate here from now on
        Object.keys(waiting).forEach(function (id) {
          waiting[id]({ id: Number(id), retry: true });
          delete waiting[id];
        });
      };
    } catch (e) {
      worker = null;
    }
  }

  function translateHere(name, bytes) {
    if (modulePromise === null) modulePromise = createQav2tuz();
    return modulePromise.then(function (module) {
      try {
        return qav2tuzEngine.translate(module, name, bytes);
      } catch (error) {
        modulePromise = null; // an instance that failed (out of memory) is not used again
        return { failed: qav2tuzEngine.describeError(error) };
      }
    });
  }

  function translate(id, name, bytes) {
    document.body.dataset.engine = worker === null ? "page" : "worker";
    if (worker === null) return translateHere(name, bytes);
    return new Promise(function (resolve) {
      waiting[id] = resolve;
      var copy = bytes.slice();
      worker.postMessage({ id: id, name: name, bytes: copy }, [copy.buffer]);
    }).then(function (reply) {
      return reply.retry ? translateHere(name, bytes) : reply;
    });
  }

  // ---- Running a translation ------------------------------------------------------------------
  var typingTimer = 0;

  function currentBytes() {
    return state.big !== null ? state.big : qav2tuzEngine.toBytes(editor.value);
  }

  function formatSize(n) {
    if (n >= 1000 * 1024) return (n / (1024 * 1024)).toFixed(1) + " MB";
    if (n >= 1024) return (n / 1024).toFixed(1) + " KB";
    return n + " bytes";
  }

  function run() {
    clearTimeout(typingTimer);
    var id = ++state.requested;
    var name = state.name;
    var bytes = currentBytes();
    var slow = bytes.length > 256 * 1024;
    if (slow) {
      $("busy-text").textContent = "Translating " + name + " (" + formatSize(bytes.length) + ")…";
      busy.hidden = false;
      document.body.dataset.state = "busy";
    }
    // Where the module runs on this thread, the indicator is drawn before the work begins.
    var start = slow && worker === null ? pause : Promise.resolve.bind(Promise);
    start()
      .then(function () {
        return id === state.requested ? translate(id, name, bytes) : null;
      })
      .then(function (result) {
        if (result === null || id !== state.requested) return;
        busy.hidden = true;
        show(result, bytes);
      })
      .catch(function (error) {
        if (id !== state.requested) return;
        busy.hidden = true;
        show({ failed: qav2tuzEngine.describeError(error) }, bytes);
      });
  }

  function pause() {
    return new Promise(function (resolve) {
      requestAnimationFrame(function () {
        setTimeout(resolve, 0);
      });
    });
  }

  function scheduleRun() {
    clearTimeout(typingTimer);
    typingTimer = setTimeout(run, typingPause);
  }

  // ---- Drawing the outcome --------------------------------------------------------------------
  function plural(n, one, many) {
    return n.toLocaleString("en") + " " + (n === 1 ? one : many);
  }

  function show(result, bytes) {
    state.result = result;
    clearMarks();
    list.textContent = "";
    $("diagnostics-note").hidden = true;
    $("stopped-note").hidden = true;
    $("script-note").hidden = true;
    summary.classList.remove("stopped");
    if (result.failed) {
      scriptView.textContent = "";
      $("download").disabled = true;
      $("diagnostics-count").textContent = "";
      summary.textContent =
        "The translator failed on " + state.name + " (" + formatSize(bytes.length) + "): " + result.failed;
      summary.classList.add("stopped");
      finish();
      return;
    }
    var warnings = 0;
    var error = null;
    result.diagnostics.forEach(function (d) {
      if (d.severity === "error") error = d;
      else warnings++;
    });

    // The script, as much of it as a page can hold.
    var script = result.script;
    var shown = script;
    if (script.length > scriptShowLimit) {
      var cut = script.lastIndexOf(10, scriptShowLimit);
      shown = script.subarray(0, cut + 1);
      $("script-note").textContent =
        "The first " + formatSize(shown.length) + " of " + formatSize(script.length) + " are shown; the download holds it all.";
      $("script-note").hidden = false;
    }
    scriptView.textContent = qav2tuzEngine.toText(shown);
    $("download").disabled = false;

    // The diagnostics, each a button that shows its place in the source.
    var fragment = document.createDocumentFragment();
    result.diagnostics.slice(0, diagnosticsShowLimit).forEach(function (d, i) {
      var item = document.createElement("li");
      item.className = d.severity;
      var button = document.createElement("button");
      button.type = "button";
      button.dataset.index = String(i);
      var severity = document.createElement("span");
      severity.className = "severity";
      severity.textContent = d.severity;
      var line = document.createElement("span");
      line.className = "line";
      line.textContent = "line " + d.line;
      var message = document.createElement("span");
      message.className = "message";
      message.textContent = qav2tuzEngine.toText(d.message);
      button.append(severity, line, message);
      button.setAttribute("aria-label", d.severity + ", line " + d.line + ": " + message.textContent);
      item.append(button);
      fragment.append(item);
    });
    list.append(fragment);
    if (result.diagnostics.length === 0) {
      $("diagnostics-note").textContent = "None: every line was translated.";
      $("diagnostics-note").hidden = false;
    } else if (result.diagnostics.length > diagnosticsShowLimit) {
      $("diagnostics-note").textContent =
        "The first " + diagnosticsShowLimit.toLocaleString("en") + " of " +
        result.diagnostics.length.toLocaleString("en") + " diagnostics are listed.";
      $("diagnostics-note").hidden = false;
    }
    $("diagnostics-count").textContent = result.diagnostics.length ? "(" + result.diagnostics.length.toLocaleString("en") + ")" : "";

    // The summary line.
    var parts = [plural(result.lineCount, "line", "lines") + " written", plural(warnings, "warning", "warnings")];
    if (error) {
      var message = qav2tuzEngine.toText(error.message);
      parts.push("stopped at line " + error.line.toLocaleString("en"));
      $("stopped-note").textContent =
        "Line " + error.line.toLocaleString("en") + ": " + message + ". The script below is the part translated before it.";
      $("stopped-note").hidden = false;
      summary.classList.add("stopped");
    } else {
      parts.push("the whole map was translated");
    }
    parts.push(result.table + " function table in force at the end");
    summary.textContent = state.name + ": " + parts.join(" · ");
    summary.title = "translated in " + result.milliseconds + " ms";
    document.body.dataset.milliseconds = String(result.milliseconds);
    finish();
  }

  function finish() {
    state.shown++;
    document.body.dataset.translations = String(state.shown);
    document.body.dataset.state = "ready";
  }

  // ---- A diagnostic's place in the source -----------------------------------------------------
  function clearMarks() {
    backdropText.textContent = "";
    var current = list.querySelector('[aria-current="true"]');
    if (current) current.removeAttribute("aria-current");
  }

  function select(index) {
    var result = state.result;
    if (!result || !result.diagnostics || !result.diagnostics[index]) return;
    var d = result.diagnostics[index];
    clearMarks();
    var button = list.querySelector('button[data-index="' + index + '"]');
    if (button) button.setAttribute("aria-current", "true");

    // The physical line of the token, or the printed line of a diagnostic without a position.
    var text = editor.value;
    var lineNumber = d.positionLine > 0 ? d.positionLine : d.line;
    var lineStart = 0;
    for (var n = 1; n < lineNumber; n++) {
      var next = text.indexOf("\n", lineStart);
      if (next < 0) {
        lineStart = -1;
        break;
      }
      lineStart = next + 1;
    }
    if (lineStart < 0) return; // beyond what the editor shows (the preview of a large file)
    var lineEnd = text.indexOf("\n", lineStart);
    if (lineEnd < 0) lineEnd = text.length;
    var lineText = text.slice(lineStart, lineEnd);

    var mark = document.createElement("span");
    mark.className = "line";
    if (d.positionColumn > 0) {
      var from = qav2tuzEngine.charIndexOfByte(lineText, d.positionColumn - 1);
      var to = qav2tuzEngine.charIndexOfByte(lineText, d.positionColumn - 1 + d.positionLength);
      var token = document.createElement("span");
      token.className = "token";
      token.textContent = to > from ? lineText.slice(from, to) : " "; // a line end: the place after the line
      mark.append(lineText.slice(0, from), token, lineText.slice(to));
      editor.setSelectionRange(lineStart + from, lineStart + to);
    } else {
      mark.append(lineText || " ");
      editor.setSelectionRange(lineStart, lineStart);
    }
    backdropText.append(text.slice(0, lineStart), mark);

    // Bring the line, and the token, into view.
    editor.scrollTop = Math.max(0, mark.offsetTop - editor.clientHeight / 3);
    var tokenSpan = mark.querySelector(".token");
    var left = tokenSpan ? tokenSpan.offsetLeft : 0;
    if (left < editor.scrollLeft || left > editor.scrollLeft + editor.clientWidth - 40)
      editor.scrollLeft = Math.max(0, left - editor.clientWidth / 3);
    syncBackdrop();
  }

  function syncBackdrop() {
    backdropText.style.transform = "translate(" + -editor.scrollLeft + "px, " + -editor.scrollTop + "px)";
  }

  // ---- Opening files --------------------------------------------------------------------------
  function openFile(file) {
    if (!file) return;
    file.arrayBuffer().then(
      function (buffer) {
        load(file.name, new Uint8Array(buffer));
      },
      function () {
        summary.textContent = "Unable to read " + file.name;
        summary.classList.add("stopped");
      }
    );
  }

  // Opens a file's bytes in the source pane. Text that was typed there is kept, and a button
  // brings it back; a file too large to edit is shown in part and translated as it stands.
  function load(name, bytes) {
    if (state.typed && state.big === null) state.kept = { text: editor.value, name: state.name };
    state.typed = false;
    state.big = bytes.length > editLimit ? bytes : null;
    editor.value = qav2tuzEngine.toText(state.big !== null ? bytes.subarray(0, previewBytes) : bytes);
    editor.readOnly = state.big !== null;
    state.name = name;
    $("source-name").textContent = name;
    editor.scrollTop = editor.scrollLeft = 0;

    var note = $("source-note");
    note.textContent = "";
    if (state.big !== null)
      note.append(name + " is " + formatSize(bytes.length) + ": too large to edit here. It is translated as it stands; its first " +
        formatSize(previewBytes) + " are shown. ");
    if (state.kept || state.big !== null) {
      var back = document.createElement("button");
      back.type = "button";
      back.id = "back-to-typed";
      back.textContent = state.kept ? "Back to the text you typed" : "Back to the editor";
      back.addEventListener("click", backToTyped);
      note.append(back);
    }
    note.hidden = note.childNodes.length === 0;
    run();
  }

  // Puts back what was typed before a file was opened (or an empty editor after a large file).
  function backToTyped() {
    var kept = state.kept || { text: "", name: "untitled.qav" };
    state.kept = null;
    state.big = null;
    state.typed = true;
    editor.readOnly = false;
    editor.value = kept.text;
    state.name = kept.name;
    $("source-name").textContent = kept.name === "untitled.qav" ? "" : kept.name;
    $("source-note").hidden = true;
    editor.focus();
    run();
  }

  // ---- Download -------------------------------------------------------------------------------
  function download() {
    var result = state.result;
    if (!result || result.failed) return;
    var bytes = result.script;
    if ($("line-ends").value === "crlf") {
      // As Windows text mode writes it: each line feed becomes a carriage return and a line feed.
      var lines = 0;
      for (var i = 0; i < bytes.length; i++) if (bytes[i] === 10) lines++;
      var out = new Uint8Array(bytes.length + lines);
      for (var j = 0, k = 0; j < bytes.length; j++) {
        if (bytes[j] === 10) out[k++] = 13;
        out[k++] = bytes[j];
      }
      bytes = out;
    }
    var base = state.name.replace(/\.[^./\\]*$/, "") || "untitled";
    var url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    var a = document.createElement("a");
    a.href = url;
    a.download = base + ".tuz";
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(function () {
      URL.revokeObjectURL(url);
    }, 10000);
  }

  // ---- Wiring ---------------------------------------------------------------------------------
  editor.addEventListener("input", function () {
    state.typed = true;
    clearMarks();
    scheduleRun();
  });
  editor.addEventListener("scroll", syncBackdrop);
  $("file").addEventListener("change", function (event) {
    openFile(event.target.files[0]);
    event.target.value = "";
  });
  $("download").addEventListener("click", download);
  list.addEventListener("click", function (event) {
    var button = event.target.closest("button[data-index]");
    if (button) select(Number(button.dataset.index));
  });

  var overlay = $("drop-overlay");
  var dragDepth = 0;
  document.addEventListener("dragenter", function (event) {
    event.preventDefault();
    dragDepth++;
    overlay.hidden = false;
  });
  document.addEventListener("dragleave", function () {
    if (--dragDepth <= 0) {
      dragDepth = 0;
      overlay.hidden = true;
    }
  });
  document.addEventListener("dragover", function (event) {
    event.preventDefault();
  });
  document.addEventListener("drop", function (event) {
    event.preventDefault();
    dragDepth = 0;
    overlay.hidden = true;
    if (event.dataTransfer && event.dataTransfer.files.length) openFile(event.dataTransfer.files[0]);
  });

  run();
})();
