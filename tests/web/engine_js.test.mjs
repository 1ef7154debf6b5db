// engine.js as the page sees it: the start settings and models from the core, what configure
// takes, what push returns, the target box, the advice and tension of the latest block, the plucks
// and their series, and how
// drawPlot paints the core's plot calls on a canvas.
//
//   QUORVEL_WEB_CORE=build-web/core node --test tests/web/engine_js.test.mjs
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

const coreDir = process.env.QUORVEL_WEB_CORE;
if (!coreDir) throw new Error('set QUORVEL_WEB_CORE');
const { createEngine } = await import(pathToFileURL(resolve(coreDir, 'engine.js')).href);

// A CanvasRenderingContext2D that keeps the strokes and fills it is asked for.
function recordingContext() {
  const ctx = {
    strokes: [], fills: [], path: [], saved: 0,
    save() { this.saved++; }, restore() { this.saved--; }, setTransform() {},
    beginPath() { this.path = []; },
    moveTo(x, y) { this.path.push(['M', x, y]); },
    lineTo(x, y) { this.path.push(['L', x, y]); },
    stroke() {
      this.strokes.push({ color: this.strokeStyle, width: this.lineWidth, path: this.path });
    },
    fillRect(x, y, w, h) { this.fills.push({ color: this.fillStyle, rect: [x, y, w, h] }); },
  };
  return ctx;
}

function tone(hz, rate, n, amplitude) {
  const raw = (i) => Math.round(amplitude * 32767 * Math.sin(2 * Math.PI * hz * i / rate));
  return Float32Array.from({ length: n }, (_, i) => raw(i) / 32768);
}

test('start settings and models come from the core, read-only', async () => {
  const engine = await createEngine();
  const s = engine.startSettings;
  assert.ok(s.rates.includes(s.rate) && s.lengths.includes(s.bins));
  assert.ok(s.model >= 0 && s.model < engine.models.length);
  const lv = engine.models.find((m) => m.name === '800 2V');
  assert.deepEqual(lv, { name: '800 2V', targetH: 145, targetV: 160 });
  assert.throws(() => s.rates.push(1));  // modules are strict: a frozen array throws
  assert.throws(() => { engine.models[0].targetH = 1; });
});

test('configure takes the listed rates and lengths and nothing else', async () => {
  const engine = await createEngine();
  const cases = [
    [48000, 64, true], [5512, 16384, true], [5512.5, 8192, false], ['5512', 8192, false],
    [5512, 100, false], [8000, 8192, false], [NaN, 8192, false], [5512, undefined, false],
  ];
  for (const [rate, bins, taken] of cases) {
    assert.equal(engine.configure(rate, bins), taken, `${rate} ${bins}`);
  }
});

test('push returns the blocks it finished, numbered, with the core\'s fields', async () => {
  const engine = await createEngine();
  assert.ok(engine.configure(5512, 1024));
  assert.deepEqual(engine.push(new Float32Array(0)), []);
  const samples = tone(124.5, 5512, 2500, 0.7);
  const results = [
    ...engine.push(samples.subarray(0, 1000)),
    ...engine.push(Array.from(samples.subarray(1000))),  // a plain array too
  ];
  assert.equal(results.length, 2);
  assert.deepEqual(results.map((r) => [r.index, r.startSample]), [[0, 0], [1, 1024]]);
  for (const r of results) {
    assert.equal(r.readingHz, Number(r.readout));
    assert.equal(typeof r.estimateHz, 'number');
    assert.ok(Math.abs(r.estimateHz - 124.5) < 0.5, `${r.estimateHz}`);
    assert.equal(r.ownPeak, true);
    assert.equal(r.overload, true);
    assert.equal(r.traceColor, 0x0000ff);
  }
  engine.reset();
  assert.deepEqual(engine.push(new Float32Array(1023)), []);
  const after = engine.push(new Float32Array(1));
  assert.deepEqual(after.map((r) => [r.index, r.startSample]), [[2, 2500]]);
});

// 600 x 300 CSS pixels at a device pixel ratio of 2: 1200 x 600 pixels for the 1200 x 1200 plot
// units from -100, lines two pixels wide on pixel edges.
test('drawPlot paints the empty grid with the red target line before any block', async () => {
  const engine = await createEngine();
  engine.setTargetText('160');
  const ctx = recordingContext();
  engine.drawPlot(ctx, 600, 300, 2);
  assert.equal(ctx.saved, 0);
  assert.deepEqual(ctx.fills, [{ color: 'rgb(0,0,0)', rect: [0, 0, 1200, 600] }]);
  const grid = ctx.strokes.filter((s) => s.color === 'rgb(70,70,70)');
  assert.equal(grid.length, 1);
  assert.equal(grid[0].path.length, 2 * 22);
  assert.deepEqual(grid[0].path.slice(0, 2), [['M', 100, 50], ['L', 100, 550]]);  // x = 0 (50 Hz)
  const red = ctx.strokes.filter((s) => s.color === 'rgb(255,0,0)');
  // (160 - 50) * 6.6667 = 733.337 units, + 100 = 833.337 px; y from -20 to 1020 units
  assert.deepEqual(red, [
    { color: 'rgb(255,0,0)', width: 2, path: [['M', 833, 40], ['L', 833, 560]] },
  ]);
});

