// The page in the other browser engines on real sound: firefox-esr (puppeteer over WebDriver BiDi)
// and WebKitGTK's MiniBrowser (WebKitWebDriver, webdriver.mjs), both recording from the default
// source of the private PulseAudio server in PULSE_SERVER while a pluck plays into its sink.
// QUORVEL_ENGINE=firefox|webkit picks the engine; scripts/test-web starts the server (and, for
// WebKit, an X display) and runs this file once per engine.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  DESKTOP, PHONE, gridScale, launchFirefox, opened, out, plotPixels, recordOpenedMicrophone,
  startServer, statsScript, strongestColumn,
} from './browser.mjs';
import { checkSameAsMeasure, measureBin } from './measure.mjs';
import { soundsBin, writePagePlucks } from './sounds.mjs';
import { launchWebKit } from './webdriver.mjs';

const engine = process.env.QUORVEL_ENGINE;
if (engine !== 'firefox' && engine !== 'webkit') throw new Error('set QUORVEL_ENGINE=firefox or webkit');
if (!process.env.PULSE_SERVER) throw new Error('no private sound server (PULSE_SERVER)');
const shots = path.join(out, 'screenshots', engine);
const SINK = 'quorvel';      // the private server's null sink
const MIC = 'quorvel_mic';   // a source over its monitor: what WebKit lists as a microphone
const GRID = [0x46, 0x46, 0x46];
const RED = [0xff, 0, 0];

const pactl = (...args) => execFileSync('pactl', args, { encoding: 'utf8' }).trim();
// WebKit offers no monitor source as a microphone: a plain source over the sink's monitor, made
// the default, stands in for one. Firefox records from it just as well.
let remap = null;
function plugMicrophone() {
  remap = pactl('load-module', 'module-remap-source', `master=${SINK}.monitor`, `source_name=${MIC}`);
  pactl('set-default-source', MIC);
}
function unplugMicrophone() {
  pactl('set-default-source', `${SINK}.monitor`);
  if (remap) pactl('unload-module', remap);
  remap = null;
}

let work;
before(() => {
  assert.ok(existsSync(measureBin), `quorvel-measure is needed at ${measureBin} (scripts/build build)`);
  assert.ok(existsSync(soundsBin), `test_sounds is needed at ${soundsBin} (scripts/build build)`);
  work = mkdtempSync(path.join(os.tmpdir(), `quorvel-${engine}-`));
  mkdirSync(shots, { recursive: true });
  plugMicrophone();
});
after(() => {
  unplugMicrophone();
  rmSync(work, { recursive: true, force: true });
});

// Plays `hz` plucks into the sink until the returned function is called: a file of ten seamless
// rounds of the pluck loop (65 s, longer than a test records), so no restart of the player breaks
// the sound while the page listens.
function playPlucks(hz) {
  const file = path.join(work, `plucks-${hz}.wav`);
  if (!existsSync(file)) writePagePlucks(hz, file, { rounds: 10 });
  let child = null;
  let stopped = false;
  const next = () => {
    if (stopped) return;
    child = spawn('paplay', [`--device=${SINK}`, file], { stdio: 'ignore' });
    child.on('exit', next);
  };
  next();
  return () => {
    stopped = true;
    child?.kill();
  };
}

// A browser of the engine under test and the site, both closed when the test ends. `page` speaks
// the puppeteer calls the tests use; its pages have stats.js (for WebKit, from `prepare` on).
async function session(t, { grantMicrophone = true } = {}) {
  const server = await startServer();
  let page;
  let close;
  if (engine === 'firefox') {
    const launched = await launchFirefox({ grantMicrophone });
    page = await launched.browser.newPage();
    page.pageErrors = [];
    page.on('pageerror', (e) => page.pageErrors.push(e.message));
    await page.evaluateOnNewDocument(statsScript);
    close = launched.close;
  } else {
    ({ page, close } = await launchWebKit());
  }
  t.after(async () => {
    await close();
    await server.close();
  });
  return { page, server };
}

// Opens the site and waits until the page has settled; WebKit's driver runs no script before the
// page's own, so stats.js comes after the load there (it only needs to see Start on).
async function open(page, server, viewport = PHONE) {
  await page.setViewport(viewport);
  await page.goto(server.url);
  await page.waitForFunction(() => document.body && document.body.dataset.state !== 'loading', { timeout: 30000 });
  if (engine === 'webkit') await page.addScript(statsScript);
  // The plot is sized (and drawn) when the engine first reports the canvas's size, which an
  // automated window may do a moment after the load: until then it has a canvas's default size.
  await page.waitForFunction(() => {
    const c = document.getElementById('plot');
    return c.width !== 300 || c.height !== 150;
  }, { timeout: 10000 });
  return page.evaluate(() => document.body.dataset.state);
}

const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const targetValue = (page) => page.evaluate(() => document.getElementById('target').value);
async function typeTarget(page, typed) {
  if (engine === 'webkit') return page.type('#target', typed);
  await page.evaluate(() => { const i = document.getElementById('target'); i.focus(); i.select(); });
  await page.keyboard.press('Backspace');
  return page.keyboard.type(typed);
}
async function redLineHz(page) {
  const pixels = await plotPixels(page);
  const column = strongestColumn(pixels, RED);
  return column < 0 ? null : gridScale(pixels, GRID)(column);
}
async function blocksShown(page, count, timeout = 60000) {
  await page.waitForFunction((n) => window.quorvelStats.blocks.length >= n, { timeout, polling: 200 }, count);
  return page.evaluate(() => window.quorvelStats.blocks);
}

