// The real page in headless chromium, its microphone a fake device playing our own WAV files.
// Readings are compared with quorvel-measure on the same file (the window's reading of it), never
// with a number written here.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  DESKTOP, PHONE, gridScale, message, nextBlocks, openPage, opened, out, pickOption, plotPixels,
  recordOpenedMicrophone, session, state, strongestColumn, text,
} from './browser.mjs';
import { checkSameAsMeasure, measure, measureBin } from './measure.mjs';
import { soundsBin, writePagePlucks, writeSound } from './sounds.mjs';

const shots = path.join(out, 'screenshots');
const GRID = [0x46, 0x46, 0x46];   // the window's grid grey at its start brightness
const RED = [0xff, 0, 0];          // the target line
const YELLOW = [0xff, 0xff, 0];    // the peak marker

let work;
before(() => {
  assert.ok(existsSync(measureBin), `quorvel-measure is needed at ${measureBin} (scripts/build build)`);
  assert.ok(existsSync(soundsBin), `test_sounds is needed at ${soundsBin} (scripts/build build)`);
  work = mkdtempSync(path.join(os.tmpdir(), 'quorvel-web-'));
  mkdirSync(shots, { recursive: true });
});
after(() => rmSync(work, { recursive: true, force: true }));

// The fake microphone's sound: plucks at `hz`, written by the C++ tests' maker of test sounds.
function pluckFile(hz) {
  const file = path.join(work, `plucks-${hz}.wav`);
  if (!existsSync(file)) writePagePlucks(hz, file);
  return file;
}

// The readings quorvel-measure gives the file's blocks that have a peak of their own.
function measuredReadings(wav, rate, bins) {
  const report = measure(wav, rate, bins);
  return new Set(report.blocks.filter((b) => b.own_peak).map((b) => String(b.reading_hz)));
}

// The page's blocks since the engine's input was last fresh are quorvel-measure's blocks of the
// very same sound, bit for bit: the samples the browser handed the engine (at whatever rate it ran
// the microphone), written as a float WAV at that rate, resampled and read by quorvel-measure at
// the page's settings. Also each block with a peak of its own lies within a hertz of a reading
// quorvel-measure gives the file the fake microphone plays (the pluck, not something else).
async function checkBlocks(tab, wav, rate, bins, options) {
  const sound = await tab.evaluate(() => window.quorvelStats.keptSound());
  const blocks = checkSameAsMeasure(sound, rate, bins, options);
  if (wav) {
    const fileReadings = [...measuredReadings(wav, rate, bins)].map(Number);
    for (const b of blocks.filter((x) => x.ownPeak)) {
      assert.ok(fileReadings.some((r) => Math.abs(r - Number(b.readout)) <= 1),
        `block ${b.index} read ${b.readout}; quorvel-measure of the file: ${fileReadings}`);
    }
  }
  return blocks;
}

// Records what the page opens, so a test can see that Stop really lets go of it.
const watchMicrophone = (page) => page.evaluateOnNewDocument(recordOpenedMicrophone);

// Every request after this call, seen by the page or by the server.
function watchRequests(page, server) {
  const seen = [];
  const fromServer = server.requests.length;
  page.on('request', (r) => seen.push(r.url()));
  return () => [...seen, ...server.requests.slice(fromServer)];
}

async function offlineCopyReady(page) {
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
}

// Engines that record at one rate only: an AudioContext that throws for any rate asked but 48000,
// and one that drops the rate asked. The page asks none, so both must read as any other.
const ONLY_48000 = () => {
  const Context = window.AudioContext;
  window.AudioContext = class extends Context {
    constructor(options = {}) {
      if (options.sampleRate !== undefined && options.sampleRate !== 48000) {
        throw new DOMException(`${options.sampleRate} Hz is not supported`, 'NotSupportedError');
      }
      super({ ...options, sampleRate: 48000 });
    }
  };
};
const IGNORES_RATE = () => {
  const Context = window.AudioContext;
  window.AudioContext = class extends Context {
    constructor({ sampleRate, ...options } = {}) {
      super(options);
    }
  };
};

