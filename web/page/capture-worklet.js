// Runs on the browser's audio thread. Hands every render quantum of the microphone (mixed to one
// channel by the node's settings) to the page, tagged with the context frame of its first sample,
// so the page can tell a gap in the sound from a block that is merely late.
class QuorvelCapture extends AudioWorkletProcessor {
  process(inputs) {
    const channel = inputs[0][0];
    // No channel: the source is not (or no longer) delivering; the page sees the missing frames.
    if (channel) {
      // The input array is reused for the next quantum: the page gets a copy of its own.
      const samples = new Float32Array(channel);
      this.port.postMessage({ frame: currentFrame, samples }, [samples.buffer]);
    }
    return true;
  }
}

registerProcessor('quorvel-capture', QuorvelCapture);
