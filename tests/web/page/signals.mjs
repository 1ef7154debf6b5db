// Our own test sounds, written as 16-bit mono PCM WAV files for chromium's fake microphone (which
// plays a file in a loop) and for quorvel-measure.
import { writeFileSync } from 'node:fs';

// Onsets of the plucks in seconds: uneven gaps, so the plucks fall at a different place in every
// block and no block boundary lines up with them.
const ONSETS = [0.0, 0.61, 1.27, 1.83, 2.52, 3.11, 3.76, 4.4, 5.02, 5.71];
// The file loops: 6.5 s holds a whole number of cycles of 110, 124 and 160 Hz, and the last
// plucks ring on into the file's start, so the loop has no seam.
const LENGTH_S = 6.5;

// A plucked belt ringing at `hz`: a 3 ms attack, an exponential decay (0.35 s), a weaker second
// harmonic; peaks stay below half of full scale (no overload). Float samples, -1..1. Each pluck
// keeps the phase of one steady oscillator, so overlapping plucks add up instead of beating and
// every block's peak lies at `hz` wherever the block boundaries fall.
export function plucks(hz, rate = 48000) {
  const out = new Float64Array(Math.round(LENGTH_S * rate));
  for (const onset of ONSETS) {
    const first = Math.round(onset * rate);
    for (let n = 0; n < out.length; n++) {
      const t = n / rate;
      const envelope = Math.min(1, t / 0.003) * Math.exp(-t / 0.35);
      if (envelope < 1e-4 && t > 0.003) break;
      const i = (first + n) % out.length;
      const phase = 2 * Math.PI * hz * (i / rate);
      out[i] += 0.3 * envelope * (Math.sin(phase) + 0.3 * Math.sin(2 * phase));
    }
  }
  return out;
}

// Writes `samples` (-1..1) as a 16-bit mono PCM WAV file.
export function writeWav(path, samples, rate = 48000) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((s, i) => data.writeInt16LE(Math.max(-32768, Math.min(32767, Math.round(s * 32767))), i * 2));
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);      // fmt chunk size
  header.writeUInt16LE(1, 20);       // PCM
  header.writeUInt16LE(1, 22);       // mono
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28); // bytes per second
  header.writeUInt16LE(2, 32);       // bytes per frame
  header.writeUInt16LE(16, 34);      // bits per sample
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  writeFileSync(path, Buffer.concat([header, data]));
}
