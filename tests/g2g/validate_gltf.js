// Runs the Khronos glTF validator on GLB files and prints one line per file with its error and
// warning counts, then every error and warning. Exits 1 when any file has an error or a warning,
// 2 when the validator cannot be loaded.
//   node validate_gltf.js <gltf-validator folder> FILE.glb...
'use strict';
const fs = require('fs');
const path = require('path');

let validator;
try {
    validator = require(path.resolve(process.argv[2]));
} catch (error) {
    console.log('glTF validator not found at ' + process.argv[2] + ' (run scripts/setup): ' + error.message);
    process.exit(2);
}

async function main() {
    let failed = false;
    for (const file of process.argv.slice(3)) {
        const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)),
                                                     {uri: path.basename(file), maxIssues: 0});
        const issues = report.issues;
        console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings`);
        for (const message of issues.messages) {
            if (message.severity <= 1) {
                console.log(`  ${message.severity === 0 ? 'error' : 'warning'} ${message.code} ${message.pointer || ''}: ${message.message}`);
            }
        }
        failed = failed || issues.numErrors > 0 || issues.numWarnings > 0;
    }
    process.exit(failed ? 1 : 0);
}

main().catch((error) => {
    console.log('glTF validator failed: ' + error);
    process.exit(2);
});
