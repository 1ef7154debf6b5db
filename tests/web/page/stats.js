// What the page does, recorded from its announcements (the 'quorvel:*' events app.js dispatches on
// window) for the browser tests and the figures of docs/performance.md. A plain script that the
// tests run in the page before its own (or, where a driver cannot, before Start); the shipped page
// never loads it. Everything it keeps is bounded, so an hour's recording keeps its memory flat.
(() => {
  if (window.quorvelStats) return;
  const stats = {
    inputRate: 0,   // the rate the browser runs the microphone at
    track: null,    // the microphone's track while recording (the browser counts its frames)
    batches: 0,     // batches handed to the engine
    frames: 0,      // their frames
    arrivals: [],   // [frame after the batch, arrival time (performance.now() ms)], newest 50000+
    gaps: [],       // { frame, lost } of each gap, newest 1000
    lostFrames: 0,
    blocks: [],     // { index, readout, readingHz, estimateHz, ownPeak, startSample, endFrame,
                    //   shownAt, freshFrame, sinceFresh }, newest 1000: freshFrame is the context
                    //   frame where the engine's input was last fresh (Start, a gap, a new rate
                    //   or length), and the block ends (sinceFresh + 1) blocks after it
    plucks: [],     // the engine's plucks of the series since Start or a new rate or length, as
                    //   announced (the protocol's fields and readout), with shownAt, newest 1000
    series: null,   // the series after the latest pluck
    freshFrame: null,
    sinceFresh: 0,
    firstBlockEnd: null,  // context frame after the first block since Start
    blocksSinceStart: 0,
    // Off unless keepSamples() turns it on: the microphone's samples since the engine's input was
    // last fresh (Start, a gap or a new rate or length), and the blocks shown since then, so a
    // test can measure the very same sound with quorvel-measure.
    kept: null,
    keepLimit: 48000 * 60,
    keepSamples() {
      this.kept = { chunks: [], frames: 0, blocks: [], plucks: [], full: false };
    },
    // The kept samples as base64 of their little-endian float32 bytes, the blocks since, and all
    // blocks since Start (more than those kept when a gap came after the first block began).
    keptSound() {
      if (!this.kept) return null;
      const all = new Float32Array(this.kept.frames);
      let at = 0;
      for (const c of this.kept.chunks) { all.set(c, at); at += c.length; }
      let binary = '';
      const bytes = new Uint8Array(all.buffer);
      for (let i = 0; i < bytes.length; i += 0x8000) {
        binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      return {
        rate: this.inputRate,
        base64: btoa(binary),
        blocks: this.kept.blocks,
        plucks: this.kept.plucks,
        full: this.kept.full,
        blocksSinceStart: this.blocksSinceStart,
        gaps: this.gaps,
      };
    },
  };
  const fresh = () => {
    stats.freshFrame = null;
    stats.sinceFresh = 0;
    if (stats.kept) stats.keepSamples();
  };
  const on = (name, f) => window.addEventListener(`quorvel:${name}`, (e) => f(e.detail));
  on('start', ({ inputRate }) => {
    stats.inputRate = inputRate;
    stats.firstBlockEnd = null;
    stats.blocksSinceStart = 0;
    stats.gaps = [];
    stats.lostFrames = 0;
    fresh();
    newSeries();
  });
  on('recording', ({ track }) => { stats.track = track; });
  // A new series: the plucks the page holds start again.
  const newSeries = () => {
    stats.plucks = [];
    stats.series = null;
  };
  on('configure', () => {
    fresh();
    newSeries();
  });
  on('gap', (gap) => {
    if (stats.gaps.length >= 1000) stats.gaps.shift();
    stats.gaps.push(gap);
    if (gap.lost > 0) stats.lostFrames += gap.lost;
    fresh();
  });
  on('sound', ({ frame, samples }) => {
    stats.freshFrame ??= frame;
    stats.batches++;
    stats.frames += samples.length;
    if (stats.arrivals.length >= 100000) stats.arrivals.splice(0, 50000);
    stats.arrivals.push([frame + samples.length, performance.now()]);
    const kept = stats.kept;
    if (kept && !kept.full) {
      if (kept.frames + samples.length > stats.keepLimit) kept.full = true;
      else {
        kept.chunks.push(Float32Array.from(samples));
        kept.frames += samples.length;
      }
    }
  });
  on('block', ({ result, endFrame }) => {
    const block = {
      index: result.index,
      readout: result.readout,
      readingHz: result.readingHz,
      estimateHz: result.estimateHz,
      ownPeak: result.ownPeak,
      startSample: result.startSample,
      endFrame,
      shownAt: performance.now(),
      freshFrame: stats.freshFrame,
      sinceFresh: stats.sinceFresh++,
    };
    stats.firstBlockEnd ??= endFrame;
    stats.blocksSinceStart++;
    if (stats.blocks.length >= 1000) stats.blocks.shift();
    stats.blocks.push(block);
    if (stats.kept && !stats.kept.full) stats.kept.blocks.push(block);
  });
  on('pluck', ({ pluck, series }) => {
    const kept = { ...pluck, shownAt: performance.now() };
    if (stats.plucks.length >= 1000) stats.plucks.shift();
    stats.plucks.push(kept);
    stats.series = series;
    if (stats.kept && !stats.kept.full) stats.kept.plucks.push(kept);
  });
  window.quorvelStats = stats;
})();
