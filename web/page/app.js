// The page: wires the controls to the engine (the program's core in WebAssembly) and the
// microphone to engine.push. Every rule it shows (the model list and its targets, the start
// settings, the reading, the plot, the advice, the plucks and their series) comes from the engine;
// this file only moves values.
import { Microphone, failureKind, loadWorklet } from './capture.js';
import { History } from './history.js';
import { PluckSettings } from './plucks.js';
import { TensionSettings } from './tension.js';

const $ = (id) => document.getElementById(id);
const ui = {
  status: $('status'),
  message: $('message'),
  canvas: $('plot'),
  reading: $('reading'),
  live: $('live'),
  advice: $('advice'),
  series: $('series'),
  hint: $('hint'),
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
  plucks: $('plucks'),
  tolerance: $('tolerance'),
  unit: $('unit'),
  pluckNote: $('pluck-note'),
  historyNote: $('history-note'),
  historyList: $('history-list'),
  export: $('export'),
  share: $('share'),
  clear: $('clear'),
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
function showFailure(error) {
  showMessage(failureKind(error), `${error.name}: ${error.message}`);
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

// What the page does, announced as events on window for whoever listens: the browser tests and
// the figures of docs/performance.md record them (tests/web/page/stats.js); the page itself never
// listens. 'start' { inputRate } as Start opens the microphone (the engine's input is then fresh);
// 'recording' { track } once it runs; 'sound' { frame, samples }
// for each batch handed to the engine; 'gap' { frame, lost }; 'block' { result, endFrame } for
// each block a batch finished (endFrame: the context frame after that batch); 'pluck' { pluck,
// series } for each pluck the engine measured (with the series after it); 'configure'
// { rate, bins } for a new reading rate or length.
function announce(name, detail) {
  window.dispatchEvent(new CustomEvent(`quorvel:${name}`, { detail }));
}

let engine = null;
let tension = null;      // the belt settings (tension.js)
let pluckSettings = null;  // the series' settings (plucks.js)
let history = null;      // the plucks kept on this device (history.js)
let held = null;         // the latest pluck of the series the large digits hold; null: live
let liveReadout = null;  // the latest block's readout; null before one since Configure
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

// The advice is the engine's: on the series' mean against the band once a pluck is in the
// series (its verdict in colour), else on its latest block; a target outside the plotted band
// gets a hint instead.
function showAdvice() {
  const box = engine.targetBox;
  const series = engine.series();
  delete ui.advice.dataset.band;
  if (!targetInBand) {
    ui.advice.textContent = `Type a target from ${box.bandLowHz} to ${box.bandHighHz} Hz, or pick a bike.`;
    ui.advice.dataset.kind = 'hint';
  } else if (series.advice) {
    ui.advice.textContent = series.advice;
    ui.advice.dataset.kind = 'verdict';
    ui.advice.dataset.band = series.band;
  } else {
    ui.advice.textContent = engine.advice() ?? '';
    ui.advice.dataset.kind = 'advice';
  }
}

// The series under the digits: each pluck's estimate, the mean, the spread and whether to pluck
// again, with the mean's tension where a span and a mass are given; the harmonic hint in words.
function showSeries() {
  const s = engine.series();
  ui.series.hidden = s.count === 0;
  ui.hint.hidden = !s.hint;
  ui.hint.textContent = s.hint ? `Hint: ${s.hint}` : '';
  if (s.count === 0) {
    ui.series.textContent = '';
    return;
  }
  const span = tension.span();
  const newtons = span ? engine.seriesTension(span.mm, span.gPerM) : null;
  ui.series.textContent = `Plucks ${s.estimatesHz.map((hz) => hz.toFixed(1)).join(', ')} Hz` +
    ` (${s.count} of ${s.wanted}): mean ${s.meanHz.toFixed(1)}, spread ${s.spreadHz.toFixed(1)} Hz` +
    `${newtons === null ? '' : `, ${tension.text(newtons)}`}: ${s.word}`;
  ui.series.dataset.steady = String(s.steady);
}

// The large digits: the held pluck's reading, or before the first pluck of the series the live
// one. The live line follows every block.
function showReading() {
  ui.reading.textContent = held ? held.readout : liveReadout ?? '';
  ui.reading.dataset.held = String(Boolean(held));
  ui.live.textContent = liveReadout === null ? '' : `Live ${liveReadout} Hz`;
}

function showAll() {
  showReading();
  showAdvice();
  showSeries();
  tension.show();
}

// A new series (Start, a new rate or length): the digits follow the live reading again.
function newSeries() {
  engine.newSeries();
  held = null;
  showAll();
}

// The plucks the engine measured: announced; each that counts in the series is held in the large
// digits and kept in the history. A verdict gives a short vibration where the browser can.
function takePlucks(plucks) {
  if (!plucks.length) return;
  const series = engine.series();
  let counted = false;
  for (const pluck of plucks) {
    announce('pluck', { pluck, series });
    if (!pluck.inSeries) continue;
    counted = true;
    held = pluck;
    const span = tension.span();
    const hz = pluck.estimateHz > 0 ? pluck.estimateHz : pluck.readingHz;
    const newtons = span ? engine.tension(span.mm, span.gPerM, hz) : NaN;
    history.add({
      time: new Date().toISOString(),
      model: engine.models[Number(ui.model.value)].name,
      position: ui.positionH.checked ? 'H' : 'V',
      target: ui.target.value,
      readingHz: pluck.readingHz,
      estimateHz: pluck.estimateHz > 0 ? pluck.estimateHz : null,
      tensionN: Number.isNaN(newtons) ? null : newtons,
    });
  }
  if (!counted) return;
  showAll();
  if (series.band) {
    try {
      navigator.vibrate?.(series.band === 'in band' ? 80 : [60, 80, 60]);
    } catch {
      // No vibration here: the colour says it.
    }
  }
}

function showResult(result) {
  liveReadout = result.readout;
  showReading();
  showAdvice();
  tension.show();
  drawPlot();
}

// A batch of sound: every block it finished is announced, the latest one shown; then the plucks
// it finished.
function onSound(frame, samples) {
  announce('sound', { frame, samples });
  const results = engine.push(samples);
  if (results.length) {
    showResult(results[results.length - 1]);
    for (const result of results) announce('block', { result, endFrame: frame + samples.length });
  }
  takePlucks(engine.plucks());
}

// A gap in the sound: a block holds contiguous sound only, so the unfinished one goes; a pluck
// waiting for its window is measured on what it has.
function onGap(gap) {
  takePlucks(engine.reset());
  announce('gap', gap);
}

function selectedRate() { return Number(ui.rate.value); }
function selectedBins() { return Number(ui.bins.value); }

function setRunningControls(running) {
  ui.switch.textContent = running ? 'Stop' : 'Start';
  ui.switch.setAttribute('aria-pressed', String(running));
}

// Start: opens the microphone at the device's own rate. Runs inside the click, so the
// AudioContext may start.
async function start() {
  clearMessage();
  let opening;
  try {
    opening = new Microphone({ onSound, onGap, onBreak: (reason) => onBreak(opening, reason) });
  } catch (error) {
    showFailure(error);  // the browser could not make an audio context at all
    return;
  }
  mic = opening;
  // The tensioner may have been turned since the last plucks: a new series.
  newSeries();
  // Before any sound arrives: the engine resamples from the rate the browser runs the device at.
  engine.setInputRate(opening.rate);
  announce('start', { inputRate: opening.rate });
  setRunningControls(true);
  setState('starting', 'Opening the microphone…');
  try {
    await opening.open(workletUrl);
  } catch (error) {
    if (mic === opening) {
      mic = null;
      setRunningControls(false);
      setState('ready', 'Ready');
      showFailure(error);
    }
    return;
  }
  if (mic === opening) {
    setState('running', `Listening at ${selectedRate()} Hz`);
    announce('recording', { track: opening.stream.getAudioTracks()[0] });
    holdScreen(true);
  }
}

// Stop: releases the microphone; the reading and the plot stay.
async function stop(status = 'Stopped') {
  const closing = mic;
  mic = null;
  setRunningControls(false);
  takePlucks(engine.reset());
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
    takePlucks(engine.reset());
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
  showSeries();  // the hint weighs the reading against the target too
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
  tension.clearTarget();
}

function applySampling() {
  if (!engine.configure(selectedRate(), selectedBins())) {
    showMessage('failed', `${selectedRate()} Hz, ${selectedBins()} samples`);
    return;
  }
  announce('configure', { rate: selectedRate(), bins: selectedBins() });
  // A new recording: the engine has no block to advise on until the next one, and a new series.
  // The microphone runs on: the engine resamples it to the new rate.
  held = null;
  drawPlot();
  showAll();
  if (mic) setState('running', `Listening at ${selectedRate()} Hz`);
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
  pluckSettings = new PluckSettings(engine, ui, () => {
    showAll();
    history.show();
  });
  const unit = () => pluckSettings.unit();
  tension = new TensionSettings(engine, ui, writeTarget, unit);
  history = new History(engine, ui, unit);
  pluckSettings.wire();
  tension.wire();
  history.wire();
  // A span and a mass give the series' mean a tension too.
  for (const input of [ui.span, ui.mass]) input.addEventListener('input', showSeries);
  applyPreset();

  ui.model.addEventListener('change', applyPreset);
  ui.positionH.addEventListener('change', applyPreset);
  ui.positionV.addEventListener('change', applyPreset);
  ui.target.addEventListener('input', () => {
    targetChanged();
    tension.clearTarget();
  });
  ui.rate.addEventListener('change', applySampling);
  ui.bins.addEventListener('change', applySampling);
  const controls = [ui.model, ui.positionH, ui.positionV, ui.target, ui.rate, ui.bins];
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
