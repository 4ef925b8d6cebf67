/*
 * Turns text into QPSK audio samples in one pass. The text's bits, padded with zeros at both ends,
 * go through a convolutional coder that gives one phase change per bit. The sample loop then
 * blends the carrier's phasor from each symbol's old phase to its new one, between silent lead and
 * tail.
 */
#include "rx_signal_qpsk.h"

#include <bit>
#include <cmath>
#include <complex>
#include <numbers>

namespace kalvitest
{

namespace
{

constexpr double kPi = std::numbers::pi;

int Parity(unsigned v)
{
    return std::popcount(v) & 1;
}

} // namespace

std::vector<double> QpskSignal(const std::string &text, bool lowerSideband, const SignalShape &s)
{
    std::vector<int> bits(s.preambleBits, 0);
    const std::vector<int> body = VariCodeBits(text);
    bits.insert(bits.end(), body.begin(), body.end());
    bits.insert(bits.end(), s.postambleBits, 0);

    // Phase change of every symbol, in quarter turns forward.
    std::vector<int> turns;
    // Starts at zero, so leading zeros code as 00 and give reversals; a first 1 gives 11, the next
    // 0 gives 01.
    unsigned reg = 0;
    for (int b : bits) {
        reg = ((reg << 1) | static_cast<unsigned>(b)) & 31u;
        const int p1 = Parity(reg & 0x19u), p2 = Parity(reg & 0x17u);
        int q = 0;
        if (p1 == 0 && p2 == 0)
            q = 2;
        else if (p1 == 1 && p2 == 1)
            q = 1;
        else if (p1 == 0 && p2 == 1)
            q = 3;
        // Swaps 1 and 3; the modulo keeps 0 at 0.
        if (lowerSideband)
            q = (4 - q) % 4;
        turns.push_back(q);
    }

    // The clock error stretches symbols and carrier alike, but not lead or tail.
    const double rate = kRate * (1.0 + s.clockPpm * 1e-6);
    const double samplesPerSymbol = rate / s.baud;
    std::vector<double> out(static_cast<size_t>(s.leadSeconds * kRate), 0.0);
    const size_t total = static_cast<size_t>(turns.size() * samplesPerSymbol);
    std::complex<double> prev(1.0, 0.0), cur(1.0, 0.0);
    size_t sym = 0;
    double symStart = 0.0;
    bool started = false;
    for (size_t n = 0; n < total; n++) {
        // The first pass loads symbol 0 without advancing. symStart stays fractional (176.4
        // samples at 62.5 Bd), so rounding never accumulates.
        while (!started || (n >= symStart + samplesPerSymbol && sym + 1 < turns.size())) {
            if (started) {
                sym++;
                symStart += samplesPerSymbol;
            }
            started = true;
            prev = cur;
            cur *= std::polar(1.0, turns[sym] * kPi / 2.0);
        }
        const double t = (n - symStart) / samplesPerSymbol;
        const double w = 0.5 * (1.0 + std::cos(kPi * t)); // weight of the old phasor
        const std::complex<double> ph = w * prev + (1.0 - w) * cur;
        const double at = n / rate;
        // Halving drift makes the frequency carrier + drift * at.
        out.push_back(s.amplitude *
                      std::real(ph * std::polar(1.0, s.startPhase +
                                                         2.0 * kPi * (s.carrier + 0.5 * s.drift * at) * at)));
    }
    out.insert(out.end(), static_cast<size_t>(s.tailSeconds * kRate), 0.0);
    return out;
}

} // namespace kalvitest