test('drawPlot paints a block\'s trace in its colour, the yellow marker last', async () => {
  const engine = await createEngine();
  assert.ok(engine.configure(5512, 8192));
  engine.setTargetText('110');
  const [result] = engine.push(tone(124.5, 5512, 8192, 0.3));
  assert.equal(result.readout, '124');
  const ctx = recordingContext();
  engine.drawPlot(ctx, 1200, 1200, 1);
  const green = ctx.strokes.find((s) => s.color === 'rgb(16,255,16)');
  assert.ok(green && green.path.length > 2 * 200, 'a segment per bin from 50 to 200 Hz');
  assert.equal(green.width, 1);
  const marker = ctx.strokes.at(-1);
  assert.equal(marker.color, 'rgb(255,255,0)');
  const x = marker.path[0][1];
  assert.equal(x % 1, 0.5, 'on a pixel centre');
  assert.ok(Math.abs((x - 100) / 6.6667 + 50 - 124.5) < 0.7, `marker at ${x}`);
});

test('the target box: the core\'s number of a text, its band and its length', async () => {
  const engine = await createEngine();
  assert.deepEqual(engine.targetBox, { maxLength: 3, bandLowHz: 50, bandHighHz: 200 });
  const cases = [
    ['124', 124, true], ['50', 50, true], ['200', 200, true], ['1e2', 100, true],
    ['49', 49, false], ['201', 201, false], ['abc', 0, false], ['', 0, false], ['12x', 12, false],
  ];
  for (const [text, hz, inBand] of cases) {
    assert.equal(engine.targetInBand(text), inBand, text);
    assert.deepEqual(engine.setTargetText(text), { hz, inBand }, text);
  }
  // Junk reads as 0: the next frame draws the line far left of the picture, so no red shows.
  engine.setTargetText('abc');
  const ctx = recordingContext();
  engine.drawPlot(ctx, 600, 300, 1);
  const red = ctx.strokes.find((s) => s.color === 'rgb(255,0,0)');
  assert.ok(red.path.every(([, x]) => x < 0), JSON.stringify(red.path));
});

test('advice and tension of the latest block against the current target', async () => {
  const engine = await createEngine();
  assert.ok(engine.configure(5512, 8192));
  engine.setTargetText('110');
  assert.equal(engine.advice(), null, 'before any block');
  assert.equal(engine.latestTension(200, 75), null);

  const [r] = engine.push(tone(124.3, 5512, 8192, 0.3));
  assert.ok(r.estimateHz > 0);
  const tenth = r.estimateHz.toFixed(1);
  assert.equal(engine.advice(),
    `${tenth} Hz, target 110: ${(Number(tenth) - 110).toFixed(1)} Hz above, slacken the belt`);
  engine.setTargetText('130');  // the same block, judged again
  assert.equal(engine.advice(),
    `${tenth} Hz, target 130: ${(130 - Number(tenth)).toFixed(1)} Hz below, tighten the belt`);
  for (const outside of ['201', 'abc']) {
    engine.setTargetText(outside);
    assert.equal(engine.advice(), null, outside);
  }

  const t = engine.latestTension(200, 75);
  assert.equal(t.fromEstimate, true);
  assert.equal(t.newtons, engine.tension(200, 75, r.estimateHz));
  assert.equal(engine.latestTension(engine.figures.span.max * 2, 75), null);
  assert.ok(Math.abs(engine.tension(200, 75, 110) - 145.2) < 1e-9);
  assert.ok(Math.abs(engine.frequency(200, 75, 145.2) - 110) < 1e-9);
  assert.ok(Number.isNaN(engine.frequency(200, 75, engine.figures.tension.max * 2)));
});

test('a tension gives a whole-hertz target text and says whether it lies in the band', async () => {
  const engine = await createEngine();
  const near = (a, b) => Math.abs(a - b) < 1e-9;
  const t110 = engine.tensionTarget(200, 75, 145.2);
  assert.ok(near(t110.hz, 110));
  assert.deepEqual({ ...t110, hz: 0 }, { hz: 0, text: '110', inBand: true });
  const high = engine.tensionTarget(200, 75, 1000);  // 288.68 Hz
  assert.deepEqual({ text: high.text, inBand: high.inBand }, { text: '289', inBand: false });
  const { span, mass, tension } = engine.figures;
  assert.equal(engine.tensionTarget(200, 75, tension.max * 2), null);
  assert.equal(engine.tensionTarget(200, mass.min / 2, 145.2), null);
  assert.equal(engine.tensionTarget('x', 75, 145.2), null);
});

