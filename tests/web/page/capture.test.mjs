// The page's gap bookkeeping, in plain node: a block may only ever hold contiguous sound, so the
// page must see every frame the audio thread skipped, and nothing else.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { FrameSequence } from '../../../web/page/capture.js';

describe('FrameSequence', () => {
  const cases = [
    { name: 'contiguous quanta lose nothing', quanta: [[0, 128], [128, 128], [256, 128]], lost: [0, 0, 0], gaps: [] },
    { name: 'the first quantum may start anywhere', quanta: [[512, 128], [640, 128]], lost: [0, 0], gaps: [] },
    {
      name: 'skipped quanta are counted where they were missed',
      quanta: [[0, 128], [512, 128], [640, 128], [1024, 64]],
      lost: [0, 384, 0, 256],
      gaps: [{ frame: 128, lost: 384 }, { frame: 768, lost: 256 }],
    },
    { name: 'quanta of other lengths', quanta: [[0, 100], [100, 28], [130, 10]], lost: [0, 0, 2], gaps: [{ frame: 128, lost: 2 }] },
    {
      name: 'an overlap is a discontinuity too, but no loss',
      quanta: [[0, 128], [64, 128]],
      lost: [0, -64],
      gaps: [{ frame: 128, lost: -64 }],
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const sequence = new FrameSequence();
      assert.deepEqual(c.quanta.map(([frame, length]) => sequence.take(frame, length)), c.lost);
      assert.deepEqual(sequence.gaps, c.gaps);
      assert.equal(sequence.lostFrames, c.lost.filter((n) => n > 0).reduce((a, b) => a + b, 0));
      assert.equal(sequence.frames, c.quanta.reduce((sum, [, length]) => sum + length, 0));
    });
  }
});
