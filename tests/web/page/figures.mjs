// The page's figures for docs/performance.md, measured in Debian's headless chromium on this
// machine: the site's size, page load to "ready to Start", the CPU share while recording beside
// a bare page that only opens the microphone into a worklet (the floor), the time from a block's
// last sound to its reading on screen, and the sound lost between blocks.
// Usage: node tests/web/page/figures.mjs [seconds of recording per setting, default 60]
//        node tests/web/page/figures.mjs --memory SECONDS   one long recording: the page's memory
//                                                           and the sound lost, once a minute
// (scripts/bench-web builds the site first.)
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { serveSite } from '../../../web/serve.mjs';
import { launch, nextBlocks, openPage, site, startServer } from './browser.mjs';
import { writePagePlucks } from './sounds.mjs';

const memoryRun = process.argv[2] === '--memory';
const seconds = Number((memoryRun ? process.argv[3] : process.argv[2]) || 60);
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

// The sum over a process and all its descendants of one figure of /proc/PID/stat, read by
// `value(fields)` (the fields after the command's name).
function treeSum(root, value) {
  const parent = new Map();
  const own = new Map();
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(pid), Number(fields[1]));
      own.set(Number(pid), value(fields));
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const [pid, v] of own) {
    for (let p = pid; p; p = parent.get(p)) {
      if (p === root) {
        total += v;
        break;
      }
    }
  }
  return total;
}

// CPU time (user + system, clock ticks), and resident memory (KiB, 4 KiB pages).
const treeTicks = (root) => treeSum(root, (f) => Number(f[11]) + Number(f[12]));
const treeRssKiB = (root) => treeSum(root, (f) => Number(f[21]) * 4);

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
        gaps: s.gaps,
        frames: s.frames,
        lost: s.lostFrames,
        batches: s.batches,
        inputRate: s.inputRate,
      };
    });
    const inputRate = result.inputRate;
    const first = result.blocks[0];
    const firstStart = first.endFrame - (bins / rate) * inputRate;
    const late = result.gaps.filter((g) => g.frame >= firstStart);
    // When each frame reached the page at the soonest: the smallest (arrival - frame time) of any
    // batch. The halves of the run give it apart if the two clocks drift.
    const soonest = (list) => Math.min(...list.map(([frame, at]) => at - (frame / inputRate) * 1000));
    const half = result.arrivals.length >> 1;
    const offset = soonest(result.arrivals);
    const drift = soonest(result.arrivals.slice(half)) - soonest(result.arrivals.slice(0, half));
    // A block's last sample, in context time: blocks follow each other from the frame where the
    // engine's input was last fresh (Start, or the gap before the first block).
    const blockEndMs = (b) => (b.freshFrame / inputRate + ((b.sinceFresh + 1) * bins) / rate) * 1000;
    const over = result.blocks
      .slice(1)
      .map((b) => b.shownAt - (offset + blockEndMs(b)))
      .sort((a, b) => a - b);
    const pick = (q) => over[Math.min(over.length - 1, Math.floor(q * over.length))];
    const blockMs = (bins / rate) * 1000;
    console.log(`\n## Recording at ${rate} Hz, N = ${bins} (block ${blockMs.toFixed(1)} ms), ${seconds} s`);
    console.log(`CPU share of all chromium processes: Stopped ${idle.toFixed(2)} %, recording ${busy.toFixed(2)} % of one core`);
    console.log(`the microphone at ${inputRate} Hz; blocks read: ${result.blocks.length}; batches: ${result.batches}; frames: ${result.frames}`);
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

// The floor: a bare page that opens the microphone at the device's rate into a worklet that does
// nothing, so what the browser itself spends on capture is measured apart from the page's work.
const FLOOR_PAGE = `<!doctype html><meta charset="utf-8"><button id="switch">Start</button><script>
document.getElementById('switch').onclick = async () => {
  const context = new AudioContext({ latencyHint: 'interactive' });
  const stream = await navigator.mediaDevices.getUserMedia({
    audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
  await context.audioWorklet.addModule('floor-worklet.js');
  const node = new AudioWorkletNode(context, 'floor', { numberOfOutputs: 0, channelCount: 1,
    channelCountMode: 'explicit' });
  context.createMediaStreamSource(stream).connect(node);
  document.body.dataset.state = 'running';
};
</script>`;
const FLOOR_WORKLET = `registerProcessor('floor', class extends AudioWorkletProcessor {
  process() { return true; }
});`;

async function floor(wav, dir) {
  writeFileSync(path.join(dir, 'index.html'), FLOOR_PAGE);
  writeFileSync(path.join(dir, 'floor-worklet.js'), FLOOR_WORKLET);
  const floorServer = await serveSite(dir, { port: 0 });
  const { browser, close } = await launch({ wav });
  try {
    const page = await browser.newPage();
    await page.goto(`http://localhost:${floorServer.address().port}/`);
    await page.click('#switch');
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    await new Promise((r) => setTimeout(r, 3000));
    const busy = await cpuShare(browser.process().pid, seconds);
    console.log(`\n## The floor: a bare page with the microphone open into an idle worklet, ${seconds} s`);
    console.log(`CPU share of all chromium processes: ${busy.toFixed(2)} % of one core`);
  } finally {
    await close();
    floorServer.close();
  }
}

// One long recording at the start settings: once a minute the page's JavaScript heap (chromium's
// own count), all of chromium's resident memory (the WebAssembly memory included), the blocks read
// and the sound lost since Start.
async function memory(server, wav) {
  const { browser, close } = await launch({ wav });
  try {
    const page = await openPage(browser, server.url);
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    await page.click('#switch');
    await nextBlocks(page, 1, 60000);
    console.log(`\n## ${seconds} s of recording at the start settings: memory once a minute`);
    console.log('| minute | JS heap used KiB | chromium RSS KiB | blocks | gaps | frames lost |');
    console.log('|---|---|---|---|---|---|');
    const started = Date.now();
    for (let minute = 0; ; minute++) {
      const { metrics } = await cdp.send('Performance.getMetrics');
      const heap = metrics.find((m) => m.name === 'JSHeapUsedSize').value;
      const s = await page.evaluate(() => ({
        blocks: window.quorvelStats.blocks.at(-1)?.index + 1,
        gaps: window.quorvelStats.gaps.length,
        lost: window.quorvelStats.lostFrames,
      }));
      console.log(`| ${minute} | ${(heap / 1024).toFixed(0)} | ${treeRssKiB(browser.process().pid)} | ` +
        `${s.blocks} | ${s.gaps} | ${s.lost} |`);
      if (Date.now() - started >= seconds * 1000) break;
      await new Promise((r) => setTimeout(r, Math.min(60000, started + seconds * 1000 - Date.now())));
    }
  } finally {
    await close();
  }
}

const work = mkdtempSync(path.join(os.tmpdir(), 'quorvel-figures-'));
const server = await startServer();
try {
  const wav = path.join(work, 'plucks-124.wav');
  // The C++ tests' maker of test sounds writes the fake microphone's file.
  writePagePlucks(124, wav);
  if (memoryRun) {
    await memory(server, wav);
  } else {
    siteSize();
    await loadTimes(server);
    await floor(wav, work);
    await recording(server, wav, { rate: 5512, bins: 8192 });
    await recording(server, wav, { rate: 11025, bins: 4096 });
  }
} finally {
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
