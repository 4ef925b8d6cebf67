/*
 * Synthesizes the recordings the receive tests listen to and scores the text read back from them.
 * A text becomes bits or half bits, then samples between a silent lead and tail, either computed
 * here or taken from the program's own modulator. The scene builders make the wanted station first
 * and measure its power while it is still alone, then add the other stations, and put noise over
 * the sum last, so a signal-to-noise figure refers to the wanted station only. Random choices come
 * from generators seeded by the caller, so the same case and seed repeat the same recording.
 */
#include "rx_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "core/baudot.h"
#include "core/mfsk_params.h"
#include "core/modes.h"
#include "core/modfsk.h"
#include "core/rx_standalone.h"
#include "core/varicode.h"
#include "rx_signal_qpsk.h"

namespace kalvitest
{

// The wanted text is in capitals and the other stations' texts are in lower case, so a letter read
// from another station never counts as a match in the edit distance; digits and spaces still can.
const std::string kWantedText =
    "CQ CQ DE EA4XYZ EA4XYZ THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 "
    "NAME JUAN QTH MADRID RIG 100 W DIPOLE PSE K\n";
const std::string kNeighbourText = "de dl2abc dl2abc ur 599 599 name hans qth berlin\n";

namespace
{

constexpr double kPi = std::numbers::pi;

// Sender's rate: a sender clock running (1 + ppm) slow stretches every
// interval, so it makes the same waveform at a higher rate.
double SenderRate(const SignalShape &s)
{
    // The senders divide both the bit length and the carrier's phase step by this rate, so the two
    // shift together: at 100 ppm a bit is 1.0001 times as long and a 1000 Hz carrier is heard
    // about 0.1 Hz low.
    return kRate * (1.0 + s.clockPpm * 1e-6);
}

// Counted at the receiver's rate, not the sender's, so a lead lasts the same whatever clockPpm is.
void Silence(std::vector<double> &out, double seconds)
{
    out.insert(out.end(), static_cast<size_t>(seconds * kRate), 0.0);
}

// Bit stream of a VariCode text with idle bits around it.
std::vector<int> IdleFramed(const std::string &text, const SignalShape &s)
{
    // Idle is a run of zeros, which BpskSignal sends as one phase reversal per bit and
    // FskVariSignal as one tone change per bit.
    std::vector<int> bits(s.preambleBits, 0);
    const std::vector<int> body = VariCodeBits(text);
    bits.insert(bits.end(), body.begin(), body.end());
    bits.insert(bits.end(), s.postambleBits, 0);
    return bits;
}

} // namespace

std::vector<int> VariCodeBits(const std::string &text)
{
    EnsureVariCodeInMemory();
    std::vector<int> bits;
    for (unsigned char c : text) {
        int n = 0;
        // Encode sets n to the length of the code word, which the loop then sends from its highest
        // bit down.
        const uint32_t word = g_VariCode.Encode(n, g_VariCode.Mbcs2Index(c, 0));
        for (int i = n - 1; i >= 0; i--)
            bits.push_back((word >> i) & 1);
        // Two zeros end each character, as in PSK31. They are added per character, so lengths add
        // up, which WantedTextAfter relies on when it times the text one letter at a time.
        bits.push_back(0);
        bits.push_back(0);
    }
    return bits;
}

std::vector<double> BpskSignal(const std::string &text, const SignalShape &s)
{
    const std::vector<int> bits = IdleFramed(text, s);
    const double rate = SenderRate(s);
    const double samplesPerBit = rate / s.baud;
    std::vector<double> out;
    Silence(out, s.leadSeconds);
    const size_t total = static_cast<size_t>(bits.size() * samplesPerBit);
    double sign = 1.0;
    size_t bit = 0;
    double bitStart = 0.0;
    for (size_t n = 0; n < total; n++) {
        // bitStart keeps its fraction, so rounding never builds up: at 11025 Hz and 31.25 Bd a bit
        // is 352.8 samples and the bits start at 0, 352.8, 705.6. The second condition keeps the
        // index on the last bit. The sign flips according to the bit being left, before the index
        // moves on.
        while (n >= bitStart + samplesPerBit && bit + 1 < bits.size()) {
            if (bits[bit] == 0)
                sign = -sign;
            bit++;
            bitStart += samplesPerBit;
        }
        const double t = (n - bitStart) / samplesPerBit;
        // During a zero the envelope swings along a cosine from sign to -sign, and the flip at the
        // next boundary carries on from there without a jump. A one holds its level.
        const double env = bits[bit] == 0 ? sign * std::cos(kPi * t) : sign;
        const double at = n / rate;
        // The 0.5 makes the instantaneous frequency carrier + drift * at, so drift is in hertz per
        // second: 0.5 puts the carrier 5 Hz up after 10 s. Time counts from the end of the lead.
        out.push_back(s.amplitude * env *
                      std::cos(s.startPhase + 2.0 * kPi * (s.carrier + 0.5 * s.drift * at) * at));
    }
    Silence(out, s.tailSeconds);
    return out;
}

std::vector<double> FskVariSignal(const std::string &text, double shift, const SignalShape &s)
{
    const std::vector<int> bits = IdleFramed(text, s);
    const double rate = SenderRate(s);
    const double samplesPerBit = rate / s.baud;
    std::vector<double> out;
    Silence(out, s.leadSeconds);
    const size_t total = static_cast<size_t>(bits.size() * samplesPerBit);
    double phase = 0.0;
    int high = 1;
    size_t bit = 0;
    double bitStart = 0.0;
    // The loop below applies a bit only on entering it, so the first one is applied here. bits
    // must not be empty, which takes some text or some idle bits.
    if (bits[0] == 0)
        high = !high;
    for (size_t n = 0; n < total; n++) {
        while (n >= bitStart + samplesPerBit && bit + 1 < bits.size()) {
            bit++;
            bitStart += samplesPerBit;
            if (bits[bit] == 0)
                high = !high;
        }
        const double f = s.carrier + (high ? shift / 2.0 : -shift / 2.0);
        // Adding up the phase, instead of computing it from the time, keeps the wave continuous
        // where the tone changes.
        phase += 2.0 * kPi * f / rate;
        out.push_back(s.amplitude * std::sin(phase));
    }
    Silence(out, s.tailSeconds);
    return out;
}

// Unlike Transmit, this needs a baud above 0, since it divides by it. The shape's idle bit counts,
// drift and start phase have no effect; the idle is fixed at 8 bits of mark at each end.
std::vector<double> RttySignal(const std::string &text, double shift, bool lowerMark, const SignalShape &s)
{
    // Half-bit stream: idle mark, then the frames.
    std::vector<int> half(2 * 8, 1);
    CBAUDOT baudot;
    baudot.Reset();
    for (unsigned char c : text) {
        int n = 0;
        // A negative frame means the character has no code; it is left out without a gap.
        // Otherwise n is the frame's length in half bits, sent lowest bit first.
        const int frame = baudot.GetCode(n, c);
        if (frame < 0)
            continue;
        for (int i = 0; i < n; i++)
            half.push_back((frame >> i) & 1);
    }
    half.insert(half.end(), 2 * 8, 1);
    const double rate = SenderRate(s);
    const double samplesPerHalf = rate / s.baud / 2.0;
    std::vector<double> out;
    Silence(out, s.leadSeconds);
    const size_t total = static_cast<size_t>(half.size() * samplesPerHalf);
    double phase = 0.0;
    for (size_t n = 0; n < total; n++) {
        const size_t i = std::min(half.size() - 1, static_cast<size_t>(n / samplesPerHalf));
        // A one is mark, sent on the upper tone unless lowerMark swaps the pair.
        const bool upper = (half[i] == 1) != lowerMark;
        const double f = s.carrier + (upper ? shift / 2.0 : -shift / 2.0);
        phase += 2.0 * kPi * f / rate;
        out.push_back(s.amplitude * std::sin(phase));
    }
    Silence(out, s.tailSeconds);
    return out;
}

// Sends the text through the program's own modulator and encoder. The encoder supplies the idle,
// so the shape's idle bit counts, drift and start phase are not used.
std::vector<double> Transmit(int mode, const std::string &text, double shift, const SignalShape &s)
{
    EnsureVariCodeInMemory();
    CMODFSK mod;
    mod.m_SampleFreq = SenderRate(s);
    mod.m_Mode = mode;
    mod.m_RTTYShift = shift;
    mod.m_CarrierFreq = s.carrier;
    // A baud of 0 picks the mode's usual speed. MFSK gets its speed through the type number, the
    // other modes directly.
    const double speed = s.baud > 0.0 ? s.baud : (IsRTTY(mode) ? 45.45 : IsMFSK(mode) ? 15.625 : 31.25);
    if (IsMFSK(mode))
        mod.m_MFSKType = MFSK_Speed2Type(speed);
    else
        mod.m_Speed = speed;
    mod.Create();
    CENCODE &enc = mod.m_Encode;
    for (unsigned char c : text)
        enc.PutChar(c);
    mod.Reset();
    enc.Reset(0);
    enc.m_ReqRX = 1;

    std::vector<double> out;
    Silence(out, s.leadSeconds);
    // Allows 10 s plus 2 s per character after the lead, 18 s for "QRZ?", so an encoder that never
    // goes idle cannot hang the test. Reaching the limit cuts the over short without an error.
    const size_t limit = out.size() + static_cast<size_t>(kRate * (10.0 + text.size() * 2.0));
    while (!(enc.m_Idle && enc.GetBufferCount() == 0) && out.size() < limit)
        out.push_back(std::trunc(mod.Do() * s.amplitude));
    // The engine then drains its output: the modulator runs on for half a
    // second while the encoder knows it.
    enc.m_Stop = 1;
    for (int i = 0; i < kRate / 2; i++)
        out.push_back(std::trunc(mod.Do() * s.amplitude));
    Silence(out, s.tailSeconds);
    return out;
}

// A range past the end is cut to the samples there are, and an empty or reversed one gives 0.
double MeanSquare(const std::vector<double> &samples, size_t from, size_t to)
{
    to = std::min(to, samples.size());
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; i++)
        sum += samples[i] * samples[i];
    return sum / (to - from);
}

