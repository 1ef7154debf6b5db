// The microphone: getUserMedia with the voice processing off, an AudioContext at the device's own
// rate (every engine runs that; the core resamples to the reading rate) and an AudioWorklet that
// hands over batches of contiguous sound. Knows nothing of the engine or the page; app.js wires
// the batches to engine.push and a gap to engine.reset.

// Follows the context frame numbers of the batches as they arrive, so that a block is only ever
// made of contiguous sound. take() says how many frames are missing just before a batch.
export class FrameSequence {
  static KEPT_GAPS = 1000;

  constructor() {
    this.next = null;    // frame expected next; null before the first batch
    this.frames = 0;     // frames taken
    this.lostFrames = 0; // frames missing between batches
    this.gapCount = 0;   // discontinuities so far
    this.gaps = [];      // { frame, lost } for the newest KEPT_GAPS discontinuities, oldest first
  }

  // `frame`: context frame of the batch's first sample; `length`: its frame count. Returns 0 when
  // the batch continues the last one (or is the first), else the frames skipped (negative for
  // a batch that overlaps the last one, which a browser should never send).
  take(frame, length) {
    let lost = 0;
    if (this.next !== null && frame !== this.next) {
      lost = frame - this.next;
      if (lost > 0) this.lostFrames += lost;
      this.gapCount++;
      if (this.gaps.length >= FrameSequence.KEPT_GAPS) this.gaps.shift();
      this.gaps.push({ frame: this.next, lost });
    }
    this.next = frame + length;
    this.frames += length;
    return lost;
  }
}

// The worklet's code as a blob address, read once while the page loads: starting a recording later
// then needs no request (the page makes none after it has loaded).
export async function loadWorklet(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  const code = await response.text();
  return URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
}

// Which message an error of opening the microphone calls for.
export function failureKind(error) {
  switch (error && error.name) {
    case 'NotAllowedError':
    case 'SecurityError':
      return 'denied';
    case 'NotFoundError':
    case 'OverconstrainedError':
      return 'nomic';
    case 'NotReadableError':
    case 'AbortError':
      return 'busy';
    default:
      return 'failed';
  }
}

// How long a batch of the worklet lasts at most: about 40 messages a second at any rate, and a
// block's last sound reaches the engine at most this much later than with one message a quantum.
export const BATCH_SECONDS = 0.025;

// Frames in a batch at `rate`: whole render quanta of 128 frames, at least one.
export function batchFrames(rate) {
  return 128 * Math.max(1, Math.floor((rate * BATCH_SECONDS) / 128));
}

// An open microphone. Create it inside the user's click (the AudioContext may only start then),
// then await open(). `rate` is the rate the browser runs it at.
//   onSound(frame, samples): each batch (Float32Array, -1..1, mono) and its first context frame;
//   onGap(gap): before a batch that does not continue the last one ({ frame, lost }): what came
//     before it cannot be continued, so the unfinished block must go;
//   onBreak(reason): the sound stopped flowing by itself ('ended': the device went away;
//     'suspended': the browser paused the context, e.g. a phone call).
export class Microphone {
  constructor({ onSound, onGap, onBreak }) {
    this.onSound = onSound;
    this.onGap = onGap;
    this.onBreak = onBreak;
    this.sequence = new FrameSequence();
    this.stream = null;
    this.source = null;
    this.node = null;
    this.closed = false;
    this.closing = null;
    // No rate asked: every engine runs the device's own, and none can refuse it.
    this.context = new AudioContext({ latencyHint: 'interactive' });
    this.rate = this.context.sampleRate;
    this.context.resume().catch(() => {});
  }

  async open(workletUrl) {
    try {
      this.stream = await navigator.mediaDevices.getUserMedia({
        audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
        video: false,
      });
      if (this.closed) return this.release();
      await this.context.audioWorklet.addModule(workletUrl);
      if (this.closed) return this.release();
      this.source = this.context.createMediaStreamSource(this.stream);
      // Mono by the node's own down-mix; no output, so nothing is ever played back.
      this.node = new AudioWorkletNode(this.context, 'quorvel-capture', {
        numberOfInputs: 1,
        numberOfOutputs: 0,
        channelCount: 1,
        channelCountMode: 'explicit',
        channelInterpretation: 'speakers',
        processorOptions: { batchFrames: batchFrames(this.rate) },
      });
      this.node.port.onmessage = (e) => this.deliver(e.data.frame, e.data.samples);
      this.source.connect(this.node);
      for (const track of this.stream.getAudioTracks()) {
        track.addEventListener('ended', () => this.closed || this.onBreak('ended'));
      }
      this.context.addEventListener('statechange', () => {
        if (!this.closed && this.context.state !== 'running') this.onBreak('suspended');
      });
      if (this.context.state !== 'running') await this.context.resume();
    } catch (error) {
      await this.release();
      throw error;
    }
  }

  // The gap rule: a batch that does not follow the last one ends what came before.
  deliver(frame, samples) {
    if (this.closed) return;
    if (this.sequence.take(frame, samples.length) !== 0) this.onGap(this.sequence.gaps.at(-1));
    this.onSound(frame, samples);
  }

  // Picks up again after the browser paused the context (a page brought back to the front).
  resume() {
    if (!this.closed && this.context.state === 'suspended') this.context.resume().catch(() => {});
  }

  // Frees everything: the worklet's port, every track (the browser's recording indicator goes
  // off), the context. Safe to call twice, and while open() is still waiting.
  async release() {
    this.closed = true;
    if (this.node) {
      this.node.port.onmessage = null;
      this.node.port.close();
      this.node.disconnect();
    }
    if (this.source) this.source.disconnect();
    if (this.stream) for (const track of this.stream.getTracks()) track.stop();
    this.closing ??= this.context.close();
    await this.closing;
  }
}
