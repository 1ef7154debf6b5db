// The WebAssembly engine, through engine.js as the page uses it, reads the generated test sounds
// exactly as the native build of the same engine: every block's readout, reading, estimate and
// level to the bit, and the same advice line and plot calls after the last block. The sounds are
// pushed in the browser's audio quanta of 128 samples and in uneven pieces, which must not matter.
//
//   QUORVEL_BLOCK_TABLE=build/tests/block_table QUORVEL_WEB_CORE=build-web/core \
//     node --test tests/web/wasm_matches_native.test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

const table = process.env.QUORVEL_BLOCK_TABLE;
const coreDir = process.env.QUORVEL_WEB_CORE;
if (!table || !coreDir) throw new Error('set QUORVEL_BLOCK_TABLE and QUORVEL_WEB_CORE');
const { createEngine } = await import(pathToFileURL(resolve(coreDir, 'engine.js')).href);

const dir = mkdtempSync(join(tmpdir(), 'quorvel-table-'));
let sounds, nativeLines;
before(() => {
  execFileSync(table, ['signals', dir]);
  nativeLines = execFileSync(table, ['table', dir], { encoding: 'utf8' }).trim().split('\n');
  sounds = readFileSync(join(dir, 'signals.txt'), 'utf8').trim().split('\n').map((line) => {
    const [file, rate, bins, inputRate] = line.split(' ');
    const bytes = readFileSync(join(dir, `${file}.s16`));
    const raw = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
    const samples = Float32Array.from(raw, (v) => v / 32768);
    return { file, rate: Number(rate), bins: Number(bins), inputRate: Number(inputRate), samples };
  });
});
after(() => rmSync(dir, { recursive: true, force: true }));

const hex = (v) => {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, v);
  return view.getBigUint64(0).toString(16).padStart(16, '0');
};

function fnv(floats) {
  const bits = new Uint32Array(floats.buffer, floats.byteOffset, floats.length);
  let h = 2166136261;
  for (const b of bits) h = Math.imul(h ^ b, 16777619) >>> 0;
  return h;
}

// The table engine.js gives, in the native program's format, pushing pieces of the given sizes.
async function wasmLines(pieces) {
  const engine = await createEngine();
  const lines = [];
  for (const s of sounds) {
    assert.ok(engine.configure(s.rate, s.bins), `${s.rate} Hz, ${s.bins}`);
    assert.ok(engine.setInputRate(s.inputRate), `${s.inputRate} Hz`);
    engine.setTargetText('110');
    for (let at = 0, k = 0; at < s.samples.length; k++) {
      const n = pieces[k % pieces.length];
      for (const r of engine.push(s.samples.subarray(at, at + n))) {
        lines.push([s.file, r.index, r.startSample, r.readout, hex(r.readingHz), hex(r.estimateHz),
          hex(r.levelDb), r.ownPeak ? 1 : 0, r.overload ? 1 : 0, r.traceColor].join(' '));
      }
      at += n;
    }
    lines.push(`${s.file} advice ${engine.advice() ?? ''}`);
    const calls = engine.plotCalls();
    lines.push(`${s.file} plot ${calls.length / 6} ${fnv(calls)}`);
  }
  return lines;
}

test('the native table reads the sounds as the window would', () => {
  const blocks = nativeLines.filter((l) => !l.includes(' plot ') && !l.includes(' advice '));
  const of = (file) => blocks.filter((l) => l.startsWith(`${file} `));
  const readouts = (file) => of(file).map((l) => l.split(' ')[3]);
  assert.ok(blocks.length > 60, `${blocks.length} blocks`);
  assert.deepEqual(readouts('plucks110'), ['110', '110', '110']);
  assert.deepEqual(readouts('plucks160'), ['158', '158', '158']);
  assert.deepEqual(readouts('silence'), ['50', '50', '50']);
  assert.ok(of('loudpair').some((l) => l.split(' ')[8] === '1'), 'an overload');
  assert.ok(blocks.some((l) => l.split(' ')[7] === '1' && l.split(' ')[8] === '0'), 'a clean peak');
  // Resampled from a microphone's rate, the plucks read where they ring.
  assert.deepEqual(readouts('plucks146from48k'), ['146', '146', '146']);
});

const pushes = [['audio quanta of 128', [128]], ['uneven pieces', [1, 500, 77, 4096, 3]]];
for (const [name, pieces] of pushes) {
  test(`the WebAssembly engine gives the same bits, pushed in ${name}`, async () => {
    const lines = await wasmLines(pieces);
    assert.equal(lines.length, nativeLines.length);
    for (let i = 0; i < lines.length; ++i) assert.equal(lines[i], nativeLines[i], `line ${i}`);
  });
}