// Leaves out the silent lead and tail, which would pull the mean down. The shape must be the one
// the samples were made with, and the call must come before noise or another station is added.
double OverPower(const std::vector<double> &samples, const SignalShape &shape)
{
    return MeanSquare(samples, static_cast<size_t>(shape.leadSeconds * kRate),
                      samples.size() - static_cast<size_t>(shape.tailSeconds * kRate));
}

// Both start at sample 0, so a station's delay has to be in its own lead. The mix grows to the
// longer of the two and never shrinks.
void MixIn(std::vector<double> &mix, const std::vector<double> &other)
{
    mix.resize(std::max(mix.size(), other.size()), 0.0);
    for (size_t i = 0; i < other.size(); i++)
        mix[i] += other[i];
}

void AddNoise(std::vector<double> &samples, double signalPower, double snrDb, unsigned seed)
{
    // Noise power in 2500 Hz = total power * 2500 / (rate / 2).
    const double inBand = signalPower / std::pow(10.0, snrDb / 10.0);
    // White noise spreads evenly up to half the rate, so the total is larger than the 2500 Hz
    // share: at 11025 Hz by 5512.5 / 2500 = 2.205. At 0 dB the variance is thus 2.205 times the
    // signal power, at -5 dB about 6.97 times. The signal power must be above 0, as
    // std::normal_distribution needs a positive deviation.
    const double sigma = std::sqrt(inBand * (kRate / 2.0) / 2500.0);
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (double &x : samples)
        x += noise(gen);
}