describe('plucks read as quorvel-measure reads the same file', () => {
  const cases = [
    { name: '146 Hz with an AudioContext that refuses every rate but 48000', hz: 146, context: ONLY_48000, reads: ['145', '146'] },
    { name: '146 Hz with an AudioContext that ignores the rate asked', hz: 146, context: IGNORES_RATE, reads: ['145', '146'] },
    { name: '110 Hz at the start settings', hz: 110 },
    { name: '124 Hz at the start settings, on a phone and on a desktop', hz: 124, screenshots: true },
    { name: '160 Hz at the start settings', hz: 160 },
    { name: '124 Hz after picking 11025 Hz and 4096 samples while recording', hz: 124, rate: 11025, bins: 4096 },
  ];
  for (const c of cases) {
    it(c.name, async (t) => {
      const wav = pluckFile(c.hz);
      const { browser, server } = await session(t, { wav });

      const tab = await openPage(browser, server.url, {
        prepare: async (p) => {
          if (c.context) await p.evaluateOnNewDocument(c.context);
          await watchMicrophone(p);
        },
      });
      assert.equal(await state(tab), 'ready');
      await offlineCopyReady(tab);
      const requestsSince = watchRequests(tab, server);

      await tab.evaluate(() => window.quorvelStats.keepSamples());
      await tab.click('#switch');
      assert.equal(await text(tab, 'switch'), 'Stop');
      let rate = Number(await tab.$eval('#rate', (s) => s.value));
      let bins = Number(await tab.$eval('#bins', (s) => s.value));
      if (c.rate) {
        await nextBlocks(tab, 1);
        await tab.click('#settings summary');
        await tab.select('#rate', String(c.rate));
        await tab.select('#bins', String(c.bins));
        await tab.waitForFunction(() => document.body.dataset.state === 'running');
        rate = c.rate;
        bins = c.bins;
      }
      const blocks = await nextBlocks(tab, 3);
      const own = blocks.filter((b) => b.ownPeak);
      assert.ok(own.length >= 2, `blocks with a peak of their own: ${JSON.stringify(blocks)}`);
      if (c.reads) for (const b of own) assert.ok(c.reads.includes(b.readout), `read ${b.readout}`);
      // Not one sample lost once the first block had begun; a new rate or length makes the input
      // fresh on purpose.
      const same = await checkBlocks(tab, wav, rate, bins, { wholeRecording: !c.rate });
      assert.ok(same.length >= 3, `${same.length} blocks compared`);
      // The large digits hold the latest pluck of the series (the live reading before one), the
      // live line the latest block.
      await checkDigits(tab);
      const shown = (await tab.evaluate(() => window.quorvelStats.blocks.at(-1))).readout;
      assert.equal(await text(tab, 'live'), `Live ${shown} Hz`);

      // The plot says what the live line says: the yellow marker stands at its frequency.
      const pixels = await plotPixels(tab);
      const hzAt = gridScale(pixels, GRID);
      const marker = strongestColumn(pixels, YELLOW);
      assert.ok(marker >= 0, 'no yellow marker in the plot');
      assert.ok(Math.abs(hzAt(marker) - Number(shown)) <= 1, `marker at ${hzAt(marker).toFixed(2)} Hz, reading ${shown}`);

      if (c.screenshots) await tab.screenshot({ path: path.join(shots, 'phone-360x640.png') });

      // Stop lets go of the microphone: every track ended, every context closed.
      await tab.click('#switch');
      await tab.waitForFunction(() => window.__opened.contexts.every((c) => c.state === 'closed'));
      const after = await opened(tab);
      assert.ok(after.tracks.length >= 1 && after.tracks.every((s) => s === 'ended'), JSON.stringify(after));
      // One context for the whole recording, at the browser's own rate, whatever the reading rate.
      assert.equal(after.contexts.length, 1);
      assert.equal(after.contexts[0].rate, await tab.evaluate(() => window.quorvelStats.inputRate));
      assert.equal(await text(tab, 'switch'), 'Start');
      // The reading stays after Stop: the last pluck's (Stop measures one still waiting for its
      // window) or block's, and no block comes after it (a block may have come between the checks
      // above and the click).
      const stoppedWith = await checkDigits(tab);
      const count = await tab.evaluate(() => window.quorvelStats.blocks.length);
      await new Promise((r) => setTimeout(r, (bins / rate) * 1000 + 500));
      assert.equal(await tab.evaluate(() => window.quorvelStats.blocks.length), count, 'a block after Stop');
      assert.equal(await text(tab, 'reading'), stoppedWith, 'the reading stays after Stop');

      // Nothing left the device after the page had loaded.
      assert.deepEqual(requestsSince(), []);
      assert.deepEqual(tab.pageErrors, []);

      // The advice line is the engine's: on the series' mean against the band once a pluck is in
      // the series, else on the last block shown (its estimate when it has one, else its
      // whole-hertz reading). A new target judges them again.
      const series = await tab.evaluate(() => window.quorvelStats.series);
      const last = await tab.evaluate(() => window.quorvelStats.blocks.at(-1));
      const head = (target) => (series?.count > 0
        ? `${series.meanHz.toFixed(1)} Hz, target ${target} ± 2: `
        : `${last.estimateHz > 0 ? last.estimateHz.toFixed(1) : last.readout} Hz, target ${target}: `);
      const advice = await text(tab, 'advice');
      assert.ok(advice.startsWith(head(await targetValue(tab))), `${advice} ${JSON.stringify(series)}`);
      await typeInto(tab, 'target', '199');
      const again = await text(tab, 'advice');
      assert.ok(again.startsWith(head(199)) && again.endsWith('tighten the belt'), again);

      if (c.screenshots) {
        // The same page on a desktop: the plot on the left, the controls in a column.
        const desk = await openPage(browser, server.url, { viewport: DESKTOP });
        await desk.click('#switch');
        await nextBlocks(desk, 1);
        await desk.screenshot({ path: path.join(shots, 'desktop-1280x800.png') });
        await desk.click('#switch');
      }
    });
  }
});

