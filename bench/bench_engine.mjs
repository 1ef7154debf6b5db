// One block through engine.js as the page runs it: push N samples and paint the frame with
// drawPlot on a context that draws nothing (the browser's own painting is not ours to time). The
// block sizes are bench_block's; compare with build/bench/bench_web_block (the engine natively)
// and the same program as WebAssembly.
//
//   node bench/bench_engine.mjs build-web/core [SECONDS]
import { resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { pathToFileURL } from 'node:url';

const [coreDir = 'build-web/core', secondsText = '2'] = process.argv.slice(2);
const seconds = Number(secondsText);
const { createEngine } = await import(pathToFileURL(resolve(coreDir, 'engine.js')).href);

const nothing = () => {};
const ctx = {
  save: nothing, restore: nothing, setTransform: nothing, beginPath: nothing,
  moveTo: nothing, lineTo: nothing, stroke: nothing, fillRect: nothing,
};

const engine = await createEngine();
for (const [rate, bins] of [[48000, 64], [5512, 16384], [48000, 16384]]) {
  // A 110 Hz tone at 12000 of full scale, as bench_block's.
  const block = Float32Array.from({ length: bins },
    (_, i) => Math.round(12000 * Math.sin(2 * Math.PI * 110 * i / rate)) / 32768);
  engine.configure(rate, bins);
  engine.setTargetText('110');
  const perRound = Math.max(1, 16384 / bins);
  const rounds = [];
  const end = performance.now() + seconds * 1000;
  engine.push(block);
  while (performance.now() < end || rounds.length < 5) {
    const t0 = performance.now();
    for (let i = 0; i < perRound; ++i) {
      engine.push(block);
      engine.drawPlot(ctx, 600, 600, 1);
    }
    rounds.push((performance.now() - t0) * 1000 / perRound);
  }
  rounds.sort((a, b) => a - b);
  const name = `block ${rate} Hz, N = ${bins}`.padEnd(32);
  const us = (v) => v.toFixed(1).padStart(9);
  console.log(`${name} min ${us(rounds[0])} us   median ${us(rounds[rounds.length >> 1])} us` +
              `   (${rounds.length} rounds)`);
}
