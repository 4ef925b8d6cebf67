// Mixes of a busy band for the RTTY receive tests and benchmarks: the
// clicked RTTY 45.45 Bd / 170 Hz station beside another RTTY or BPSK31
// station, each the modulator's own transmission, in white noise.
#pragma once

#include <string>
#include <vector>

namespace kalvitest
{

// The wanted RTTY station is clicked at kRttyWanted Hz (wantedOff from the
// middle of its tone pair, mark the upper tone) and sends kRttyWantedText
// from 1 s on.
// The other station's carrier is `offset` Hz from the wanted one's middle,
// `levelDb` stronger, sending from `lead` s; noise at snrDb against the
// wanted signal's power (none from 90 dB up). A mirrored case adds a
// second station, the same at -offset, sending the same text from 0.3 s after
// `lead`.
struct RttyBusyCase {
    int otherMode = 3;      // KalviMode of the other station (3 BPSK31, 6 RTTY)
    double offset = 150.0;  // Hz from the wanted station's middle
    double levelDb = 6.0;   // other over wanted
    double snrDb = 0.0;     // dB in 2500 Hz
    double lead = 0.4;      // s before the other station starts
    double wantedOff = 0.0; // the wanted station's middle from where it is clicked, Hz
    bool mirrored = false;  // a second such station as far the other side
};
inline constexpr double kRttyWanted = 1500.0;
extern const std::string kRttyWantedText;
extern const std::string kRttyOtherText; // what another RTTY station sends, over and over
std::vector<double> RttyWithNeighbour(const RttyBusyCase &c, unsigned seed);

// What one receive channel prints from a recording, clicked at `carrier`
// in `mode` (its own speed, a 170 Hz shift), with 4 s of silence after it
// for the decoders' delay: squelch 0 as orvtool kalvi-rx reads, 300 (the
// default) as the window reads.
std::string ReadRecording(const std::vector<double> &audio, int mode, double carrier, int squelch, int afc);

} // namespace kalvitest