// The large digits: the latest pluck of the series when there is one (held), else the latest
// block's reading. Returns them.
async function checkDigits(page) {
  const { pluck, block } = await page.evaluate(() => ({
    pluck: window.quorvelStats.plucks.filter((p) => p.inSeries).at(-1) ?? null,
    block: window.quorvelStats.blocks.at(-1) ?? null,
  }));
  const shown = await text(page, 'reading');
  assert.equal(shown, pluck ? pluck.readout : block.readout, `held ${JSON.stringify(pluck)}`);
  assert.equal(await page.$eval('#reading', (r) => r.dataset.held), String(Boolean(pluck)));
  return shown;
}

// The target box's value, and typing into a field as a user does: select what is there, delete
// it (an empty field is a text too), type the new text; `leave` then leaves the field (Tab).
const targetValue = (page) => page.$eval('#target', (i) => i.value);
async function typeInto(page, id, typed, { leave = false } = {}) {
  await page.$eval(`#${id}`, (i) => { i.focus(); i.select(); });
  await page.keyboard.press('Backspace');
  if (typed) await page.keyboard.type(typed);
  if (leave) await page.keyboard.press('Tab');
}

// Where the red target line stands in the plot, in Hz; null when it lies outside the picture.
async function redLineHz(page) {
  const pixels = await plotPixels(page);
  const column = strongestColumn(pixels, RED);
  return column < 0 ? null : gridScale(pixels, GRID)(column);
}

