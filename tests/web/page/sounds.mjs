// The browser tests' sounds, written by the C++ tests' maker of test sounds (build/tests/test_sounds,
// tests/sound/test_sounds.cpp).
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { repo } from './browser.mjs';

export const soundsBin = process.env.QUORVEL_TEST_SOUNDS || path.join(repo, 'build/tests/test_sounds');

// Plucks at `hz` as a 16-bit mono WAV `file`: the maker's 6.5 s loop, which repeats seamlessly,
// `rounds` times over (for a player that does not loop).
export function writePagePlucks(hz, file, { rounds = 1 } = {}) {
  execFileSync(soundsBin, ['page-plucks', String(hz), file]);
  if (rounds === 1) return;
  const wav = readFileSync(file);
  const header = Buffer.from(wav.subarray(0, 44));  // the maker writes a plain 44-byte header
  const data = wav.subarray(44);
  const all = Buffer.concat(Array.from({ length: rounds }, () => data));
  header.writeUInt32LE(36 + all.length, 4);
  header.writeUInt32LE(all.length, 40);
  writeFileSync(file, Buffer.concat([header, all]));
}

// The maker's other page sounds as a 16-bit mono WAV `file`: `kind` is "pluck-then-noise" (one
// pluck at `hz`, then 15 s of room noise) or "harmonic-plucks" (three plucks at `hz` whose 2nd
// harmonic rings strongest).
export function writeSound(kind, hz, file) {
  execFileSync(soundsBin, [kind, String(hz), file]);
}
