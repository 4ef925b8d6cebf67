// MFSK16 and RTTY as another station sends them, built from the modes'
// published definitions without the modem's own transmit classes: MFSK16
// VariCode from the published table, the K = 7 convolutional code
// (polynomials 0x6D and 0x4F), the diagonal interleaver of ten 4 x 4
// stages, Gray-coded tones 15.625 Hz apart with continuous phase; RTTY
// 45.45 Bd ITA2 frames (1 start, 5 data bits, 1.5 stop bits) with idle
// mark before the first. Samples are doubles at 11025 Hz.
#pragma once

#include <string>
#include <vector>

#include "rx_signal.h"

namespace kalvitest
{

// MFSK16 (upper sideband: the lowest tone at shape.carrier, symbol value v
// on tone v; lowerSideband mirrors the tones below the carrier).
// shape.preambleBits zero bits lead the text and shape.postambleBits
// follow it (rounded up to whole symbols); shape.baud is ignored.
std::vector<double> Mfsk16Signal(const std::string &text, const SignalShape &shape,
                                 bool lowerSideband = false);

// Standard RTTY: 45.45 Bd (shape.baud when not 31.25), 170 Hz shift around
// shape.carrier, mark the upper tone unless lowerMark; 'idleMarkBits' of
// mark lead the first frame and 8 bits of mark follow the last.
std::vector<double> ItaRttySignal(const std::string &text, bool lowerMark, const SignalShape &shape,
                                  int idleMarkBits = 2);

// The signal (made with 'shape') 'seconds' after a stretch of silence, with
// white Gaussian noise over all of it: snrDb is the signal's power (between
// the shape's lead and tail) against the noise in 2500 Hz.
std::vector<double> AfterNoise(const std::vector<double> &signal, const SignalShape &shape, double seconds,
                               double snrDb, unsigned seed);

// A busy band around an MFSK16 station: the wanted one (upper sideband,
// its lowest tone `wantedOff` Hz from kMfskWanted, where it is clicked)
// sends kWantedText from 1 s on; each other station, `offset` Hz from the
// wanted one's lowest tone (an MFSK16 station's lowest tone, a BPSK31
// station's carrier), `levelDb` stronger, sends its text over and over
// from its start through the whole wanted over (or until it stops). Noise at snrDb against the
// wanted signal's power (none from 90 dB up).
struct MfskBandStation {
    bool bpsk = false; // BPSK31 instead of MFSK16
    double offset = 270.0;
    double levelDb = 0.0;
    std::string text;
    double start = -1.0; // seconds into the audio it comes on (below 0: before the wanted station)
    double stop = -1.0;  // seconds into the audio it goes off (below 0: after the wanted over)
};
struct MfskBusyCase {
    double wantedOff = 0.0;
    double snrDb = -5.0;
    double leadSeconds = 1.0; // before the wanted over
    std::vector<MfskBandStation> others;
};
inline constexpr double kMfskWanted = 1000.0;
std::vector<double> MfskBusyBand(const MfskBusyCase &c, unsigned seed);

// A mono 16-bit WAV file at 11025 Hz (samples rounded and clipped).
void WriteWav11025(const std::string &path, const std::vector<double> &samples);

} // namespace kalvitest
