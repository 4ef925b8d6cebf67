// QPSK test signals built from the mode's public definition, independent of
// the engine's modulator: PSK31 VariCode with two 0 bits after each word,
// the rate 1/2 convolutional code of constraint length 5 (generators 0x19
// and 0x17, newest bit in bit 0), each code pair a phase change of the
// carrier (00 a reversal, 11 a quarter turn forward, 01 a quarter turn
// back, 10 none; mirrored on the lower sideband), and raised-cosine shaping:
// across every symbol the carrier's phasor moves from the old one to the
// new one with cosine weights. Idle (0 bits) before and after the text is
// a run of reversals, as the mode sends it. Samples at 11025 Hz.
#pragma once

#include <string>
#include <vector>

#include "rx_signal.h"

namespace kalvitest
{

std::vector<double> QpskSignal(const std::string &text, bool lowerSideband, const SignalShape &shape);

} // namespace kalvitest
