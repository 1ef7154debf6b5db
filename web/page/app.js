// The page: wires the controls to the engine (the program's core in WebAssembly) and the
// microphone to engine.push. Every rule it shows (the model list and its targets, the start
// settings, the reading, the plot, the advice) comes from the engine; this file only moves values.
import { FrameSequence, Microphone, failureKind, loadWorklet } from './capture.js';

const $ = (id) => document.getElementById(id);
const ui = {
  status: $('status'),
  message: $('message'),
  canvas: $('plot'),
  reading: $('reading'),
  advice: $('advice'),
  model: $('model'),
  positionH: $('position-h'),
  positionV: $('position-v'),
  target: $('target'),
  tension: $('tension'),
  span: $('span'),
  mass: $('mass'),
  tensionTarget: $('tension-target'),
  tensionNote: $('tension-note'),
  switch: $('switch'),
  rate: $('rate'),
  bins: $('bins'),
};

const MESSAGES = {
  insecure:
    'The microphone works only on a secure page. Open Quorvel at its https:// address ' +
    '(or at localhost on this computer).',
  nowasm:
    'This browser cannot run WebAssembly, which Quorvel measures with. ' +
    'Use a current Chrome, Firefox, Safari or Edge.',
  noworklet:
    'This browser cannot record through an AudioWorklet, which Quorvel listens with. ' +
    'Use a current Chrome, Firefox, Safari or Edge.',
  denied:
    'Quorvel may not use the microphone. Allow it in the site settings of the browser ' +
    '(the icon beside the address), then press Start again.',
  nomic: 'No microphone was found. Connect one, then press Start again.',
  busy:
    'The microphone could not be opened: another program may be using it. ' +
    'Close that program, then press Start again.',
  rate: (rate) => `This browser cannot record at ${rate} Hz. Pick another rate under Settings.`,
  ended: 'The microphone stopped (unplugged, or taken by another program). Press Start to listen again.',
  load: (detail) => `Quorvel could not load its measuring core (${detail}). Reload the page.`,
  failed: (detail) => `Recording could not start (${detail}). Press Start to try again.`,
};

function showMessage(kind, detail) {
  const text = MESSAGES[kind];
  ui.message.textContent = typeof text === 'function' ? text(detail) : text;
  ui.message.dataset.kind = kind;
  ui.message.hidden = false;
}

function clearMessage() {
  ui.message.hidden = true;
  ui.message.textContent = '';
  delete ui.message.dataset.kind;
}

// The message for a microphone that would not open.
function showFailure(error, rate) {
  const kind = failureKind(error);
  showMessage(kind, kind === 'rate' ? rate : `${error.name}: ${error.message}`);
  // The rate's message sends the user to the rate: show it.
  if (kind === 'rate') document.getElementById('settings').open = true;
}

function setState(state, status) {
  document.body.dataset.state = state;
  ui.status.textContent = status;
}

// What keeps this browser from measuring here, or null. The secure page comes first: browsers
// hide the microphone and the AudioWorklet from an insecure one.
function missingFeature() {
  if (!window.isSecureContext) return 'insecure';
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') return 'nowasm';
  if (typeof AudioWorkletNode !== 'function' || !navigator.mediaDevices?.getUserMedia) return 'noworklet';
  return null;
}

// Figures for the tests and the measurements in docs/performance.md; the page itself never reads
// them. Times are performance.now() milliseconds.
const stats = {
  rate: 0,
  quanta: 0,
  sequence: new FrameSequence(),
  arrivals: [],  // [frame after the quantum, arrival time] of each quantum, the newest 50000+
  blocks: [],    // { index, readout, readingHz, estimateHz, ownPeak, startSample, endFrame, shownAt }
  track: null,   // the microphone's track while recording (the browser counts its frames)
  // Off unless a test turns it on with keepSamples(): the newest samples handed to the engine
  // since it was configured, so a block's own samples can be read again elsewhere.
  kept: null,
  keepSamples() {
    this.kept = { from: 0, chunks: [] };
  },
  // The samples of the block that began at `start` (a result's startSample), or null when they
  // are no longer kept.
  blockSamples(start, length) {
    if (!this.kept || start < this.kept.from) return null;
    const all = this.kept.chunks.flatMap((c) => Array.from(c));
    const at = start - this.kept.from;
    return at + length <= all.length ? all.slice(at, at + length) : null;
  },
};
window.quorvelStats = stats;