test('the belt figures come from the core with quorvel-measure\'s words for their ranges', async () => {
  const engine = await createEngine();
  assert.deepEqual(engine.figures, {
    span: { min: 1, max: 10000, range: 'a span in millimetres from 1 to 10000' },
    mass: { min: 0.1, max: 10000, range: 'a mass in grams per metre from 0.1 to 10000' },
    tension: { min: 0.1, max: 100000, range: 'a tension in newtons from 0.1 to 100000' },
    plucks: { min: 1, max: 10, range: 'a number of plucks from 1 to 10' },
    tolerance: { min: 0.1, max: 20, range: 'a tolerance in hertz from 0.1 to 20' },
  });
  assert.deepEqual(engine.units, ['N', 'lbf', 'kgf']);
  assert.ok(Math.abs(engine.inUnit(9.80665, engine.units.indexOf('kgf')) - 1) < 1e-12);
});

test('a pluck and the series reach the page by name; settings outside their ranges are refused', async () => {
  const engine = await createEngine();
  assert.ok(engine.configure(5512, 8192));
  assert.equal(engine.startSettings.plucks, 3);
  assert.equal(engine.startSettings.toleranceHz, 2);
  const empty = engine.series();
  assert.deepEqual({ ...empty, estimatesHz: [...empty.estimatesHz] }, {
    count: 0, wanted: 3, meanHz: 0, spreadHz: 0, steady: false, hintCount: 0, hintHz: 0,
    estimatesHz: [], word: 'pluck again', band: null, advice: null, hint: null,
  });

  // A tone that starts after a second of silence: one pluck, measured once its window is full.
  const sound = new Float32Array(5512 * 4);
  sound.set(tone(124, 5512, 5512 * 3, 0.3), 5512);
  engine.push(sound);
  const plucks = engine.plucks();
  assert.equal(plucks.length, 1);
  const [p] = plucks;
  assert.deepEqual(Object.keys(p).sort(), ['clear', 'cutShort', 'estimateHz', 'hintHz', 'inSeries',
    'levelDb', 'number', 'overload', 'readingHz', 'readout', 'timeS']);
  assert.equal(p.number, 1);
  assert.ok(Math.abs(p.timeS - 1) < 0.05, `${p.timeS}`);
  assert.ok(Math.abs(p.estimateHz - 124) < 0.1, `${p.estimateHz}`);
  assert.equal(p.readout, String(p.readingHz));
  assert.equal(p.inSeries, true);
  assert.equal(p.cutShort, false);
  assert.equal(p.hintHz, 0);

  const s = engine.series();
  assert.deepEqual([...s.estimatesHz], [p.estimateHz]);
  assert.equal(s.count, 1);
  assert.equal(s.word, 'pluck again');
  assert.equal(s.band, 'high');
  assert.ok(s.advice.startsWith(`${p.estimateHz.toFixed(1)} Hz, target 110 ± 2: `), s.advice);
  assert.equal(s.hint, null);
  assert.ok(Math.abs(engine.seriesTension(200, 75) - engine.tension(200, 75, p.estimateHz)) < 1e-9);

  const refused = [
    ['setSeriesPlucks', 0], ['setSeriesPlucks', 11], ['setSeriesPlucks', 2.5], ['setSeriesPlucks', '3'],
    ['setSeriesPlucks', NaN], ['setTolerance', 0.05], ['setTolerance', 21], ['setTolerance', '2'],
    ['setTolerance', Infinity],
  ];
  for (const [set, value] of refused) assert.equal(engine[set](value), false, `${set}(${value})`);
  assert.equal(engine.series().wanted, 3);
  assert.ok(engine.setSeriesPlucks(1));
  assert.ok(engine.setTolerance(20));
  const one = engine.series();
  assert.equal(one.word, 'steady');
  assert.equal(one.band, 'in band');

  assert.deepEqual(engine.reset(), [], 'no pluck waiting at Stop');
  engine.newSeries();
  assert.equal(engine.series().count, 0);
  assert.equal(engine.series().band, null);
});

test('every field of the protocol reaches a result by its name', async () => {
  const engine = await createEngine();
  assert.deepEqual(engine.callKinds, { backColor: 0, scale: 1, clear: 2, line: 3 });
  engine.setInputRate(48000);
  const results = engine.push(new Float32Array(48000 * 2));  // silence: one block at 5512 Hz
  assert.equal(results.length, 1);
  assert.deepEqual(Object.keys(results[0]).sort(), ['estimateHz', 'index', 'levelDb', 'overload',
    'ownPeak', 'readingHz', 'readout', 'startSample', 'traceColor']);
  assert.equal(results[0].ownPeak, false);
  assert.equal(results[0].overload, false);
  assert.equal(results[0].index, 0);
});
