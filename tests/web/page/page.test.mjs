// The real page in headless chromium, its microphone a fake device playing our own WAV files.
// Readings are compared with quorvel-measure on the same file (the window's reading of it), never
// with a number written here.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  DESKTOP, gridScale, message, nextBlocks, openPage, out, pickOption, plotPixels, repo,
  session, state, strongestColumn, text,
} from './browser.mjs';
import { plucks, writeWav } from './signals.mjs';

const measureBin = process.env.QUORVEL_MEASURE || path.join(repo, 'build/quorvel-measure');
const shots = path.join(out, 'screenshots');
const GRID = [0x46, 0x46, 0x46];   // the window's grid grey at its start brightness
const RED = [0xff, 0, 0];          // the target line
const YELLOW = [0xff, 0xff, 0];    // the peak marker

let work;
before(() => {
  assert.ok(existsSync(measureBin), `quorvel-measure is needed at ${measureBin} (scripts/build build)`);
  work = mkdtempSync(path.join(os.tmpdir(), 'quorvel-web-'));
  mkdirSync(shots, { recursive: true });
});
after(() => rmSync(work, { recursive: true, force: true }));

function pluckFile(hz) {
  const file = path.join(work, `plucks-${hz}.wav`);
  if (!existsSync(file)) writeWav(file, plucks(hz));
  return file;
}

// The readings quorvel-measure gives the file's blocks that have a peak of their own.
function measuredReadings(wav, rate, bins) {
  const report = JSON.parse(
    execFileSync(measureBin, [wav, '--json', '--rate', String(rate), '--bins', String(bins)], { encoding: 'utf8' }),
  );
  return new Set(report.blocks.filter((b) => b.own_peak).map((b) => String(b.reading_hz)));
}

// Records what the page opens, so a test can see that Stop really lets go of it.
function watchMicrophone(page) {
  return page.evaluateOnNewDocument(() => {
    window.__opened = { streams: [], contexts: [] };
    const getUserMedia = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = async (c) => {
      const stream = await getUserMedia(c);
      window.__opened.streams.push(stream);
      return stream;
    };
    const Context = window.AudioContext;
    window.AudioContext = class extends Context {
      constructor(options) {
        super(options);
        window.__opened.contexts.push(this);
      }
    };
  });
}

const opened = (page) =>
  page.evaluate(() => ({
    tracks: window.__opened.streams.flatMap((s) => s.getTracks().map((t) => t.readyState)),
    contexts: window.__opened.contexts.map((c) => ({ state: c.state, rate: c.sampleRate })),
  }));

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

