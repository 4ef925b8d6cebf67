// Test signals for the receive side, built directly from their definition:
// BPSK with cosine-shaped phase reversals, phase-continuous two-tone FSK
// carrying VariCode, RTTY frames from the Baudot table, white Gaussian
// noise of a given SNR in 2500 Hz, and the character error rate of a
// decoded text. Samples are doubles at 11025 Hz in sample units.
#pragma once

#include <string>
#include <vector>

namespace kalvitest
{

constexpr double kRate = 11025.0;

struct SignalShape {
    double carrier = 1750.0; // Hz, as the sender's clock counts it
    double baud = 31.25;
    double amplitude = 8000.0;
    double clockPpm = 0.0;    // sender's clock error: every time stretches by (1 + ppm 1e-6)
    double leadSeconds = 0.3; // silence before the signal
    double tailSeconds = 0.5; // silence after it
    int preambleBits = 40;    // VariCode idle (0 bits) before the text
    int postambleBits = 40;   // and after it
    double startPhase = 0.0;  // of the carrier at the signal's first sample, radians
    double drift = 0.0;       // Hz per second the carrier moves (BPSK and QPSK signals)
};

// VariCode bits of a text (Windows-1252 bytes), each word followed by 00.
std::vector<int> VariCodeBits(const std::string &text);

// BPSK: a 0 bit reverses the phase with a cosine envelope over the bit,
// a 1 keeps it.
std::vector<double> BpskSignal(const std::string &text, const SignalShape &shape);
// Two tones carrier +- shift/2: a 0 bit switches the tone, a 1 keeps it.
std::vector<double> FskVariSignal(const std::string &text, double shift, const SignalShape &shape);
// RTTY: start bit, five data bits (first sent the code's bit 4), 1.5 stop
// bits, with letters and figures shifts; mark is the upper tone unless
// lowerMark. A few idle mark bits lead.
std::vector<double> RttySignal(const std::string &text, double shift, bool lowerMark,
                               const SignalShape &shape);

// The modulator's transmission of a text (Windows-1252 bytes) in a mode,
// as one transmission that ends half a second after the text is sent,
// then the shape's tail of silence; the shape gives carrier, speed (0: the mode's own),
// amplitude, clock error and lead silence.
std::vector<double> Transmit(int mode, const std::string &text, double shift, const SignalShape &shape);

// Adds white Gaussian noise so that the signal power over the noise power
// in 2500 Hz is snrDb; signalPower is the mean square of the signal alone.
void AddNoise(std::vector<double> &samples, double signalPower, double snrDb, unsigned seed);
double MeanSquare(const std::vector<double> &samples, size_t from, size_t to);
// The wanted over's own power: its samples between the lead and the tail.
double OverPower(const std::vector<double> &samples, const SignalShape &shape);
// Adds another station's audio into the mix, lengthening it where needed.
void MixIn(std::vector<double> &mix, const std::vector<double> &other);

// Two BPSK31 stations on the air at once: the wanted one clicked at
// kNeighbourWanted Hz, sending kWantedText after `lead` seconds, and a
// neighbour `offset` Hz from it (below when negative), `levelDb` stronger,
// sending the shorter kNeighbourText from `lag` symbols after the wanted
// one's first (0: their symbols in step; 0.5: half a symbol apart). Noise
// at snrDb against the wanted signal's power (none from 90 dB up).
struct NeighbourCase {
    double offset = 40.0;   // Hz
    double levelDb = 0.0;   // neighbour over wanted
    double lag = 0.0;       // symbols
    double snrDb = 99.0;    // dB in 2500 Hz
    double wantedOff = 0.0; // the wanted signal's carrier from where it is clicked, Hz
};
inline constexpr double kNeighbourWanted = 1000.0;
extern const std::string kWantedText;
extern const std::string kNeighbourText;
std::vector<double> BpskWithNeighbour(const NeighbourCase &c, unsigned seed);
// Seconds from the start of BpskWithNeighbour's audio to the end of the
// neighbour's over (its last reversal).
double NeighbourEnd(const NeighbourCase &c);
// The end of kWantedText whose characters start from `seconds` into the audio on.
std::string WantedTextAfter(double seconds);

// A busy band: the wanted station clicked at `clicked` Hz, a BPSK31 or
// QPSK signal sending kWantedText after a second, with other stations on
// the air around it, each sending its text (repeated until it has sent for
// `seconds`) from its start on; noise at snrDb against the wanted signal's
// power (none from 90 dB up). The others' texts must not be the wanted one.
struct BandStation {
    double offset = 0.0;  // Hz from the wanted signal at the start (below when negative)
    double levelDb = 0.0; // over the wanted signal
    double start = 0.0;   // seconds into the audio
    double seconds = 0.0; // at least this long on the air (0: its text once)
    double drift = 0.0;   // Hz per second
    bool qpsk = false;    // QPSK at the wanted signal's speed instead of BPSK31
    std::string text;
};
struct BusyBandCase {
    double clicked = 1000.0;
    bool qpsk = false; // the wanted signal: QPSK (upper sideband) or BPSK
    double baud = 31.25;
    double snrDb = -5.0;
    int preambleBits = 40;
    std::vector<BandStation> others;
};
std::vector<double> BusyBand(const BusyBandCase &c, unsigned seed);
// Ten stations 45 and 50 Hz apart from 600 Hz up, the wanted one at
// `clicked` (one of them), the others 0 to +5 dB stronger and sending all
// through the wanted over, their levels and starts drawn from the seed.
std::vector<BandStation> CrowdedBand(double clicked, unsigned seed);
// Texts the busy band's other stations send.
extern const std::string kBandTexts[4];

// The wanted station (BPSK31, or QPSK31 when qpsk) clicked at `clicked` Hz
// sending kWantedText from 1 s on, and a BPSK31 station `offset` Hz from
// it, `levelDb` stronger, on the air from `from` to `until` seconds into
// the audio (kBandTexts[0] over and over, cut so that its over, idle
// before and after, ends there; none when `until` is not after `from`),
// its carrier's phase drawn from the seed. Noise at snrDb against the
// wanted signal's power (none from 90 dB up).
struct MidOverCase {
    bool qpsk = false;
    double clicked = 1000.0;
    double offset = 40.0;  // Hz
    double levelDb = 10.0; // over the wanted signal
    double from = 6.0;     // s
    double until = 60.0;   // s
    double snrDb = 99.0;   // dB in 2500 Hz
};
std::vector<double> WithStationBetween(const MidOverCase &c, unsigned seed);

// Levenshtein distance between the sent and the decoded text, over the
// length of the sent text.
double CharErrorRate(const std::string &sent, const std::string &got);
// The same against the stretch of the received text that matches best:
// what was printed before and after it (noise read while no signal was
// there) costs nothing.
double AlignedCharErrorRate(const std::string &sent, const std::string &got);

} // namespace kalvitest
