// Debian's chromium and firefox-esr, headless, driven by puppeteer-core (no browser is ever
// downloaded; WebKit has its own driver, webdriver.mjs), and the built site on a local server
// that counts the requests it gets.
import { readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serveSite } from '../../../web/serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../../..');
export const out = process.env.QUORVEL_OUT || path.join(repo, 'build-web');
export const site = process.env.QUORVEL_SITE || path.join(out, 'site');
export const chromiumPath = process.env.QUORVEL_CHROMIUM || '/usr/bin/chromium';
export const firefoxPath = process.env.QUORVEL_FIREFOX || '/usr/bin/firefox-esr';
// The recorder of the page's announcements (stats.js), run in every page the tests open.
export const statsScript = readFileSync(path.join(here, 'stats.js'), 'utf8');

// The site on 127.0.0.1 at a free port. `requests` lists every request the server saw.
export async function startServer() {
  const requests = [];
  const server = await serveSite(site, { port: 0, onRequest: (method, url) => requests.push(`${method} ${url}`) });
  const { port } = server.address();
  return {
    port,
    url: `http://localhost:${port}/`,
    requests,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

// A fresh chromium with an empty profile. `wav`: the fake microphone's sound (a 16-bit PCM WAV
// it plays in a loop); `microphone: false` leaves it with no capture device at all;
// `grantMicrophone: false` keeps the permission prompt (which headless chromium answers "no").
export async function launch({ wav = null, microphone = true, grantMicrophone = true, args = [] } = {}) {
  const profile = await mkdtemp(path.join(os.tmpdir(), 'quorvel-chromium-'));
  const flags = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    // Without these the closed network refuses chromium's own connections at length.
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    ...args,
  ];
  if (grantMicrophone) flags.push('--use-fake-ui-for-media-stream');
  if (microphone) {
    flags.push('--use-fake-device-for-media-stream');
    if (wav) flags.push(`--use-file-for-fake-audio-capture=${wav}`);
  }
  const browser = await puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    userDataDir: profile,
    args: flags,
  });
  const close = async () => {
    await browser.close().catch(() => {});
    await rm(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// A fresh headless firefox-esr with an empty profile, over WebDriver BiDi. Its microphone is the
// default source of the PulseAudio server in PULSE_SERVER; `grantMicrophone: false` makes it
// refuse every page the microphone, as a user's "Block" does.
export async function launchFirefox({ grantMicrophone = true } = {}) {
  const profile = await mkdtemp(path.join(os.tmpdir(), 'quorvel-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxPath,
    headless: true,
    userDataDir: profile,
    extraPrefsFirefox: {
      'media.navigator.streams.fake': false,
      'media.navigator.permission.disabled': grantMicrophone,
      ...(grantMicrophone ? {} : { 'permissions.default.microphone': 2 }),
    },
  });
  const close = async () => {
    await browser.close().catch(() => {});
    await rm(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// A server and a browser for one test, both closed when the test ends.
export async function session(t, options) {
  const server = await startServer();
  const { browser, close } = await launch(options);
  t.after(async () => {
    await close();
    await server.close();
  });
  return { browser, server };
}

// Opens the page as a phone would (or as `viewport` says) and waits until it has settled: 'ready'
// to Start, or stopped short by a message. `prepare(page)` runs before the page loads (scripts
// that watch it); the page's uncaught errors collect in page.pageErrors.
export async function openPage(browser, url, { viewport = PHONE, prepare = null } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.pageErrors = [];
  page.on('pageerror', (e) => page.pageErrors.push(e.message));
  await page.evaluateOnNewDocument(statsScript);
  if (prepare) await prepare(page);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.state !== 'loading', { timeout: 20000 });
  return page;
}

export const PHONE = { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
export const DESKTOP = { width: 1280, height: 800, deviceScaleFactor: 1 };

// Run in a page before its own scripts (or at least before Start): wraps getUserMedia and
// AudioContext so that opened(page) can tell whether Stop really let go of both.
export const recordOpenedMicrophone = () => {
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
};

// The state of every track and context the page opened since recordOpenedMicrophone ran.
export const opened = (page) =>
  page.evaluate(() => ({
    tracks: window.__opened.streams.flatMap((s) => s.getTracks().map((t) => t.readyState)),
    contexts: window.__opened.contexts.map((c) => ({ state: c.state, rate: c.sampleRate })),
  }));

export const state = (page) => page.evaluate(() => document.body.dataset.state);
export const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

// The shown message: its kind and text, or null while none is shown.
export const message = (page) =>
  page.evaluate(() => {
    const m = document.getElementById('message');
    return m.hidden ? null : { kind: m.dataset.kind || '', text: m.textContent };
  });

// Chooses an option of a <select> by its visible text, as a user picks it.
export async function pickOption(page, id, label) {
  const value = await page.evaluate(
    (i, l) => [...document.getElementById(i).options].find((o) => o.text === l)?.value,
    id,
    label,
  );
  if (value === undefined) throw new Error(`no option "${label}" in #${id}`);
  await page.select(`#${id}`, value);
}

// Waits until the page has shown `count` more blocks than it had; returns the new ones.
export async function nextBlocks(page, count, timeout = 30000) {
  const before = await page.evaluate(() => window.quorvelStats.blocks.length);
  await page.waitForFunction((n) => window.quorvelStats.blocks.length >= n, { timeout, polling: 100 }, before + count);
  return page.evaluate((b) => window.quorvelStats.blocks.slice(b), before);
}

// The plot's pixels read back from its canvas, at its full device resolution.
export async function plotPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('plot');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, data: Array.from(data) };
  });
}

// Columns of the plot by colour: for each x, how many pixels of that column have exactly `rgb`.
export function columnCounts({ width, height, data }, [r, g, b]) {
  const counts = new Array(width).fill(0);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      if (data[i] === r && data[i + 1] === g && data[i + 2] === b) counts[x]++;
    }
  }
  return counts;
}

// The frequency a plot column stands for, from the grid itself: its full-height vertical lines,
// the first at 50 Hz and the last at 200 Hz. Returns x -> Hz.
export function gridScale(pixels, gridRgb) {
  const counts = columnCounts(pixels, gridRgb);
  const full = counts.map((c, x) => (c > pixels.height * 0.6 ? x : -1)).filter((x) => x >= 0);
  if (full.length < 2) throw new Error('no vertical grid lines found in the plot');
  const x0 = full[0];
  const x1 = full[full.length - 1];
  return (x) => 50 + ((x - x0) / (x1 - x0)) * 150;
}

// The column holding the most pixels of a colour, or -1 when the colour is absent.
export function strongestColumn(pixels, rgb) {
  const counts = columnCounts(pixels, rgb);
  let best = -1;
  counts.forEach((c, x) => {
    if (c > 0 && (best < 0 || c > counts[best])) best = x;
  });
  return best;
}
