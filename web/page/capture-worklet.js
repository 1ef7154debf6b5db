// Runs on the browser's audio thread. Gathers the microphone's render quanta (mixed to one channel
// by the node's settings) into batches of contiguous sound and hands each to the page, tagged with
// the context frame of its first sample: one message per batch instead of one per 128-frame
// quantum, so the page wakes about 40 times a second at any rate. A quantum that does not follow
// the last one ends the batch early, so a batch is always contiguous and the page sees the gap.
class QuorvelCapture extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.size = options.processorOptions.batchFrames;
    this.batch = new Float32Array(this.size);
    this.filled = 0;  // frames in the batch
    this.first = 0;   // context frame of its first sample
  }

  // Hands the batch over (the page gets the buffer itself, no copy) and starts a new one.
  send() {
    if (this.filled === 0) return;
    const samples = this.filled === this.size ? this.batch : this.batch.slice(0, this.filled);
    this.port.postMessage({ frame: this.first, samples }, [samples.buffer]);
    if (samples === this.batch) this.batch = new Float32Array(this.size);
    this.filled = 0;
  }

  process(inputs) {
    const channel = inputs[0][0];
    // No channel: the source is not (or no longer) delivering; the page sees the missing frames.
    if (!channel) return true;
    if (this.filled > 0 && currentFrame !== this.first + this.filled) this.send();
    for (let at = 0; at < channel.length;) {
      if (this.filled === 0) this.first = currentFrame + at;
      const n = Math.min(channel.length - at, this.size - this.filled);
      this.batch.set(channel.subarray(at, at + n), this.filled);
      this.filled += n;
      at += n;
      if (this.filled === this.size) this.send();
    }
    return true;
  }
}

registerProcessor('quorvel-capture', QuorvelCapture);
