// Quorvel's core for the web page: the desktop window's block path, readout and plot, compiled to
// WebAssembly (quorvel_core.js + quorvel_core.wasm beside this file). Every rule the page shows
// comes from here: the start settings, the model table, the reading of a block and the plot.
// Runs in a browser's main thread and under node (20 and later).
import createQuorvelCore from './quorvel_core.js';

// &H00BBGGRR (red in the low byte) as a CSS colour.
function cssColor(bgr) {
  return `rgb(${bgr & 0xff},${(bgr >> 8) & 0xff},${(bgr >> 16) & 0xff})`;
}

// Resolves to the engine once the module is compiled. `options` go to the emscripten module
// (e.g. `wasmBinary` to hand it the compiled bytes, `locateFile` to find quorvel_core.wasm
// elsewhere).
export async function createEngine(options = {}) {
  const settings = { ...options };
  // The module is built for the web, where it fetches its .wasm; node's fetch cannot read a file,
  // so under node the bytes are read here and handed over.
  if (!settings.wasmBinary && typeof process === 'object' && process.versions?.node) {
    const { readFile } = await import('node:fs/promises');
    settings.wasmBinary = await readFile(new URL('./quorvel_core.wasm', import.meta.url));
  }
  const core = await createQuorvelCore(settings);
  const call = (name, ret, args = []) => core.cwrap(name, ret, args);
  const c = {
    layouts: call('qv_layouts', 'number'),
    layout: call('qv_layout', 'string', ['number']),
    layoutFields: call('qv_layout_fields', 'number', ['number']),
    layoutField: call('qv_layout_field', 'string', ['number', 'number']),
    layoutFlag: call('qv_layout_flag', 'number', ['number', 'number']),
    units: call('qv_units', 'number'),
    unit: call('qv_unit', 'string', ['number']),
    inUnit: call('qv_in_unit', 'number', ['number', 'number']),
    callKinds: call('qv_call_kinds', 'number'),
    callKind: call('qv_call_kind', 'string', ['number']),
    callFloats: call('qv_call_floats', 'number'),
    figures: call('qv_figures', 'number'),
    figure: call('qv_figure', 'string', ['number']),
    figureMin: call('qv_figure_min', 'number', ['number']),
    figureMax: call('qv_figure_max', 'number', ['number']),
    figureRange: call('qv_figure_range', 'string', ['number']),
    rateCount: call('qv_rate_count', 'number'),
    rate: call('qv_rate', 'number', ['number']),
    lengthCount: call('qv_length_count', 'number'),
    length: call('qv_length', 'number', ['number']),
    startRate: call('qv_start_rate', 'number'),
    startBins: call('qv_start_bins', 'number'),
    startModel: call('qv_start_model', 'number'),
    startPositionH: call('qv_start_position_h', 'number'),
    startPlucks: call('qv_start_plucks', 'number'),
    startTolerance: call('qv_start_tolerance', 'number'),
    modelCount: call('qv_model_count', 'number'),
    modelName: call('qv_model_name', 'string', ['number']),
    modelTarget: call('qv_model_target', 'number', ['number', 'number']),
    configure: call('qv_configure', 'number', ['number', 'number']),
    setTargetText: call('qv_set_target_text', 'number', ['string']),
    targetHz: call('qv_target_hz', 'number'),
    textInBand: call('qv_text_in_band', 'number', ['string']),
    targetMaxLength: call('qv_target_max_length', 'number'),
    targetBand: call('qv_target_band', 'number', ['number']),
    reset: call('qv_reset', 'number'),
    setInputRate: call('qv_set_input_rate', 'number', ['number']),
    input: call('qv_input', 'number', ['number']),
    push: call('qv_push', 'number', ['number']),
    results: call('qv_results', 'number'),
    readout: call('qv_readout', 'string', ['number']),
    pluckCount: call('qv_pluck_count', 'number'),
    plucks: call('qv_plucks', 'number'),
    pluckReadout: call('qv_pluck_readout', 'string', ['number']),
    newSeries: call('qv_new_series', null),
    setSeriesPlucks: call('qv_set_series_plucks', 'number', ['number']),
    setTolerance: call('qv_set_tolerance', 'number', ['number']),
    series: call('qv_series', 'number'),
    seriesFields: call('qv_series_fields', 'number'),
    seriesWord: call('qv_series_word', 'string'),
    seriesBand: call('qv_series_band', 'string'),
    seriesAdvice: call('qv_series_advice', 'string'),
    seriesHint: call('qv_series_hint', 'string'),
    seriesTension: call('qv_series_tension', 'number', ['number', 'number']),
    draw: call('qv_draw', 'number'),
    calls: call('qv_calls', 'number'),
    advice: call('qv_advice', 'string'),
    latestTension: call('qv_latest_tension', 'number', ['number', 'number']),
    tensionFromEstimate: call('qv_tension_from_estimate', 'number'),
    tensionTarget: call('qv_tension_target', 'number', ['number', 'number', 'number']),
    tension: call('qv_tension', 'number', ['number', 'number', 'number']),
    frequency: call('qv_frequency', 'number', ['number', 'number', 'number']),
  };
  const list = (count, item) => Array.from({ length: count() }, (_, i) => item(i));
  // The protocol (protocol.h), by name: the fields of a result, a pluck and the series in their
  // order (flags read as booleans), the drawing calls' kinds by number.
  const layouts = Object.fromEntries(list(c.layouts, (l) => [c.layout(l),
    list(() => c.layoutFields(l), (i) => ({ name: c.layoutField(l, i), flag: c.layoutFlag(l, i) === 1 }))]));
  const fields = layouts.result;
  // One record of a layout read from the module's doubles at index `r`.
  const record = (layout, f, r, into = {}) => {
    layout.forEach(({ name, flag }, k) => { into[name] = flag ? f[r + k] === 1 : f[r + k]; });
    return into;
  };
  // The plucks the last push or reset measured.
  const readPlucks = (count) => {
    const base = c.plucks() >> 3;
    return Array.from({ length: count }, (_, i) =>
      record(layouts.pluck, core.HEAPF64, base + i * layouts.pluck.length, { readout: c.pluckReadout(i) }));
  };
  const kind = Object.fromEntries(list(c.callKinds, (i) => [c.callKind(i), i]));
  const callFloats = c.callFloats();

  const startSettings = Object.freeze({
    rates: Object.freeze(list(c.rateCount, c.rate)),
    lengths: Object.freeze(list(c.lengthCount, c.length)),
    rate: c.startRate(),
    bins: c.startBins(),
    model: c.startModel(),
    positionH: c.startPositionH() === 1,
    plucks: c.startPlucks(),
    toleranceHz: c.startTolerance(),
  });
  // The target box: how many characters may be typed into it, and the plotted band (Hz) its
  // number must lie in for the red line to stand in the frame.
  const targetBox = Object.freeze({
    maxLength: c.targetMaxLength(),
    bandLowHz: c.targetBand(0),
    bandHighHz: c.targetBand(1),
  });
  const models = Object.freeze(list(c.modelCount, (i) => Object.freeze({
    name: c.modelName(i),
    targetH: c.modelTarget(i, 1),
    targetV: c.modelTarget(i, 0),
  })));

  // The figures the settings take, by name (span in mm, mass in g/m, tension in N, the series'
  // plucks and its tolerance in Hz): their accepted range and what to give, in quorvel-measure's
  // words ("a span in millimetres from 1 to 10000").
  const figures = Object.freeze(Object.fromEntries(list(c.figures, (i) => [c.figure(i), Object.freeze({
    min: c.figureMin(i),
    max: c.figureMax(i),
    range: c.figureRange(i),
  })])));
  const text = (line) => (line === '' ? null : line);
  // The units a tension is shown in, in their list order: their symbols ("N", "lbf", "kgf").
  const units = Object.freeze(list(c.units, c.unit));

  return {
    startSettings,
    targetBox,
    models,
    figures,
    units,
    // The drawing calls' kinds by name: their numbers in plotCalls().
    callKinds: Object.freeze(kind),

    // A rate and an FFT length from the start lists: true, and a fresh block and kept peak, as a
    // new recording; anything else: false, and nothing changes.
    configure(rate, bins) {
      return Number.isInteger(rate) && Number.isInteger(bins) && c.configure(rate, bins) === 1;
    },

    // The target box's text, read as the window reads it (its leading number; 0 without one):
    // the target for the red line and the advice from now on. Returns the target and whether it
    // lies in the plotted band, that is whether the plot is redrawn for it now; a target outside
    // the band shows at the next redraw, off the frame.
    setTargetText(text) {
      const inBand = c.setTargetText(String(text)) === 1;
      return { hz: c.targetHz(), inBand };
    },

    // Whether a text's number lies in the plotted band (the text is not taken).
    targetInBand(text) {
      return c.textInBand(String(text)) === 1;
    },

    // Drops the unfinished block and what the resampler holds (Stop, or a gap in the sound); the
    // kept peak and the plot stay. A pluck still waiting for its window is measured on what it
    // has: returns the plucks it measured (as plucks() does after a push), and the next sound
    // starts a fresh pluck detector. The series stays.
    reset() {
      return readPlucks(c.reset());
    },

    // The rate push()'s samples come at (the microphone's, Hz, 1000..768000): they are resampled
    // to the reading rate as quorvel-measure resamples a recording. Drops the unfinished block.
    // false for a rate out of that range, and nothing changes.
    setInputRate(rate) {
      return Number.isInteger(rate) && c.setInputRate(rate) === 1;
    },

    // Samples in -1..1 at the input rate (a Float32Array or an array of numbers, any length, each
    // call continuing the last), resampled to the reading rate, quantised to 16 bits in the core
    // and appended to the current block. Returns the blocks they finished, oldest first: the
    // protocol's fields by name (index, startSample, readingHz, estimateHz, levelDb, ownPeak,
    // traceColor, overload) and the readout text.
    push(samples) {
      const n = samples.length;
      if (!n) return [];
      // qv_input may grow the module's memory, which replaces the heap views: read them after.
      const at = c.input(n) >> 2;
      core.HEAPF32.set(samples, at);
      const count = c.push(n);
      const base = c.results() >> 3;
      const f = core.HEAPF64;
      const out = [];
      for (let i = 0; i < count; ++i) {
        const r = base + i * fields.length;
        out.push(record(fields, f, r, { readout: c.readout(i) }));
      }
      return out;
    },

    // The plucks the last push measured, oldest first (usually none): the protocol's fields by
    // name (number in the series, timeS from where the input was last fresh, readingHz,
    // estimateHz and hintHz (0: none), levelDb, overload, clear, cutShort, inSeries) and the
    // whole-hertz readout text, as the window's large digits would show it.
    plucks() {
      return readPlucks(c.pluckCount());
    },

    // A new series (Start): the plucks so far are forgotten.
    newSeries() {
      c.newSeries();
    },

    // How many plucks the series takes (a whole number in figures.plucks' range) and the band's
    // half width in hertz (figures.tolerance's range): true when taken; anything else is refused
    // and nothing changes.
    setSeriesPlucks(count) {
      return typeof count === 'number' && c.setSeriesPlucks(count) === 1;
    },
    setTolerance(hz) {
      return typeof hz === 'number' && c.setTolerance(hz) === 1;
    },

    // The latest plucks that count, judged against the current target and tolerance: the
    // protocol's fields (count, wanted, meanHz, spreadHz, steady, hintCount, hintHz), the plucks'
    // estimates (oldest first), the word "steady" or "pluck again", the band word ("low",
    // "in band", "high"; null without a pluck or with a target outside the plotted band), the
    // advice on the mean ("124.0 Hz, target 124 ± 2: on target") and the hint in words ("by 2 of
    // the 3 plucks the belt may ring at f/2, 62.0 Hz, not 124.0 Hz"), each null without one.
    series() {
      const count = c.series();
      const base = c.seriesFields() >> 3;
      const f = core.HEAPF64;
      const s = record(layouts.series, f, base);
      s.estimatesHz = Array.from(f.subarray(base + layouts.series.length, base + layouts.series.length + count));
      s.word = c.seriesWord();
      s.band = text(c.seriesBand());
      s.advice = text(c.seriesAdvice());
      s.hint = text(c.seriesHint());
      return s;
    },

    // The series' mean as a tension for a span (mm, g/m), in newtons; null without a pluck in the
    // series or with figures outside their ranges.
    seriesTension(spanMm, massGPerM) {
      const newtons = c.seriesTension(Number(spanMm), Number(massGPerM));
      return Number.isNaN(newtons) ? null : newtons;
    },

    // A tension in newtons in the unit of that index in `units`.
    inUnit(newtons, unit) {
      return c.inUnit(Number(newtons), unit);
    },

    // What to do about the belt after the latest block, against the current target: on the
    // block's finer estimate when it has one ("124.3 Hz, target 110: 14.3 Hz above, slacken the
    // belt"), else on its whole-hertz reading ("124 Hz, target 110: 14 Hz above, ..."). null before
    // a block and while the target lies outside the plotted band.
    advice() {
      return text(c.advice());
    },

    // The tension the latest block means for a span (mm, g/m): { newtons, fromEstimate }, from the
    // block's estimate when it has one, else from its whole-hertz reading; null before a block or
    // with figures outside their ranges.
    latestTension(spanMm, massGPerM) {
      const newtons = c.latestTension(Number(spanMm), Number(massGPerM));
      return Number.isNaN(newtons) ? null : { newtons, fromEstimate: c.tensionFromEstimate() === 1 };
    },

    // The target for a tension (N) of a span (mm, g/m), as quorvel-measure sets it: { hz, text,
    // inBand }, the frequency the span rings at, the target in whole hertz as the target box takes
    // it and whether that lies in the plotted band; null with figures outside their ranges.
    tensionTarget(spanMm, massGPerM, tensionN) {
      const args = [Number(spanMm), Number(massGPerM), Number(tensionN)];
      const target = c.tensionTarget(...args);
      if (Number.isNaN(target)) return null;
      const digits = String(target);
      return { hz: c.frequency(...args), text: digits, inBand: this.targetInBand(digits) };
    },

    // A belt span's tension in newtons when it rings at `hz`, and the frequency it rings at under
    // `tensionN`; span in millimetres, mass in grams per metre, within their ranges (NaN outside).
    tension(spanMm, massGPerM, hz) {
      return c.tension(Number(spanMm), Number(massGPerM), Number(hz));
    },
    frequency(spanMm, massGPerM, tensionN) {
      return c.frequency(Number(spanMm), Number(massGPerM), Number(tensionN));
    },

    // The current frame as the plot functions drew it: six floats a call (its kind's number, see
    // callKinds; four arguments in plot units; colour &H00BBGGRR), a copy.
    plotCalls() {
      const count = c.draw();
      const at = c.calls() >> 2;
      return core.HEAPF32.slice(at, at + count * callFloats);
    },

    // Paints the current frame on a CanvasRenderingContext2D whose backing store is
    // cssWidth * devicePixelRatio by cssHeight * devicePixelRatio pixels: the window's plot calls,
    // mapped from plot units to the canvas, lines one CSS pixel wide.
    drawPlot(ctx, cssWidth, cssHeight, devicePixelRatio = 1) {
      const f = this.plotCalls();
      const count = f.length / callFloats;
      const width = cssWidth * devicePixelRatio;
      const height = cssHeight * devicePixelRatio;
      const lineWidth = Math.max(1, Math.round(devicePixelRatio));
      // Pixel centres for an odd width, pixel edges for an even one, so lines stay sharp.
      const snap = (p) => Math.floor(p) + (lineWidth % 2) * 0.5;
      let left = 0, top = 0, unitsWide = 1, unitsHigh = 1, back = 0;
      let stroke = -1;  // colour of the open path, -1 when none is open
      const flush = () => {
        if (stroke >= 0) ctx.stroke();
        stroke = -1;
      };
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.lineWidth = lineWidth;
      ctx.lineCap = 'square';
      for (let i = 0; i < count; ++i) {
        const k = i * callFloats;
        const call = f[k];
        if (call === kind.backColor) {
          back = f[k + 5];
        } else if (call === kind.scale) {
          if (f[k + 3] !== 0 && f[k + 4] !== 0) {  // no mapping without a size: keep the old one
            [left, top, unitsWide, unitsHigh] = [f[k + 1], f[k + 2], f[k + 3], f[k + 4]];
          }
        } else if (call === kind.clear) {
          flush();
          ctx.fillStyle = cssColor(back);
          ctx.fillRect(0, 0, width, height);
        } else if (call === kind.line) {
          const colour = f[k + 5];
          if (colour !== stroke) {
            flush();
            ctx.strokeStyle = cssColor(colour);
            ctx.beginPath();
            stroke = colour;
          }
          const x = (u) => snap((u - left) * width / unitsWide);
          const y = (u) => snap((u - top) * height / unitsHigh);
          ctx.moveTo(x(f[k + 1]), y(f[k + 2]));
          ctx.lineTo(x(f[k + 3]), y(f[k + 4]));
        }
      }
      flush();
      ctx.restore();
    },
  };
}