let engine = null;
let workletUrl = null;
let mic = null;          // the open (or opening) microphone while running
let targetInBand = true; // whether the target box's number lies in the plotted band
let wakeLock = null;     // keeps a phone's screen on while recording, where the browser allows

async function holdScreen(on) {
  try {
    if (on && !wakeLock && navigator.wakeLock) {
      wakeLock = await navigator.wakeLock.request('screen');
      wakeLock.addEventListener('release', () => { wakeLock = null; });
    } else if (!on && wakeLock) {
      await wakeLock.release();
    }
  } catch {
    // Refused (battery saver, a hidden page): the screen may dim, the recording goes on.
  }
}

const context2d = ui.canvas.getContext('2d');
let plotSize = null;     // { css: [w, h], device: [w, h] } of the canvas

function drawPlot() {
  if (!engine || !plotSize) return;
  const [cssW, cssH] = plotSize.css;
  const [devW, devH] = plotSize.device;
  if (ui.canvas.width !== devW) ui.canvas.width = devW;
  if (ui.canvas.height !== devH) ui.canvas.height = devH;
  // The ratio that maps the CSS box exactly onto the backing store, so every line is sharp.
  engine.drawPlot(context2d, cssW, cssH, cssW > 0 ? devW / cssW : 1);
}

function watchPlotSize() {
  const observer = new ResizeObserver(([entry]) => {
    const css = [entry.contentRect.width, entry.contentRect.height];
    const box = entry.devicePixelContentBoxSize?.[0];
    const dpr = window.devicePixelRatio || 1;
    const device = box
      ? [box.inlineSize, box.blockSize]
      : [Math.round(css[0] * dpr), Math.round(css[1] * dpr)];
    plotSize = { css, device };
    drawPlot();
  });
  try {
    observer.observe(ui.canvas, { box: 'device-pixel-content-box' });
  } catch {
    observer.observe(ui.canvas);  // a browser without device-pixel boxes
  }
}

// The advice is the engine's for its latest block and the current target; a target outside the
// plotted band gets a hint instead.
function showAdvice() {
  const box = engine.targetBox;
  ui.advice.textContent = targetInBand
    ? engine.advice() ?? ''
    : `Type a target from ${box.bandLowHz} to ${box.bandHighHz} Hz, or pick a bike.`;
  ui.advice.dataset.kind = targetInBand ? 'advice' : 'hint';
}

// A belt figure typed in the settings: { value } within [min, max], { empty } when none is given,
// or { error } saying what to give.
function beltFigure(input, name, min, max, unit) {
  if (input.value === '' && input.validity.valid) return { empty: true };
  const value = input.valueAsNumber;
  if (Number.isFinite(value) && value >= min && value <= max) return { value };
  return { error: `${name}: give a number from ${min} to ${max} ${unit}.` };
}

function spanFigures() {
  const limits = engine.spanLimits;
  return {
    span: beltFigure(ui.span, 'Span', limits.minSpanMm, limits.maxSpanMm, 'mm'),
    mass: beltFigure(ui.mass, 'Mass', limits.minMassGPerM, limits.maxMassGPerM, 'g/m'),
  };
}

// The engine's latest block's tension, shown only when a span and a mass are given.
function showTension() {
  const { span, mass } = spanFigures();
  const t = span.value !== undefined && mass.value !== undefined
    ? engine.latestTension(span.value, mass.value)
    : null;
  ui.tension.hidden = !t;
  ui.tension.textContent = t
    ? `Tension ${t.newtons.toFixed(1)} N, from the ${t.fromEstimate ? 'estimate' : 'reading'}`
    : '';
}

function showResult(result, endFrame) {
  ui.reading.textContent = result.readout;
  showAdvice();
  showTension();
  drawPlot();
  stats.blocks.push({
    index: result.index,
    readout: result.readout,
    readingHz: result.readingHz,
    estimateHz: result.estimateHz,
    ownPeak: result.ownPeak,
    startSample: result.startSample,
    endFrame,
    shownAt: performance.now(),
  });
  if (stats.blocks.length > 1000) stats.blocks.shift();
}

