// A stand-in for the engine (web/core), kept for the browser tests while the real one is not built
// in this tree: it follows the engine's JavaScript contract with plain JavaScript and made-up
// figures, so the page's wiring can be driven. Its readings are NOT the program's.
export async function createEngine() {
  const models = [
    { name: 'Stand-in A', targetH: 124, targetV: 112 },
    { name: '800 2V', targetH: 145, targetV: 160 },
    { name: 'Stand-in B', targetH: 110, targetV: 110 },
  ];
  const startSettings = {
    rates: [48000, 44100, 22050, 11025, 5512],
    lengths: [16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64],
    rate: 5512, bins: 8192, model: 2, positionH: true,
  };
  let rate = startSettings.rate, bins = startSettings.bins, target = 110;
  let block = [], index = 0, total = 0, kept = 50, trace = null;

  function measure(samples) {
    const points = [];
    let best = -Infinity, bestHz = kept, own = false;
    for (let k = Math.ceil((50 * bins) / rate); (k * rate) / bins <= 200; k++) {
      const w = (2 * Math.PI * k) / bins;
      let re = 0, im = 0;
      for (let n = 0; n < bins; n++) { re += samples[n] * Math.cos(w * n); im -= samples[n] * Math.sin(w * n); }
      const db = 20 * Math.log10(Math.hypot(re, im) + 1e-7);
      const hz = (k * rate) / bins;
      points.push([hz, db]);
      if (hz > 55 && db > -80 && db > best) { best = db; bestHz = hz; own = true; }
    }
    if (own) kept = bestHz;
    trace = points;
    return { own, level: best };
  }

  return {
    startSettings, models,
    configure(r, b) {
      if (!startSettings.rates.includes(r) || !startSettings.lengths.includes(b)) return false;
      rate = r; bins = b; block = []; index = 0; total = 0; kept = 50; trace = null;
      return true;
    },
    setTarget(hz) { target = hz; },
    reset() { total += block.length; block = []; },
    push(samples) {
      const out = [];
      for (const s of samples) {
        block.push(Math.round(s * 32768) / 32768);
        if (block.length === bins) {
          const { own, level } = measure(block);
          const overload = block.some((v) => Math.abs(v) > 0.5);
          out.push({ index: index++, startSample: total, readout: String(Math.round(kept)),
            readingHz: Math.round(kept), estimateHz: own ? kept : 0, ownPeak: own, levelDb: level,
            overload, traceColor: overload ? 0x0000ff : 0x10ff10 });
          total += bins; block = [];
        }
      }
      return out;
    },
    drawPlot(ctx, w, h, dpr) {
      // Device pixels, each vertical line on one column.
      const W = Math.round(w * dpr), H = Math.round(h * dpr);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.fillStyle = '#000'; ctx.fillRect(0, 0, W, H);
      ctx.lineWidth = 1;
      const x = (hz) => Math.round(((hz - 50) / 150) * (W - 1)) + 0.5;
      const vline = (hz, colour) => { ctx.strokeStyle = colour; ctx.beginPath(); ctx.moveTo(x(hz), 0); ctx.lineTo(x(hz), H); ctx.stroke(); };
      for (let i = 0; i <= 10; i++) vline(50 + 15 * i, '#464646');
      if (target >= 50 && target <= 200) vline(target, '#ff0000');
      if (trace) {
        ctx.strokeStyle = '#10ff10'; ctx.beginPath();
        trace.forEach(([hz, db], i) => { const y = (-db / 80) * H; i ? ctx.lineTo(x(hz), y) : ctx.moveTo(x(hz), y); });
        ctx.stroke();
        vline(kept, '#ffff00');
      }
    },
  };
}