std::vector<double> BpskWithNeighbour(const NeighbourCase &c, unsigned seed)
{
    SignalShape w;
    w.carrier = kNeighbourWanted + c.wantedOff;
    w.leadSeconds = 1.0;
    w.tailSeconds = 1.0;
    std::vector<double> audio = BpskSignal(kWantedText, w);
    const double power = OverPower(audio, w);
    SignalShape n = w;
    // Relative to the shifted carrier, so wantedOff moves both stations together and their spacing
    // stays.
    n.carrier = w.carrier + c.offset;
    n.amplitude = w.amplitude * std::pow(10.0, c.levelDb / 20.0);
    // The lag is in bits: 0.5 at 31.25 Bd starts the neighbour 16 ms later, its bit edges in the
    // middle of the wanted station's bits.
    n.leadSeconds = w.leadSeconds + c.lag / w.baud;
    n.tailSeconds = 0.0;
    const std::vector<double> other = BpskSignal(kNeighbourText, n);
    MixIn(audio, other);
    // An snrDb of 90 or more means no noise at all.
    if (c.snrDb < 90.0)
        AddNoise(audio, power, c.snrDb, seed);
    return audio;
}

double NeighbourEnd(const NeighbourCase &c)
{
    const SignalShape s;
    const double bits =
        static_cast<double>(s.preambleBits + VariCodeBits(kNeighbourText).size()) + s.postambleBits;
    // Repeats the timing of BpskWithNeighbour, whose 1 s lead and default shape it assumes; change
    // them together.
    return 1.0 + c.lag / s.baud + bits / s.baud;
}