describe('the target', () => {
  it('takes typed text as the window does: in-band targets redraw, others wait for a redraw', async (t) => {
    const { browser, server } = await session(t);
    const page = await openPage(browser, server.url);
    assert.equal(await state(page), 'ready');
    assert.equal(await targetValue(page), '110');
    assert.ok(Math.abs(await redLineHz(page) - 110) <= 0.5);

    // The red line: at the typed target when it lies in 50..200 Hz, else where it was.
    const cases = [
      { typed: '124', value: '124', line: 124 },
      { typed: '1344', value: '134', line: 134 },  // three characters at most
      { typed: '97x', value: '97x', line: 97 },    // the leading number counts
      { typed: '201', value: '201', line: 97, hint: true },
      { typed: 'abc', value: 'abc', line: 97, hint: true },
      { typed: '', value: '', line: 97, hint: true },
    ];
    for (const c of cases) {
      await typeInto(page, 'target', c.typed);
      assert.equal(await targetValue(page), c.value, c.typed);
      const line = await redLineHz(page);
      assert.ok(line !== null && Math.abs(line - c.line) <= 0.5, `${c.typed}: red line at ${line}`);
      const hint = await page.$eval('#advice', (a) => a.dataset.kind === 'hint');
      assert.equal(hint, Boolean(c.hint), c.typed);
      assert.equal(await page.$eval('#target', (i) => i.getAttribute('aria-invalid')), String(Boolean(c.hint)));
      if (c.typed === 'abc') await page.screenshot({ path: path.join(shots, 'phone-target-junk-360x640.png') });
    }
    // The next redraw (here a new size) draws the empty box's target, 0 Hz: off the picture.
    const height = await page.$eval('#plot', (c) => c.height);
    await page.setViewport({ ...PHONE, height: PHONE.height + 40 });
    await page.waitForFunction((h) => document.getElementById('plot').height !== h, {}, height);
    assert.equal(await redLineHz(page), null);
  });

  it('"800 2V" and "V" write 160 over a typed target, with the red line at 160 Hz', async (t) => {
    const { browser, server } = await session(t);
    const page = await openPage(browser, server.url);
    assert.equal(await state(page), 'ready');
    await typeInto(page, 'target', '99');

    await pickOption(page, 'model', '800 2V');
    assert.equal(await targetValue(page), '145');
    await page.click('label:has(#position-v)');
    assert.equal(await targetValue(page), '160');
    assert.ok(Math.abs(await redLineHz(page) - 160) <= 0.5);

    await typeInto(page, 'target', '99');
    await page.click('label:has(#position-h)');
    const h = await targetValue(page);
    assert.equal(h, '145');
    assert.ok(Math.abs(await redLineHz(page) - 145) <= 0.5);
  });
});

describe('touch targets', () => {
  it('every control is at least 44 CSS px each way on a 360 x 640 phone', async (t) => {
    const { browser, server } = await session(t);
    const page = await openPage(browser, server.url);
    assert.equal(await state(page), 'ready');
    await page.click('#settings summary');
    await page.click('#history summary');
    // Every control but those the page hides on purpose (Share without the Web Share API).
    const controls = await page.evaluate(() =>
      [...document.querySelectorAll('button, select, input, summary, textarea, a[href]')]
        .filter((e) => !e.closest('[hidden]')).map((e) => {
        const r = e.getBoundingClientRect();
        return { id: e.id || e.tagName.toLowerCase(), width: r.width, height: r.height, shown: r.width > 0 };
      }));
    const names = controls.map((c) => c.id);
    for (const id of ['model', 'position-h', 'position-v', 'target', 'switch', 'summary', 'rate',
      'bins', 'span', 'mass', 'tension-target', 'plucks', 'tolerance', 'unit', 'export', 'clear']) {
      assert.ok(names.includes(id), `${id} not found among ${names}`);
    }
    const small = controls.filter((c) => !c.shown || c.width < 44 || c.height < 44);
    assert.deepEqual(small, [], 'controls under 44 x 44 CSS px');
    await page.screenshot({ path: path.join(shots, 'phone-settings-360x640.png'), fullPage: true });
  });
});

