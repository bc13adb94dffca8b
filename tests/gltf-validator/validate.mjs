// Runs the Khronos glTF validator on each file named on the command line and
// prints one line per file: "<file>: <errors> errors, <warnings> warnings",
// followed by the issues, so that a failing test shows what is wrong.
// Exits 1 when any file has errors, 2 when a file cannot be read.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import validator from 'gltf-validator';

let status = 0;
for (const file of process.argv.slice(2)) {
    let bytes;
    try {
        bytes = await readFile(file);
    } catch (error) {
        console.log(`${file}: cannot be read: ${error.message}`);
        status = 2;
        continue;
    }
    const folder = path.dirname(file);
    const report = await validator.validateBytes(new Uint8Array(bytes), {
        uri: path.basename(file),
        maxIssues: 0,
        externalResourceFunction: (uri) =>
            readFile(path.join(folder, decodeURIComponent(uri))).then((data) => new Uint8Array(data)),
    });
    const issues = report.issues;
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings`);
    for (const message of issues.messages) {
        const severity = ['error', 'warning', 'info', 'hint'][message.severity] ?? message.severity;
        console.log(`  ${severity} ${message.code} at ${message.pointer ?? '-'}: ${message.message}`);
    }
    if (issues.numErrors > 0 && status === 0)
        status = 1;
}
process.exit(status);
