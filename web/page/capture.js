// The microphone: getUserMedia with the voice processing off, an AudioContext at the measuring
// rate and an AudioWorklet that hands over every render quantum. Knows nothing of the engine or
// the page; app.js wires the quanta to engine.push.

// Follows the context frame numbers of the quanta as they arrive, so that a block is only ever
// made of contiguous sound. take() says how many frames are missing just before a quantum.
export class FrameSequence {
  constructor() {
    this.next = null;    // frame expected next; null before the first quantum
    this.frames = 0;     // frames taken
    this.lostFrames = 0; // frames missing between quanta
    this.gaps = [];      // { frame, lost } for each discontinuity, oldest first
  }

  // `frame`: context frame of the quantum's first sample; `length`: its frame count. Returns 0 when
  // the quantum continues the last one (or is the first), else the frames skipped (negative for
  // a quantum that overlaps the last one, which a browser should never send).
  take(frame, length) {
    let lost = 0;
    if (this.next !== null && frame !== this.next) {
      lost = frame - this.next;
      if (lost > 0) this.lostFrames += lost;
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
    case 'NotSupportedError':
      return 'rate';
    default:
      return 'failed';
  }
}

// An open microphone. Create it inside the user's click (the AudioContext may only start then),
// then await open(). `onQuantum(frame, samples)` gets every quantum (Float32Array, -1..1, mono);
// `onBreak(reason)` is called when the sound stops flowing by itself ('ended': the device went
// away; 'suspended': the browser paused the context, e.g. a phone call).
export class Microphone {
  constructor(rate, { onQuantum, onBreak }) {
    this.rate = rate;
    this.onQuantum = onQuantum;
    this.onBreak = onBreak;
    this.stream = null;
    this.source = null;
    this.node = null;
    this.closed = false;
    this.closing = null;
    // Throws NotSupportedError for a rate the browser cannot run a context at.
    this.context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
    // A browser that ignores the asked rate would feed the blocks sound at another one, and every
    // reading would be off by the ratio: refuse it as a rate it cannot run.
    if (this.context.sampleRate !== rate) {
      this.context.close().catch(() => {});
      throw new DOMException(`the context runs at ${this.context.sampleRate} Hz`, 'NotSupportedError');
    }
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
      });
      this.node.port.onmessage = (e) => this.onQuantum(e.data.frame, e.data.samples);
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
