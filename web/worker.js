// Translates off the page's thread where the page is served, so that a large map leaves it usable.
"use strict";
importScripts("qav2tuz.js", "engine.js");

var modulePromise = null;

onmessage = function (event) {
  var request = event.data;
  if (modulePromise === null) modulePromise = createQav2tuz();
  modulePromise
    .then(function (module) {
      var result = qav2tuzEngine.translate(module, request.name, request.bytes);
      result.id = request.id;
      postMessage(result, result.script ? [result.script.buffer] : []);
    })
    .catch(function (error) {
      modulePromise = null; // an instance that failed is not used again
      postMessage({ id: request.id, failed: qav2tuzEngine.describeError(error) });
    });
};