describe('belt tension in the settings', () => {
  it('shows the latest block\'s tension and sets the target from a tension', async (t) => {
    const wav = pluckFile(124);
    const { browser, server } = await session(t, { wav });
    const page = await openPage(browser, server.url);
    assert.equal(await state(page), 'ready');
    await page.click('#settings summary');
    await typeInto(page, 'span', '200', { leave: true });
    assert.equal(await page.$eval('#tension', (p) => p.hidden), true, 'no tension without a mass');
    await typeInto(page, 'mass', '75', { leave: true });
    assert.equal(await page.$eval('#tension', (p) => p.hidden), true, 'no tension before a block');

    await page.click('#switch');
    await nextBlocks(page, 2);
    await page.click('#switch');
    // The tension of the last block shown, worked out here from its frequency: T = 4 m L^2 f^2
    // with m = 0.075 kg/m and L = 0.2 m, so T = 0.012 f^2 newtons.
    const last = await page.evaluate(() => window.quorvelStats.blocks.at(-1));
    const shown = await text(page, 'tension');
    const fromEstimate = last.estimateHz > 0;
    const hz = fromEstimate ? last.estimateHz : last.readingHz;
    const newtons = 4 * 0.075 * 0.2 ** 2 * hz ** 2;
    const expected = `Tension ${newtons.toFixed(1)} N, from the ${fromEstimate ? 'estimate' : 'reading'}`;
    assert.equal(shown, expected);

    const note = () => text(page, 'tension-note');
    // 200 N on 200 mm of 75 g/m rings at 129.10 Hz: the target box takes it in whole hertz.
    await typeInto(page, 'tension-target', '200', { leave: true });
    assert.equal(await targetValue(page), '129');
    assert.ok(Math.abs(await redLineHz(page) - 129) <= 0.5);
    assert.match(await note(), /129\.10 Hz/);
    const advice = await text(page, 'advice');
    assert.match(advice, /, target 129( ± 2)?: /);
    await page.screenshot({ path: path.join(shots, 'phone-tension-360x640.png'), fullPage: true });

    // Out of the band or the ranges: a message, and the target stays.
    const refused = [
      ['tension-target', '1000', /288\.7 Hz, outside the plotted 50 to 200 Hz/],
      ['span', '0.5', /Give a span in millimetres from 1 to 10000\./],
      ['span', '', /Give the span and the mass/],
      ['tension-target', '0.01', /Give a tension in newtons from 0\.1 to 100000\./],
    ];
    for (const [id, typed, says] of refused) {
      await typeInto(page, id, typed, { leave: true });
      assert.match(await note(), says, `${id} ${typed}`);
      assert.equal(await targetValue(page), '129', `${id} ${typed}`);
    }
    assert.equal(await page.$eval('#tension', (p) => p.hidden), true, 'no tension without a span');

    // A pick of a model writes its target and empties the target tension.
    await pickOption(page, 'model', '800 2V');
    assert.equal(await targetValue(page), '145');
    assert.equal(await page.$eval('#tension-target', (i) => i.value), '');
    assert.deepEqual(page.pageErrors, []);
  });
});

// The fake microphone's other sounds (sounds.mjs).
function soundFile(kind, hz) {
  const file = path.join(work, `${kind}-${hz}.wav`);
  if (!existsSync(file)) writeSound(kind, hz, file);
  return file;
}

// Waits for the next pluck of the series; returns it.
async function nextPluck(page, timeout = 30000) {
  const before = await page.evaluate(() => window.quorvelStats.plucks.filter((p) => p.inSeries).length);
  await page.waitForFunction((n) => window.quorvelStats.plucks.filter((p) => p.inSeries).length > n,
    { timeout, polling: 100 }, before);
  return page.evaluate(() => window.quorvelStats.plucks.filter((p) => p.inSeries).at(-1));
}

// Waits for a block in the kept sound: quorvel-measure reads nothing shorter than a block, and a
// pluck can be announced while the sound kept since the input was last fresh is still a little
// shorter than one.
async function keptBlock(page, timeout = 30000) {
  await page.waitForFunction(() => window.quorvelStats.kept.blocks.length > 0,
    { timeout, polling: 100 });
}

// The history as the page lists it, newest first.
const historyItems = (page) => page.$$eval('#history-list li', (items) => items.map((li) => li.textContent));

