// Reference timing of npm's earcut under node on ring files (TESSARY-RINGS 1) and polygon sets
// (TESSARY-POLYGONS 1: one polygon per line, "N x0 y0 x1 y1 ..."), timed inside node, so that a
// call costs what earcut does and nearly nothing besides.
//
//     node earcut_reference.mjs EARCUT_DIR FILE...
//
// EARCUT_DIR is a folder holding node_modules/earcut. Prints one RESULT and one INFO line per file
// in the format of the shared benchmark README, with the impl "earcut-js"; the rings are turned
// into flat coordinate arrays before the clock starts. Says so and exits 0 when earcut is absent.
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';
import { pathToFileURL } from 'node:url';

const [earcutDir, ...files] = process.argv.slice(2);
let earcut;
try {
    const entry = path.join(earcutDir, 'node_modules', 'earcut', 'src', 'earcut.js');
    earcut = (await import(pathToFileURL(entry).href)).default;
} catch (error) {
    console.log(`INFO\tearcut\treference\tearcut-js\tnot available: ${String(error).split('\n')[0]}`);
    process.exit(0);
}

function readRings(file) {
    const rings = [];
    for (const line of fs.readFileSync(file, 'ascii').split('\n')) {
        if (!line || line.startsWith('#') || line.startsWith('TESSARY-RINGS') || line.startsWith('rings ')) {
            continue;
        }
        if (line.startsWith('ring ')) {
            rings.push([]);
            continue;
        }
        const [x, y] = line.split(' ');
        rings[rings.length - 1].push(Number(x), Number(y));
    }
    const flat = new Float64Array(rings.reduce((n, r) => n + r.length, 0));
    const holes = [];
    let at = 0;
    for (let r = 0; r < rings.length; ++r) {
        if (r > 0) holes.push(at / 2);
        flat.set(rings[r], at);
        at += rings[r].length;
    }
    return [{ flat, holes, ends: [...holes, flat.length / 2] }];
}

function readPolygons(file) {
    const polygons = [];
    for (const line of fs.readFileSync(file, 'ascii').split('\n')) {
        if (!line || line.startsWith('TESSARY-POLYGONS')) continue;
        const values = line.split(' ');
        const n = Number(values[0]);
        const flat = new Float64Array(2 * n);
        for (let i = 0; i < 2 * n; ++i) flat[i] = Number(values[1 + i]);
        polygons.push({ flat, holes: [], ends: [n] });
    }
    return polygons;
}

// Twice the signed area of ring [begin, end), relative to the polygon's first vertex.
function ringArea(flat, begin, end) {
    const ox = flat[0], oy = flat[1];
    let a = 0;
    for (let i = begin; i < end; ++i) {
        const j = i + 1 < end ? i + 1 : begin;
        a += (flat[2 * i] - ox) * (flat[2 * j + 1] - oy) - (flat[2 * j] - ox) * (flat[2 * i + 1] - oy);
    }
    return Math.abs(a) / 2;
}

function check(polygons, results) {
    let expected = 0, covered = 0, triangles = 0;
    polygons.forEach(({ flat, ends }, k) => {
        let begin = 0;
        ends.forEach((end, r) => {
            // A polygon set's rings repeat their first vertex at the end: leave it out.
            let last = end;
            if (ends.length === 1 && end - begin > 1 && flat[2 * begin] === flat[2 * (end - 1)] &&
                flat[2 * begin + 1] === flat[2 * (end - 1) + 1]) {
                last = end - 1;
            }
            expected += (r === 0 ? 1 : -1) * ringArea(flat, begin, last);
            begin = end;
        });
        const t = results[k];
        const ox = flat[0], oy = flat[1];
        for (let i = 0; i < t.length; i += 3) {
            const ax = flat[2 * t[i]] - ox, ay = flat[2 * t[i] + 1] - oy;
            const bx = flat[2 * t[i + 1]] - ox, by = flat[2 * t[i + 1] + 1] - oy;
            const cx = flat[2 * t[i + 2]] - ox, cy = flat[2 * t[i + 2] + 1] - oy;
            covered += Math.abs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
        }
        triangles += t.length / 3;
    });
    return { triangles, error: Math.abs(covered - expected) / expected };
}

for (const file of files) {
    const set = file.endsWith('.polygons');
    const name = path.basename(file).replace(/\.[^.]*$/, '');
    const polygons = set ? readPolygons(file) : readRings(file);
    const runs = set ? 5 : 9;
    let results = polygons.map(({ flat, holes }) => earcut(flat, holes, 2)); // warm-up
    const seconds = [];
    const faults = process.resourceUsage().minorPageFault;
    for (let r = 0; r < runs; ++r) {
        const t0 = process.hrtime.bigint();
        results = polygons.map(({ flat, holes }) => earcut(flat, holes, 2));
        seconds.push(Number(process.hrtime.bigint() - t0) / 1e9);
    }
    const faultsPerRun = (process.resourceUsage().minorPageFault - faults) / runs;
    seconds.sort((a, b) => a - b);
    const median = seconds[Math.floor(runs / 2)], lo = seconds[0], hi = seconds[runs - 1];
    const mv = polygons.reduce((n, p) => n + p.flat.length / 2, 0) / 1e6;
    const f = (v, d) => v.toFixed(d);
    console.log(['RESULT', 'earcut', name, 'earcut-js', runs, f(median, 6), f(lo, 6), f(hi, 6), 'Mvertex/s',
        f(mv / median, 3), f(mv / hi, 3), f(mv / lo, 3), f(100 * (hi - lo) / median, 1),
        f(faultsPerRun, 0)].join('\t'));
    const { triangles, error } = check(polygons, results);
    console.log(['INFO', 'earcut', name, 'earcut-js', ...(set ? [`polygons ${polygons.length}`] : []),
        `triangles ${triangles}`, `area_error ${error.toExponential(3)}`].join('\t'));
}
