// The natural logarithm, sine and cosine with the same bits on every platform. The C libraries
// round them differently in the last bit (glibc and emscripten's musl disagree on about one sine
// in 35 and a few logarithms in a million), so a level or an estimate would otherwise differ
// between the desktop and the web page for the same samples. These use only +, -, *, / in a fixed order,
// which IEEE 754 rounds alike everywhere (the build forbids fused multiply-add). Both stay within
// one unit in the last place of the exact value.
#pragma once

namespace quorvel {

// ln(x). x > 0 finite (subnormals included) gives the logarithm; x = 0 gives -infinity, x < 0
// or NaN gives NaN, +infinity gives +infinity.
double PortableLog(double x);

// sin(x) and cos(x) of x in radians, |x| <= 64 (ample for angles of a turn or two; the reduction
// by pi/2 keeps its accuracy there). Beyond that, and for infinities and NaN, both are NaN.
void PortableSinCos(double x, double& sine, double& cosine);

}  // namespace quorvel