const std::string kBandTexts[4] = {
    "cq test dl2abc dl2abc test ",
    "f5xyz de g4kkk ur 599 tu ",
    "qrz? i2zzz i2zzz 5nn 001 ",
    "ok3hh ok3hh ok3hh pse k ",
};

std::vector<double> BusyBand(const BusyBandCase &c, unsigned seed)
{
    SignalShape w;
    w.carrier = c.clicked;
    w.baud = c.baud;
    w.leadSeconds = 1.0;
    w.tailSeconds = 1.0;
    w.preambleBits = c.preambleBits;
    std::vector<double> audio = c.qpsk ? QpskSignal(kWantedText, false, w) : BpskSignal(kWantedText, w);
    const double power = OverPower(audio, w);
    // The phases have a generator of their own, seeded differently from the noise, and are drawn
    // in the order of the stations.
    std::mt19937 draw(seed ^ 0x5eedu);
    for (const BandStation &b : c.others) {
        SignalShape n;
        n.carrier = c.clicked + b.offset;
        n.baud = b.qpsk ? c.baud : 31.25;
        n.amplitude = w.amplitude * std::pow(10.0, b.levelDb / 20.0);
        n.leadSeconds = b.start;
        n.tailSeconds = 0.0;
        n.drift = b.drift;
        n.startPhase = std::uniform_real_distribution<double>(0.0, 2.0 * kPi)(draw);
        std::string text = b.text;
        const double bitsPerSecond = n.baud;
        // Repeats the text until it fills the station's time: 60 s at 31.25 Bd is 1875 bits, so it
        // stops at 1795 or more. The station's text must not be empty, or a long enough time would
        // keep this loop running for ever.
        while (static_cast<double>(VariCodeBits(text).size() + 80) / bitsPerSecond < b.seconds)
            text += b.text;
        const std::vector<double> other = b.qpsk ? QpskSignal(text, false, n) : BpskSignal(text, n);
        MixIn(audio, other);
    }
    if (c.snrDb < 90.0)
        AddNoise(audio, power, c.snrDb, seed);
    return audio;
}

std::vector<double> WithStationBetween(const MidOverCase &c, unsigned seed)
{
    SignalShape w;
    w.carrier = c.clicked;
    w.leadSeconds = 1.0;
    w.tailSeconds = 1.0;
    std::vector<double> audio = c.qpsk ? QpskSignal(kWantedText, false, w) : BpskSignal(kWantedText, w);
    const double power = OverPower(audio, w);
    if (c.until > c.from) {
        SignalShape n;
        n.carrier = c.clicked + c.offset;
        n.amplitude = w.amplitude * std::pow(10.0, c.levelDb / 20.0);
        n.leadSeconds = c.from;
        n.tailSeconds = 0.0;
        std::mt19937 draw(seed ^ 0x5eedu);
        n.startPhase = std::uniform_real_distribution<double>(0.0, 2.0 * kPi)(draw);
        // What is left for text once the idle bits are taken from the interval. If that is zero or
        // less, no text is added and the station sends only its idle, which may then outlast the
        // interval.
        const double bits = (c.until - c.from) * n.baud - n.preambleBits - n.postambleBits;
        std::string text;
        for (size_t i = 0; static_cast<double>(VariCodeBits(text).size()) < bits; i++)
            text += kBandTexts[0][i % kBandTexts[0].size()];
        MixIn(audio, BpskSignal(text, n));
    }
    if (c.snrDb < 90.0)
        AddNoise(audio, power, c.snrDb, seed);
    return audio;
}

