// Where the vector FFT keeps its intermediate values and its twiddles.
//
// Notation:
//   re, im     the work arrays: the transform between its first and its last pass
//   twr, twi   the twiddles of every stage: the stage with half-span h at [h, 2h)
//   page       4 KiB; "offset" is a position within a page, in doubles unless said otherwise
//
// A load whose address matches a recent store in its low 12 bits waits for that store (4 KiB
// aliasing), which can halve the speed of a pass. The four arrays are therefore placed at run
// time at offsets of about 800 bytes from each other and from the caller's real-part array,
// modulo 4 KiB.
#pragma once

namespace quorvel::fft_detail {

struct WorkArrays {
  double* re;
  double* twr;
  double* im;
  double* twi;
};

// The work arrays for a transform whose caller keeps its real parts at `caller_re`. Each array
// holds 16384 doubles. All calls share one static area, so one transform at a time.
WorkArrays PlaceWorkArrays(const double* caller_re);

}  // namespace quorvel::fft_detail