// Clicks Export CSV and returns the downloaded file's rows, split at the commas (no field of ours
// holds one).
async function exportedCsv(page) {
  const dir = mkdtempSync(path.join(work, 'download-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  await page.click('#export');
  const deadline = Date.now() + 10000;
  let name;
  while (!(name = readdirSync(dir).find((f) => f.endsWith('.csv'))) && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.ok(name, `no CSV downloaded: ${readdirSync(dir)}`);
  assert.match(name, /^quorvel-history-\d{4}-\d\d-\d\d\.csv$/);
  return readFileSync(path.join(dir, name), 'utf8').trimEnd().split('\r\n').map((line) => line.split(','));
}

describe('plucks', () => {
  it('holds a pluck\'s reading through 10 s of noise; its CSV and history outlive a reload', async (t) => {
    const wav = soundFile('pluck-then-noise', 124);
    const { browser, server } = await session(t, { wav });
    const page = await openPage(browser, server.url);
    assert.equal(await state(page), 'ready');
    await page.click('#history summary');
    assert.deepEqual(await historyItems(page), []);
    await page.evaluate(() => window.quorvelStats.keepSamples());
    await page.click('#switch');
    const pluck = await nextPluck(page);
    assert.ok(Math.abs(pluck.estimateHz - 124) <= 0.5, JSON.stringify(pluck));
    // The engine's pluck is quorvel-measure's of the samples the browser handed it.
    await keptBlock(page);
    await checkBlocks(page, null, 5512, 8192);
    await page.screenshot({ path: path.join(shots, 'phone-pluck-360x640.png'), fullPage: true });

    // Through 10 s of noise the digits hold the pluck while the live line follows the blocks.
    const live = [];
    while ((await page.evaluate(() => performance.now())) - pluck.shownAt < 10000) {
      const [block] = await nextBlocks(page, 1);
      assert.equal(await checkDigits(page), pluck.readout);
      assert.equal(await text(page, 'live'), `Live ${block.readout} Hz`);
      live.push(block.readout);
    }
    assert.ok(live.length >= 6, `${live.length} blocks in 10 s`);
    assert.ok(live.some((r) => r !== pluck.readout), `the noise read as the pluck: ${live}`);
    // (The microphone's first sound after the silence before it may count as an onset, but
    // stands clear of nothing and stays out of the series.)
    const heard = await page.evaluate(() => window.quorvelStats.plucks);
    assert.deepEqual(heard.filter((p) => p.number > pluck.number), [], 'a pluck in the noise');
    await page.click('#switch');

    // The series of one pluck of the three wanted, and the history with its CSV.
    const series = await text(page, 'series');
    assert.match(series, new RegExp(`^Plucks ${pluck.estimateHz.toFixed(1)} Hz \\(1 of 3\\): .*pluck again$`));
    const items = await historyItems(page);
    assert.equal(items.length, 1, JSON.stringify(items));
    assert.match(items[0], new RegExp(`target 110, ${pluck.readingHz} Hz \\(${pluck.estimateHz.toFixed(1)}\\)`));
    const model = await page.$eval('#model', (s) => s.selectedOptions[0].text);
    const csv = await exportedCsv(page);
    assert.deepEqual(csv[0], ['time', 'model', 'position', 'target_hz', 'reading_hz', 'estimate_hz', 'tension', 'unit']);
    assert.equal(csv.length, 2, JSON.stringify(csv));
    assert.ok(Date.now() - Date.parse(csv[1][0]) < 60000, csv[1][0]);
    assert.deepEqual(csv[1].slice(1), [model, 'H', '110', String(pluck.readingHz), pluck.estimateHz.toFixed(2), '', '']);

    // The verdict in colour: yellow out of the band, green in it (a target the pluck lies within).
    const verdict = () => page.$eval('#advice', (a) => ({ band: a.dataset.band, colour: getComputedStyle(a).backgroundColor }));
    assert.deepEqual(await verdict(), { band: 'high', colour: 'rgb(255, 226, 122)' });
    await typeInto(page, 'target', '125');
    assert.deepEqual(await verdict(), { band: 'in band', colour: 'rgb(10, 125, 31)' });
    assert.match(await text(page, 'advice'), /, target 125 ± 2: \d\.\d Hz below, in band$/);
    await page.screenshot({ path: path.join(shots, 'phone-in-band-360x640.png') });

    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    assert.deepEqual(await historyItems(page), items, 'the history after a reload');
    assert.equal(await text(page, 'history-note'), '');
    await page.click('#history summary');
    await page.screenshot({ path: path.join(shots, 'phone-history-360x640.png'), fullPage: true });
    await page.click('#clear');
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    assert.deepEqual(await historyItems(page), [], 'the history after Clear and a reload');
    assert.deepEqual(page.pageErrors, []);
  });

  // Private modes and full disks: storage that is not there at all, and storage that refuses to
  // write.
  const refusing = [
    {
      name: 'storage that throws on every use',
      prepare: () => {
        Object.defineProperty(window, 'localStorage', {
          configurable: true,
          get() { throw new DOMException('The operation is insecure.', 'SecurityError'); },
        });
      },
    },
    {
      name: 'storage that is full',
      prepare: () => {
        Storage.prototype.setItem = () => { throw new DOMException('Storage is full', 'QuotaExceededError'); };
      },
    },
  ];
  for (const c of refusing) {
    it(`${c.name} still measures and says the history is not kept`, async (t) => {
      const wav = soundFile('pluck-then-noise', 124);
      const { browser, server } = await session(t, { wav });
      const page = await openPage(browser, server.url, { prepare: (p) => p.evaluateOnNewDocument(c.prepare) });
      assert.equal(await state(page), 'ready');
      await page.click('#switch');
      const pluck = await nextPluck(page);
      assert.equal(await checkDigits(page), pluck.readout);
      await page.click('#switch');
      await page.click('#history summary');
      assert.match(await text(page, 'history-note'), /^The history is not kept/);
      assert.equal((await historyItems(page)).length, 1, 'the pluck is listed for this visit');
      assert.deepEqual(page.pageErrors, []);
    });
  }

  it('gives a hint in words for plucks whose 2nd harmonic rings strongest', async (t) => {
    const wav = soundFile('harmonic-plucks', 65);
    const { browser, server } = await session(t, { wav });
    const page = await openPage(browser, server.url);
    assert.equal(await state(page), 'ready');
    await page.evaluate(() => window.quorvelStats.keepSamples());
    await page.click('#switch');
    const pluck = await nextPluck(page);
    await keptBlock(page);
    await checkBlocks(page, null, 5512, 8192);
    await page.click('#switch');
    // The reading stays the strongest peak, the 2nd harmonic; the hint names the fundamental.
    assert.ok(Math.abs(pluck.estimateHz - 130) <= 0.5, JSON.stringify(pluck));
    assert.ok(Math.abs(pluck.hintHz - 65) <= 0.5, JSON.stringify(pluck));
    const series = await page.evaluate(() => window.quorvelStats.series);
    assert.equal(await page.$eval('#hint', (h) => h.hidden), false);
    assert.equal(await text(page, 'hint'), `Hint: ${series.hint}`);
    assert.match(series.hint, /^by \d+ of the \d+ plucks? the belt may ring at f\/2, 65\.\d Hz, not 130\.\d Hz$/);
    await page.screenshot({ path: path.join(shots, 'phone-hint-360x640.png'), fullPage: true });

    // The series' settings: refused outside the core's ranges with a note beside the box (the
    // series stays as it was), taken within them; the series is judged again at once.
    await page.click('#settings summary');
    const seriesLine = () => text(page, 'series');
    const was = await seriesLine();
    const cases = [
      { id: 'plucks', typed: '11', note: 'Give a number of plucks from 1 to 10.' },
      { id: 'plucks', typed: '2.5', note: 'Give a number of plucks from 1 to 10.' },
      { id: 'tolerance', typed: '0', note: 'Give a tolerance in hertz from 0.1 to 20.' },
      { id: 'plucks', typed: '1', note: '', series: /\(1 of 1\): .*: steady$/ },
      { id: 'tolerance', typed: '20', note: '', advice: /, target 110 ± 20: .*in band$/ },
    ];
    for (const c of cases) {
      await typeInto(page, c.id, c.typed, { leave: true });
      assert.equal(await text(page, 'pluck-note'), c.note, `${c.id} ${c.typed}`);
      assert.equal(await page.$eval(`#${c.id}`, (i) => i.getAttribute('aria-invalid')), String(c.note !== ''));
      if (c.series) assert.match(await seriesLine(), c.series);
      else if (!c.advice) assert.equal(await seriesLine(), was, `${c.id} ${c.typed}`);
      if (c.advice) assert.match(await text(page, 'advice'), c.advice);
    }
    assert.deepEqual(page.pageErrors, []);
  });
});

describe('messages instead of a blank page', () => {
  const cases = [
    {
      name: 'permission denied',
      launch: { grantMicrophone: false },
      start: true,
      kind: 'denied',
    },
    { name: 'no microphone', launch: { microphone: false }, start: true, kind: 'nomic' },
    {
      name: 'an insecure page (plain http, not localhost)',
      launch: { args: ['--host-resolver-rules=MAP quorvel.test 127.0.0.1'] },
      host: 'quorvel.test',
      kind: 'insecure',
    },
    // Chromium keeps WebAssembly whatever V8's flags say, so these take the feature away (or
    // break it) before the page's scripts run.
    {
      name: 'a browser without WebAssembly',
      hide: () => { delete globalThis.WebAssembly; },
      kind: 'nowasm',
    },
    {
      name: 'a browser without AudioWorklet',
      hide: () => { delete window.AudioWorkletNode; },
      kind: 'noworklet',
    },
  ];
  for (const c of cases) {
    it(c.name, async (t) => {
      const { browser, server } = await session(t, c.launch);
      const url = c.host ? server.url.replace('localhost', c.host) : server.url;
      const page = await openPage(browser, url, { prepare: c.hide && ((p) => p.evaluateOnNewDocument(c.hide)) });
      if (c.start) {
        assert.equal(await state(page), 'ready');
        await page.click('#switch');
        await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 10000 });
        assert.equal(await text(page, 'switch'), 'Start');
      } else {
        assert.ok(await page.$eval('#switch', (b) => b.disabled), 'Start stays disabled');
      }
      const shown = await message(page);
      assert.equal(shown?.kind, c.kind, JSON.stringify(shown));
      assert.ok(shown.text.length > 20, shown.text);
      assert.ok(await page.$eval('#message', (m) => m.getBoundingClientRect().height > 0), 'the message is visible');
      assert.deepEqual(page.pageErrors, []);
      await page.screenshot({ path: path.join(shots, `message-${c.kind}.png`) });
    });
  }
});

describe('installable, and offline after one visit', () => {
  it('has a manifest with icons and an offline copy the browser accepts', async (t) => {
    const { browser, server } = await session(t);
    const page = await openPage(browser, server.url);
    await offlineCopyReady(page);
    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
  });

  it('links the licences and the source of libsoxr from its footer, all served by the site', async (t) => {
    const { browser, server } = await session(t);
    const page = await openPage(browser, server.url);
    const href = await page.$eval('footer a', (a) => a.href);
    const served = await page.evaluate(async (notices) => {
      const get = async (url) => {
        const r = await fetch(url, { cache: 'no-store' });
        return { ok: r.ok, bytes: new Uint8Array(await r.arrayBuffer()) };
      };
      const text = (b) => new TextDecoder().decode(b);
      const n = await get(notices);
      const lgpl = await get(new URL('LGPL-2.1.txt', notices));
      const source = await get(new URL('libsoxr-source.tar.xz', notices));
      return { notices: n.ok && text(n.bytes), lgpl: lgpl.ok && text(lgpl.bytes.subarray(0, 200)),
               source: source.ok && [...source.bytes.subarray(0, 6)], sourceSize: source.bytes.length };
    }, href);
    for (const name of ['libsoxr', 'GNU Lesser General Public License', 'LGPL-2.1.txt', 'libsoxr-source.tar.xz'])
      assert.ok(served.notices && served.notices.includes(name), `the notices name ${name}`);
    assert.match(served.lgpl || '', /GNU LESSER GENERAL PUBLIC LICENSE\s+Version 2\.1/);
    assert.deepEqual(served.source, [0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00], 'an xz archive');
    assert.ok(served.sourceSize > 50000, `${served.sourceSize} bytes of source`);
    assert.deepEqual(page.pageErrors, []);
  });

  it('reloads and measures with the server gone and the network off', async (t) => {
    const wav = pluckFile(124);
    const { browser, server } = await session(t, { wav });
    const page = await openPage(browser, server.url);
    await offlineCopyReady(page);

    await server.close();
    await page.setOfflineMode(true);
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.state !== 'loading', { timeout: 20000 });
    assert.equal(await state(page), 'ready', JSON.stringify(await message(page)));
    assert.ok((await page.$$eval('#model option', (o) => o.length)) > 0, 'the model list from the core');

    const rate = await page.$eval('#rate', (s) => s.value);
    const bins = await page.$eval('#bins', (s) => s.value);
    await page.evaluate(() => window.quorvelStats.keepSamples());
    await page.click('#switch');
    await nextBlocks(page, 1);
    await checkBlocks(page, wav, Number(rate), Number(bins));
  });
});