// Waits until the page's service worker is ready (its offline copy made); false when the engine
// runs none here within 15 s.
const offlineCopy = (page) => page.evaluate(() => 'serviceWorker' in navigator &&
  Promise.race([navigator.serviceWorker.ready.then(() => true), new Promise((r) => setTimeout(() => r(false), 15000))]));

describe(`${engine}: the page on real sound`, () => {
  it('reads a 146 Hz pluck as 145 or 146, block for block as quorvel-measure reads the same sound', async (t) => {
    const { page, server } = await session(t);
    assert.equal(await open(page, server), 'ready');
    await page.evaluate(recordOpenedMicrophone);
    await page.evaluate(() => window.quorvelStats.keepSamples());
    // The offline copy is made once after the first load; what comes after must ask for nothing.
    await offlineCopy(page);
    const requestsBefore = server.requests.length;
    const stopPlaying = playPlucks(146);
    t.after(stopPlaying);
    // The player's first moments (its start is a click) pass before the page listens.
    await new Promise((r) => setTimeout(r, 1500));

    await page.click('#switch');
    await page.waitForFunction(() => document.body.dataset.state === 'running', { timeout: 20000 });
    const blocks = await blocksShown(page, 3);
    const own = blocks.filter((b) => b.ownPeak);
    assert.ok(own.length >= 2, JSON.stringify(blocks));
    for (const b of own) assert.ok(['145', '146'].includes(b.readout), `read ${b.readout}: ${JSON.stringify(blocks)}`);
    await page.screenshot({ path: path.join(shots, 'phone-360x640.png') });

    // The page read what quorvel-measure reads in the same sound, and lost none of it once the
    // first block had begun (a gap would have made the input fresh, leaving fewer blocks kept).
    const sound = await page.evaluate(() => window.quorvelStats.keptSound());
    checkSameAsMeasure(sound, 5512, 8192, { wholeRecording: true });
    t.diagnostic(`${engine} ran the microphone at ${sound.rate} Hz; gaps since Start: ${JSON.stringify(sound.gaps)}`);

    // Stop lets go of the microphone: every track ended, the context closed.
    await page.click('#switch');
    await page.waitForFunction(() => window.__opened.contexts.every((c) => c.state === 'closed'), { timeout: 10000 });
    const after = await opened(page);
    assert.ok(after.tracks.length >= 1 && after.tracks.every((s) => s === 'ended'), JSON.stringify(after));
    assert.equal(after.contexts.length, 1);
    assert.equal(await text(page, 'switch'), 'Start');
    // Nothing was asked of the server after the page had loaded.
    assert.deepEqual(server.requests.slice(requestsBefore), []);

    await page.setViewport(DESKTOP);
    await page.screenshot({ path: path.join(shots, 'desktop-1280x800.png') });
  });

  it('takes a typed target and writes a preset\'s over it', async (t) => {
    const { page, server } = await session(t);
    assert.equal(await open(page, server), 'ready');
    await typeTarget(page, '124');
    assert.equal(await targetValue(page), '124');
    assert.ok(Math.abs(await redLineHz(page) - 124) <= 0.5);
    await page.select('#model', await page.evaluate(
      () => [...document.getElementById('model').options].find((o) => o.text === '800 2V').value));
    assert.equal(await targetValue(page), '145');
    await page.click('label:has(#position-v)');
    assert.equal(await targetValue(page), '160');
    assert.ok(Math.abs(await redLineHz(page) - 160) <= 0.5);
  });

  // Firefox: the user's "Block". WebKit's MiniBrowser grants every request under automation; the
  // nearest it comes is a computer with no microphone it may list (the sink's monitor alone).
  it(engine === 'firefox' ? 'says the microphone is blocked' : 'says no microphone was found', async (t) => {
    if (engine === 'webkit') {
      unplugMicrophone();
      t.after(plugMicrophone);
    }
    const { page, server } = await session(t, { grantMicrophone: false });
    assert.equal(await open(page, server), 'ready');
    await page.click('#switch');
    await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 20000 });
    const kind = await page.evaluate(() => document.getElementById('message').dataset.kind);
    assert.equal(kind, engine === 'firefox' ? 'denied' : 'nomic');
    assert.equal(await text(page, 'switch'), 'Start');
    await page.screenshot({ path: path.join(shots, `message-${kind}.png`) });
  });

  it('reloads from its offline copy with the server gone, where the engine keeps one', async (t) => {
    const { page, server } = await session(t);
    assert.equal(await open(page, server), 'ready');
    if (!await offlineCopy(page)) {
      t.skip(`${engine} runs no service worker here`);
      return;
    }
    await server.close();
    await page.reload();
    await page.waitForFunction(() => document.body && document.body.dataset.state !== 'loading', { timeout: 30000 });
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'ready');
    assert.ok(await page.evaluate(() => document.getElementById('model').options.length > 0));
  });
});