std::vector<BandStation> CrowdedBand(double clicked, unsigned seed)
{
    std::mt19937 draw(seed);
    std::uniform_real_distribution<double> level(0.0, 5.0), start(0.0, 3.0);
    std::vector<BandStation> band;
    double f = 600.0;
    for (int i = 0; i < 10; i++) {
        // The slots lie at 600, 645, 695, 740 and so on up to 1025 Hz, and the one within 1 Hz of
        // the clicked carrier is left free. A clicked carrier that is on no slot leaves all ten
        // stations in.
        if (std::fabs(f - clicked) > 1.0) {
            BandStation b;
            b.offset = f - clicked;
            b.levelDb = level(draw);
            b.start = start(draw);
            b.seconds = 60.0;
            b.text = kBandTexts[i % 4];
            band.push_back(b);
        }
        f += i % 2 == 0 ? 45.0 : 50.0;
    }
    return band;
}

// Gives the wanted text from the first character that starts at or after the given second; one
// already under way is dropped, and past the end nothing is left. The clock assumes a 1 s lead and
// the default speed and preamble.
std::string WantedTextAfter(double seconds)
{
    const SignalShape s;
    double at = 1.0 + s.preambleBits / s.baud;
    for (size_t i = 0; i < kWantedText.size(); i++) {
        if (at >= seconds)
            return kWantedText.substr(i);
        at += static_cast<double>(VariCodeBits(kWantedText.substr(i, 1)).size()) / s.baud;
    }
    return {};
}

namespace
{

// Levenshtein distance of the sent text to the received one over the sent
// length; with freeEnds, to the stretch of the received text that matches
// best (what was received before and after it costs nothing).
double EditRate(const std::string &sent, const std::string &got, bool freeEnds)
{
    const size_t n = sent.size(), m = got.size();
    if (n == 0)
        return m && !freeEnds ? 1.0 : 0.0;
    std::vector<size_t> prev(m + 1), cur(m + 1);
    // A first row of zeros lets the match begin anywhere in the received text at no cost;
    // otherwise each character skipped costs one.
    for (size_t j = 0; j <= m; j++)
        prev[j] = freeEnds ? 0 : j;
    for (size_t i = 1; i <= n; i++) {
        cur[0] = i;
        for (size_t j = 1; j <= m; j++) {
            const size_t sub = prev[j - 1] + (sent[i - 1] == got[j - 1] ? 0 : 1);
            cur[j] = std::min({sub, prev[j] + 1, cur[j - 1] + 1});
        }
        std::swap(prev, cur);
    }
    // The swap leaves the finished row in prev. Taking its minimum lets the match end anywhere:
    // "TU" against "XTUY" is 0 with free ends, and 2 / 2 = 1 without.
    const size_t d = freeEnds ? *std::min_element(prev.begin(), prev.end()) : prev[m];
    return static_cast<double>(d) / static_cast<double>(n);
}

} // namespace

// Stray characters before and after the over count as errors, so the rate can exceed 1: "A"
// received as "ABC" gives 2.
double CharErrorRate(const std::string &sent, const std::string &got)
{
    return EditRate(sent, got, false);
}

// Never above 1, but blind to whatever is printed before or after the over; a test that cares
// about stray text has to check for it separately.
double AlignedCharErrorRate(const std::string &sent, const std::string &got)
{
    return EditRate(sent, got, true);
}

} // namespace kalvitest