// Four blocks' worth of samples at the selected length are kept; older samples go.
function keep(samples) {
  const kept = stats.kept;
  const limit = 4 * selectedBins();
  kept.chunks.push(Float32Array.from(samples));
  let held = kept.chunks.reduce((n, c) => n + c.length, 0);
  while (held - kept.chunks[0].length >= limit) {
    held -= kept.chunks[0].length;
    kept.from += kept.chunks.shift().length;
  }
}

function onQuantum(frame, samples) {
  const endFrame = frame + samples.length;
  stats.quanta++;
  if (stats.arrivals.length >= 100000) stats.arrivals.splice(0, 50000);
  stats.arrivals.push([endFrame, performance.now()]);
  // A block holds contiguous sound only: after a gap the partial block is dropped.
  if (stats.sequence.take(frame, samples.length) !== 0) engine.reset();
  if (stats.kept) keep(samples);
  const results = engine.push(samples);
  if (results.length) showResult(results[results.length - 1], endFrame);
}

function selectedRate() { return Number(ui.rate.value); }
function selectedBins() { return Number(ui.bins.value); }

function setRunningControls(running) {
  ui.switch.textContent = running ? 'Stop' : 'Start';
  ui.switch.setAttribute('aria-pressed', String(running));
}

// Start: opens the microphone at the chosen rate. Runs inside the click, so the AudioContext
// may start.
async function start() {
  clearMessage();
  const rate = selectedRate();
  let opening;
  try {
    opening = new Microphone(rate, {
      onQuantum,
      onBreak: (reason) => onBreak(opening, reason),
    });
  } catch (error) {
    showFailure(error, rate);
    return;
  }
  mic = opening;
  stats.rate = rate;
  stats.sequence = new FrameSequence();
  stats.arrivals = [];
  setRunningControls(true);
  setState('starting', 'Opening the microphone…');
  try {
    await opening.open(workletUrl);
  } catch (error) {
    if (mic === opening) {
      mic = null;
      setRunningControls(false);
      setState('ready', 'Ready');
      showFailure(error, rate);
    }
    return;
  }
  if (mic === opening) {
    stats.track = opening.stream.getAudioTracks()[0];
    setState('running', `Listening at ${rate} Hz`);
    holdScreen(true);
  }
}

// Stop: releases the microphone; the reading and the plot stay.
async function stop(status = 'Stopped') {
  const closing = mic;
  mic = null;
  setRunningControls(false);
  engine.reset();
  setState('ready', status);
  holdScreen(false);
  if (closing) await closing.release();
}

function onBreak(which, reason) {
  if (which !== mic) return;
  if (reason === 'ended') {
    stop();
    showMessage('ended');
  } else {
    // The browser paused the sound: what follows would not continue this block.
    engine.reset();
  }
}

// A change of the target box's text, typed or written: the engine reads it as the window does.
// The window redraws its plot for a target within the band only; one outside it (junk reads as
// 0) shows at the next redraw, off the frame.
function targetChanged() {
  targetInBand = engine.setTargetText(ui.target.value).inBand;
  ui.target.setAttribute('aria-invalid', String(!targetInBand));
  if (targetInBand) drawPlot();
  showAdvice();
}

// Writes a target into the box; as in the window, only a changed text counts as a change.
function writeTarget(text) {
  if (ui.target.value === text) return;
  ui.target.value = text;
  targetChanged();
}

// A pick of a model or a belt position writes the preset's target, replacing a typed one or one
// from a tension.
function applyPreset() {
  const model = engine.models[Number(ui.model.value)];
  writeTarget(String(ui.positionH.checked ? model.targetH : model.targetV));
  clearTensionTarget();
}

function clearTensionTarget() {
  ui.tensionTarget.value = '';
  ui.tensionNote.textContent = '';
}

// The belt figures were typed out: the tension shown, and with a target tension a new target.
function beltFiguresChanged() {
  showTension();
  const { span, mass } = spanFigures();
  const limits = engine.spanLimits;
  const tension = beltFigure(ui.tensionTarget, 'Target tension', limits.minTensionN,
    limits.maxTensionN, 'N');
  const problem = [span, mass, tension].find((f) => f.error);
  if (problem) {
    ui.tensionNote.textContent = problem.error;
    return;
  }
  if (tension.empty) {
    ui.tensionNote.textContent = '';
    return;
  }
  if (span.empty || mass.empty) {
    ui.tensionNote.textContent = 'Give the span and the mass for a target tension.';
    return;
  }
  const t = engine.tensionTarget(span.value, mass.value, tension.value);
  if (!t.inBand) {
    const box = engine.targetBox;
    ui.tensionNote.textContent = `${tension.value} N rings at ${t.hz.toFixed(1)} Hz, outside the ` +
      `plotted ${box.bandLowHz} to ${box.bandHighHz} Hz: the target stays.`;
    return;
  }
  writeTarget(t.text);
  ui.tensionNote.textContent = `${tension.value} N rings at ${t.hz.toFixed(2)} Hz: target ${t.text} Hz.`;
}

