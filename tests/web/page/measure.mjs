// quorvel-measure as the browser tests' yardstick: the page must read the sound its engine was
// handed exactly as quorvel-measure reads the same sound from a file.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { repo } from './browser.mjs';

export const measureBin = process.env.QUORVEL_MEASURE || path.join(repo, 'build/quorvel-measure');

// Writes mono float samples as a 32-bit float WAV at `rate`.
export function writeFloatWav(file, samples, rate) {
  const data = Buffer.from(samples.buffer, samples.byteOffset, samples.length * 4);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(3, 20);        // IEEE float
  header.writeUInt16LE(1, 22);        // mono
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 4, 28);
  header.writeUInt16LE(4, 32);
  header.writeUInt16LE(32, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  writeFileSync(file, Buffer.concat([header, data]));
}

// quorvel-measure's report (--json) of a file at a reading rate and length.
export function measure(file, rate, bins) {
  return JSON.parse(execFileSync(measureBin,
    [file, '--json', '--rate', String(rate), '--bins', String(bins)], { encoding: 'utf8' }));
}

// `sound`: what tests/web/page/stats.js kept (keptSound()): the samples handed to the engine since
// its input was last fresh, at the microphone's rate, and the blocks the page showed since. Each
// of those blocks must be quorvel-measure's block of the same number in the same sound: the same
// readout and own peak, and the estimate (printed to 4 places) within its rounding. With
// `wholeRecording`, those must also be every block since Start: no sound was lost once the first
// block had begun (a gap makes the input fresh again). The plucks the page announced since are
// quorvel-measure's first plucks of the same sound: the same onset, readout, estimate, level and
// hint (quorvel-measure's target is the start model's, as the page's must then be). Returns the
// page's blocks.
export function checkSameAsMeasure(sound, rate, bins, { wholeRecording = false } = {}) {
  assert.ok(sound, 'no samples kept (keepSamples() before Start)');
  if (wholeRecording) {
    assert.equal(sound.blocks.length, sound.blocksSinceStart, `gaps in the sound: ${JSON.stringify(sound.gaps)}`);
  }
  assert.ok(!sound.full, 'more sound than the test keeps');
  const bytes = Buffer.from(sound.base64, 'base64');
  const samples = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quorvel-kept-'));
  try {
    const file = path.join(dir, 'kept.wav');
    writeFloatWav(file, samples, sound.rate);
    const report = measure(file, rate, bins);
    assert.ok(report.blocks.length >= sound.blocks.length,
      `quorvel-measure: ${report.blocks.length} blocks, the page: ${sound.blocks.length}`);
    sound.blocks.forEach((b, j) => {
      const m = report.blocks[j];
      const what = `block ${j} since the input was fresh (${sound.rate} Hz to ${rate} Hz)`;
      assert.equal(b.readout, String(m.reading_hz), what);
      assert.equal(b.ownPeak, m.own_peak, `${what}: own peak`);
      if (m.estimate_hz === null) assert.ok(!(b.estimateHz > 0), `${what}: ${b.estimateHz}`);
      else assert.ok(Math.abs(b.estimateHz - m.estimate_hz) <= 5e-5, `${what}: ${b.estimateHz}, ${m.estimate_hz}`);
    });
    assert.ok(report.plucks.length >= sound.plucks.length,
      `quorvel-measure: ${report.plucks.length} plucks, the page: ${sound.plucks.length}`);
    sound.plucks.forEach((p, j) => {
      const m = report.plucks[j];
      const what = `pluck ${j} since the input was fresh`;
      const near = (a, b, within) => Math.abs(a - b) <= within;
      assert.ok(near(p.timeS, m.time_s, 5e-7), `${what}: at ${p.timeS} s, ${m.time_s} s`);
      assert.equal(p.readout, String(m.reading_hz), what);
      assert.equal(p.estimateHz > 0 ? p.estimateHz.toFixed(4) : null, m.estimate_hz?.toFixed(4) ?? null, what);
      assert.ok(near(p.levelDb, m.level_db, 5e-4), `${what}: level ${p.levelDb}, ${m.level_db}`);
      assert.equal(p.hintHz > 0 ? p.hintHz.toFixed(4) : null, m.harmonic_hint_hz?.toFixed(4) ?? null, what);
      assert.equal(p.inSeries, m.in_series, `${what}: in the series`);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  return sound.blocks;
}
