// Checks the glTF fixtures with the Khronos glTF validator (external buffers and pictures read
// beside each file): node validate_fixtures.js <gltf-validator folder> FILE...
const fs = require('fs'); const path = require('path');
const validator = require(process.argv[2]);
(async () => {
  for (const file of process.argv.slice(3)) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {uri: path.basename(file), maxIssues: 0,
      externalResourceFunction: (uri) => new Promise((ok, fail) => { try { ok(new Uint8Array(fs.readFileSync(path.join(path.dirname(file), decodeURIComponent(uri))))); } catch (e) { fail(e.toString()); } })});
    const i = report.issues;
    console.log(`${file}: ${i.numErrors} errors, ${i.numWarnings} warnings`);
    for (const m of i.messages) if (m.severity <= 1) console.log(`  ${m.code} ${m.pointer||''}: ${m.message}`);
  }
})();