async function applySampling(changedRate) {
  if (!engine.configure(selectedRate(), selectedBins())) {
    showMessage('failed', `${selectedRate()} Hz, ${selectedBins()} samples`);
    return;
  }
  if (stats.kept) stats.keepSamples();
  // A new recording: the engine has no block to advise on until the next one.
  drawPlot();
  showAdvice();
  showTension();
  // A context runs at one rate: a new rate needs a new one.
  if (changedRate && mic) {
    await stop();
    await start();
  }
}

function fillSelect(select, values, selected, label = String) {
  select.replaceChildren(
    ...values.map((value, i) => {
      const option = new Option(label(value, i), String(typeof value === 'object' ? i : value));
      option.selected = (typeof value === 'object' ? i : value) === selected;
      return option;
    }),
  );
}

function wireControls() {
  const start0 = engine.startSettings;
  fillSelect(ui.model, engine.models, start0.model, (m) => m.name);
  (start0.positionH ? ui.positionH : ui.positionV).checked = true;
  fillSelect(ui.rate, start0.rates, start0.rate);
  fillSelect(ui.bins, start0.lengths, start0.bins);
  ui.target.maxLength = engine.targetBox.maxLength;
  applyPreset();

  ui.model.addEventListener('change', applyPreset);
  ui.positionH.addEventListener('change', applyPreset);
  ui.positionV.addEventListener('change', applyPreset);
  ui.target.addEventListener('input', () => {
    targetChanged();
    clearTensionTarget();
  });
  ui.rate.addEventListener('change', () => applySampling(true));
  ui.bins.addEventListener('change', () => applySampling(false));
  const limits = engine.spanLimits;
  for (const [input, min, max] of [
    [ui.span, limits.minSpanMm, limits.maxSpanMm],
    [ui.mass, limits.minMassGPerM, limits.maxMassGPerM],
    [ui.tensionTarget, limits.minTensionN, limits.maxTensionN],
  ]) {
    [input.min, input.max] = [min, max];
    // The tension shown follows every keystroke; a target tension is taken once typed out (Enter
    // or leaving the field), so "1000" does not set the targets of 1, 10 and 100 N on the way.
    input.addEventListener('input', showTension);
    input.addEventListener('change', beltFiguresChanged);
  }
  const controls = [ui.model, ui.positionH, ui.positionV, ui.target, ui.rate, ui.bins, ui.span,
    ui.mass, ui.tensionTarget];
  for (const control of controls) control.disabled = false;

  ui.switch.addEventListener('click', () => (mic ? stop() : start()));
  document.addEventListener('visibilitychange', () => {
    // A hidden page loses its wake lock; it is asked for again on return.
    if (document.visibilityState === 'visible' && mic) {
      mic.resume();
      holdScreen(true);
    }
  });
}

async function main() {
  const missing = missingFeature();
  if (missing) showMessage(missing);
  if (missing === 'nowasm') {
    setState('failed', 'Cannot measure here');
    return;
  }
  try {
    const { createEngine } = await import('./engine.js');
    [engine, workletUrl] = await Promise.all([createEngine(), missing ? null : loadWorklet('capture-worklet.js')]);
  } catch (error) {
    showMessage('load', error && error.message ? error.message : String(error));
    setState('failed', 'Cannot measure here');
    return;
  }
  wireControls();
  watchPlotSize();
  if (missing) {
    setState('blocked', 'Cannot record here');
    return;
  }
  ui.switch.disabled = false;
  setState('ready', 'Ready');
  performance.mark('quorvel-ready');
  // Offline after the first visit; a browser that refuses still measures online.
  navigator.serviceWorker?.register('sw.js').catch((error) => console.warn('No offline copy:', error));
}

main().catch((error) => {
  showMessage('load', error && error.message ? error.message : String(error));
  setState('failed', 'Cannot measure here');
});