describe('plucks read as quorvel-measure reads the same file', () => {
  const cases = [
    { name: '110 Hz at the start settings', hz: 110 },
    { name: '124 Hz at the start settings, on a phone and on a desktop', hz: 124, screenshots: true },
    { name: '160 Hz at the start settings', hz: 160 },
    { name: '124 Hz after picking 11025 Hz and 4096 samples while recording', hz: 124, rate: 11025, bins: 4096 },
  ];
  for (const c of cases) {
    it(c.name, async (t) => {
      const wav = pluckFile(c.hz);
      const { browser, server } = await session(t, { wav });

      const tab = await openPage(browser, server.url, { prepare: watchMicrophone });
      assert.equal(await state(tab), 'ready');
      await offlineCopyReady(tab);
      const requestsSince = watchRequests(tab, server);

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
      const expected = measuredReadings(wav, rate, bins);

      const own = blocks.filter((b) => b.ownPeak);
      assert.ok(own.length >= 2, `blocks with a peak of their own: ${JSON.stringify(blocks)}`);
      for (const b of own) {
        assert.ok(expected.has(b.readout), `block ${b.index} read ${b.readout}; quorvel-measure: ${[...expected]}`);
      }
      const shown = await text(tab, 'reading');
      assert.ok(expected.has(shown), `shown ${shown}; quorvel-measure: ${[...expected]}`);

      // The plot says what the reading says: the yellow marker stands at the shown frequency.
      const pixels = await plotPixels(tab);
      const hzAt = gridScale(pixels, GRID);
      const marker = strongestColumn(pixels, YELLOW);
      assert.ok(marker >= 0, 'no yellow marker in the plot');
      assert.ok(Math.abs(hzAt(marker) - Number(shown)) <= 1, `marker at ${hzAt(marker).toFixed(2)} Hz, reading ${shown}`);

      if (c.screenshots) await tab.screenshot({ path: path.join(shots, 'phone-360x640.png') });

      // Not one sample lost between the blocks it measured.
      const capture = await tab.evaluate(() => ({
        gaps: window.quorvelStats.sequence.gaps,
        firstBlockEnd: window.quorvelStats.blocks.find((b) => b.index === 0)?.endFrame,
      }));
      const late = capture.gaps.filter((g) => g.frame >= capture.firstBlockEnd - bins);
      assert.deepEqual(late, [], 'gaps in the sound once the first block had begun');

      // Stop lets go of the microphone: every track ended, every context closed.
      await tab.click('#switch');
      await tab.waitForFunction(() => window.__opened.contexts.every((c) => c.state === 'closed'));
      const after = await opened(tab);
      assert.ok(after.tracks.length >= 1 && after.tracks.every((s) => s === 'ended'), JSON.stringify(after));
      assert.equal(after.contexts.at(-1).rate, rate);
      assert.equal(await text(tab, 'switch'), 'Start');
      assert.equal(await text(tab, 'reading'), shown, 'the reading stays after Stop');

      // Nothing left the device after the page had loaded.
      assert.deepEqual(requestsSince(), []);
      assert.deepEqual(tab.pageErrors, []);

      // The advice line is the core's for the shown reading and target; without the core's
      // advice the page shows none (it keeps no rule of its own). A second engine answers here.
      const advice = await tab.evaluate(async (reading, target) => {
        const { createEngine } = await import('./engine.js');
        const engine = await createEngine();
        return {
          expected: typeof engine.advice === 'function' ? engine.advice(reading, target) : '',
          shown: document.getElementById('advice').textContent,
        };
      }, Number(shown), Number(await text(tab, 'target')));
      assert.equal(advice.shown, advice.expected);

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

describe('the target', () => {
  it('"800 2V" and "V" give the target 160 and the red line at 160 Hz', async (t) => {
    const { browser, server } = await session(t);
    const page = await openPage(browser, server.url);
    assert.equal(await state(page), 'ready');

    await pickOption(page, 'model', '800 2V');
    await page.click('label:has(#position-v)');
    assert.equal(await text(page, 'target'), '160');
    const pixels = await plotPixels(page);
    const hzAt = gridScale(pixels, GRID);
    const line = strongestColumn(pixels, RED);
    assert.ok(line >= 0, 'no red target line in the plot');
    assert.ok(Math.abs(hzAt(line) - 160) <= 0.5, `red line at ${hzAt(line).toFixed(2)} Hz`);

    await page.click('label:has(#position-h)');
    const h = Number(await text(page, 'target'));
    const line2 = strongestColumn(await plotPixels(page), RED);
    assert.ok(Math.abs(hzAt(line2) - h) <= 0.5, `H: red line at ${hzAt(line2).toFixed(2)} Hz, target ${h}`);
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
      name: 'a browser that records at another rate than the one asked for',
      hide: () => {
        const Context = window.AudioContext;
        window.AudioContext = class extends Context {
          constructor(options) {
            super({ ...options, sampleRate: options?.sampleRate === 48000 ? 44100 : 48000 });
          }
        };
      },
      start: true,
      kind: 'rate',
    },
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
    await page.click('#switch');
    const blocks = await nextBlocks(page, 1);
    const expected = measuredReadings(wav, rate, bins);
    assert.ok(blocks.every((b) => !b.ownPeak || expected.has(b.readout)), JSON.stringify(blocks));
  });
});
