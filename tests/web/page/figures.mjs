// The page's figures for docs/performance.md, measured in Debian's headless chromium on this
// machine: the site's size, page load to "ready to Start", the CPU share while recording, the
// time from a block's last sound to its reading on screen, and the sound lost between blocks.
// Usage: node tests/web/page/figures.mjs [seconds of recording per setting, default 60]
// (scripts/bench-web builds the site first.)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { launch, nextBlocks, openPage, repo, site, startServer } from './browser.mjs';

const seconds = Number(process.argv[2] || 60);
// The C++ tests' maker of test sounds writes the fake microphone's file.
const soundsBin = process.env.QUORVEL_TEST_SOUNDS || path.join(repo, 'build/tests/test_sounds');
const kib = (n) => (n / 1024).toFixed(1);

function siteSize() {
  const rows = readdirSync(site).map((name) => {
    const bytes = readFileSync(path.join(site, name));
    return { name, raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
  });
  const code = rows.filter((r) => /\.(wasm|js|html|css)$/.test(r.name));
  const sum = (list, key) => list.reduce((s, r) => s + r[key], 0);
  console.log('\n## Site size (gzip -9)');
  console.log('| file | raw KiB | gzip KiB |\n|---|---|---|');
  for (const r of rows) console.log(`| ${r.name} | ${kib(r.raw)} | ${kib(r.gzip)} |`);
  console.log(`| wasm + JS + HTML + CSS | ${kib(sum(code, 'raw'))} | ${kib(sum(code, 'gzip'))} |`);
  console.log(`| whole site (with icons, manifest) | ${kib(sum(rows, 'raw'))} | ${kib(sum(rows, 'gzip'))} |`);
}

const readyAt = (page) =>
  page.evaluate(() => performance.getEntriesByName('quorvel-ready')[0]?.startTime ?? NaN);

async function loadTimes(server, runs = 5) {
  const cold = [];
  const warm = [];
  for (let i = 0; i < runs; i++) {
    const { browser, close } = await launch();
    try {
      const page = await openPage(browser, server.url);
      cold.push(await readyAt(page));
      await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      await page.reload();
      await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 30000 });
      warm.push(await readyAt(page));
    } finally {
      await close();
    }
  }
  const list = (a) => a.map((t) => t.toFixed(0)).join(', ');
  console.log('\n## Page load to "ready to Start" (ms from navigation start, 360 x 640 at 2x)');
  console.log(`first visit (from the server): ${list(cold)}`);
  console.log(`next visit (offline copy): ${list(warm)}`);
}

// CPU time (user + system, clock ticks) of a process and all its descendants.
function treeTicks(root) {
  const parent = new Map();
  const ticks = new Map();
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(pid), Number(fields[1]));
      ticks.set(Number(pid), Number(fields[11]) + Number(fields[12]));
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p; p = parent.get(p)) {
      if (p === root) {
        total += t;
        break;
      }
    }
  }
  return total;
}

const TICKS_PER_S = 100;  // USER_HZ on Linux

async function cpuShare(pid, secondsToMeasure) {
  const t0 = treeTicks(pid);
  const w0 = Date.now();
  await new Promise((r) => setTimeout(r, secondsToMeasure * 1000));
  const t1 = treeTicks(pid);
  return ((t1 - t0) / TICKS_PER_S / ((Date.now() - w0) / 1000)) * 100;
}

async function recording(server, wav, { rate, bins }) {
  const { browser, close } = await launch({ wav });
  try {
    const page = await openPage(browser, server.url);
    await page.select('#rate', String(rate));
    await page.select('#bins', String(bins));
    const pid = browser.process().pid;
    // Let the first visit's offline copy finish before timing the idle page.
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await new Promise((r) => setTimeout(r, 3000));
    const idle = await cpuShare(pid, 10);
    await page.click('#switch');
    await nextBlocks(page, 1, 60000);
    const busy = await cpuShare(pid, seconds);
    const result = await page.evaluate(() => {
      const s = window.quorvelStats;
      return {
        arrivals: s.arrivals,
        // The browser's own count of the microphone's frames, and its input latency (s).
        track: s.track?.stats ? JSON.parse(JSON.stringify(s.track.stats)) : null,
        blocks: s.blocks,
        gaps: s.sequence.gaps,
        frames: s.sequence.frames,
        lost: s.sequence.lostFrames,
        quanta: s.quanta,
      };
    });
    const first = result.blocks[0];
    const firstStart = first.endFrame - bins;
    const late = result.gaps.filter((g) => g.frame >= firstStart);
    // When each frame reached the page at the soonest: the smallest (arrival - frame time) of any
    // quantum. The halves of the run give it apart if the two clocks drift.
    const soonest = (list) => Math.min(...list.map(([frame, at]) => at - (frame / rate) * 1000));
    const half = result.arrivals.length >> 1;
    const offset = soonest(result.arrivals);
    const drift = soonest(result.arrivals.slice(half)) - soonest(result.arrivals.slice(0, half));
    const over = result.blocks
      .slice(1)
      .map((b) => b.shownAt - (offset + (b.endFrame / rate) * 1000))
      .sort((a, b) => a - b);
    const pick = (q) => over[Math.min(over.length - 1, Math.floor(q * over.length))];
    const blockMs = (bins / rate) * 1000;
    console.log(`\n## Recording at ${rate} Hz, N = ${bins} (block ${blockMs.toFixed(1)} ms), ${seconds} s`);
    console.log(`CPU share of all chromium processes: Stopped ${idle.toFixed(2)} %, recording ${busy.toFixed(2)} % of one core`);
    console.log(`blocks read: ${result.blocks.length}; quanta: ${result.quanta}; frames: ${result.frames}`);
    console.log(`block's last sound to reading on screen, over the floor: min ${over[0].toFixed(1)} / median ${pick(0.5).toFixed(1)} / 90 % ${pick(0.9).toFixed(1)} / max ${over.at(-1).toFixed(1)} ms (blocks after the first)`);
    console.log(`the five slowest: ${over.slice(-5).map((v) => v.toFixed(1)).join(', ')} ms`);
    console.log(`soonest arrival, second half of the run against the first: ${drift.toFixed(1)} ms`);
    console.log(`gaps before the first block: ${JSON.stringify(result.gaps.filter((g) => g.frame < firstStart))}`);
    console.log(`frames lost from the first block on: ${late.reduce((s, g) => s + Math.max(0, g.lost), 0)} in ${late.length} gaps`);
    console.log(`the browser's microphone track: ${JSON.stringify(result.track)}`);
  } finally {
    await close();
  }
}

const work = mkdtempSync(path.join(os.tmpdir(), 'quorvel-figures-'));
const server = await startServer();
try {
  siteSize();
  await loadTimes(server);
  const wav = path.join(work, 'plucks-124.wav');
  execFileSync(soundsBin, ['page-plucks', '124', wav]);
  await recording(server, wav, { rate: 5512, bins: 8192 });
  await recording(server, wav, { rate: 11025, bins: 4096 });
} finally {
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
