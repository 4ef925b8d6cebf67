/*
 * Synthesises MFSK16 and RTTY audio from single bits, mixes a band of stations with noise, and
 * writes samples as a WAV file. Both synthesisers reduce the text to a list of equal time slots
 * (tones or half bits), then run one phase accumulator across them, so a tone change makes no
 * phase jump. A clock error scales slot lengths and tones alike, while lead and tail silence stay
 * at kRate. The mixing functions measure the wanted signal's power before they add anything,
 * because the noise is set against it.
 */
#include "rx_signal_mfsk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <stdexcept>

namespace kalvitest
{

namespace
{

constexpr double kPi = std::numbers::pi;
constexpr double kMfskSpacing = 15.625;
constexpr int kMfskTones = 16;

// The MFSK16 VariCode words (character codes 0-255) from the project's copy
// of the published table.
const std::vector<std::string> &MfskWords()
{
    // Parsed on the first call and then kept. Quoted strings are taken in order between the
    // brackets after the key, so a word's position is its character code. A file that can't be
    // read gives an empty string and ends in the first throw.
    static const std::vector<std::string> words = [] {
        std::ifstream in(KALVI_VARICODE_JSON);
        const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t key = json.find("\"mfsk16_varicode\"");
        if (key == std::string::npos)
            throw std::runtime_error("no MFSK16 table in " KALVI_VARICODE_JSON);
        std::vector<std::string> out;
        size_t pos = json.find('[', key);
        const size_t end = json.find(']', pos);
        while (true) {
            const size_t open = json.find('"', pos + 1);
            if (open == std::string::npos || open > end)
                break;
            const size_t close = json.find('"', open + 1);
            out.push_back(json.substr(open + 1, close - open - 1));
            pos = close;
        }
        if (out.size() != 256)
            throw std::runtime_error("MFSK16 table of the wrong size");
        return out;
    }();
    return words;
}

int Parity(unsigned v)
{
    return __builtin_popcount(v) & 1;
}

// Ten 4 x 4 stages: every stage shifts each row one place left, symbol j
// enters row j at the right and the stage gives out row j, column 3 - j.
class Interleaver
{
  public:
    // Row j gives out what entered it j symbols ago, so ten stages delay bit j by 10 j symbols:
    // bit 0 passes at once, bit 3 comes out 30 symbols later. The rows start as zeros and keep
    // their state between calls, so each signal needs its own object, fed in order.
    void Encode(std::array<int, 4> &s)
    {
        for (auto &stage : m_Stages) {
            for (int j = 0; j < 4; j++) {
                for (int c = 0; c < 3; c++)
                    stage[j][c] = stage[j][c + 1];
                stage[j][3] = s[j];
            }
            for (int j = 0; j < 4; j++)
                s[j] = stage[j][3 - j];
        }
    }

  private:
    std::array<std::array<std::array<int, 4>, 4>, 10> m_Stages{};
};

} // namespace

std::vector<double> Mfsk16Signal(const std::string &text, const SignalShape &s, bool lowerSideband)
{
    const auto &words = MfskWords();
    std::vector<int> bits(s.preambleBits, 0);
    for (unsigned char c : text)
        for (char b : words[c])
            bits.push_back(b == '1');
    // A NUL word ends the last character (a word ends where the next
    // begins); the receiver shows nothing for it.
    for (char b : words[0])
        bits.push_back(b == '1');
    bits.insert(bits.end(), s.postambleBits, 0);

    // Convolutional code, K = 7: two code bits per data bit, 0x6D first.
    std::vector<int> code;
    unsigned reg = 0;
    for (int b : bits) {
        // The newest bit enters at bit 0, and the mask keeps it and the six before it. A lone 1
        // after zeros gives code bits 1 1, and the 0 after it gives 0 1.
        reg = ((reg << 1) | static_cast<unsigned>(b)) & 0x7F;
        code.push_back(Parity(reg & 0x6D));
        code.push_back(Parity(reg & 0x4F));
    }
    while (code.size() % 4)
        code.push_back(0);

    // Four code bits a symbol through the interleaver; the tone is the one
    // whose Gray code is those bits (first bit the most significant).
    Interleaver il;
    std::vector<int> tones;
    for (size_t i = 0; i < code.size(); i += 4) {
        std::array<int, 4> g{code[i], code[i + 1], code[i + 2], code[i + 3]};
        il.Encode(g);
        const int gray = g[0] << 3 | g[1] << 2 | g[2] << 1 | g[3];
        // XOR of the code with all its right shifts undoes the Gray code: 0110 gives 6 ^ 3 ^ 1 =
        // 4.
        int tone = 0;
        for (int v = gray; v; v >>= 1)
            tone ^= v;
        tones.push_back(lowerSideband ? kMfskTones - 1 - tone : tone);
    }

    const double rate = kRate * (1.0 + s.clockPpm * 1e-6);
    const double samplesPerSymbol = rate / kMfskSpacing;
    // The mirrored index and this lower start cancel out for tone 0, which stays on the carrier in
    // both sidebands; in the lower one the tones run down to 234.375 Hz below it.
    const double lowest = lowerSideband ? s.carrier - (kMfskTones - 1) * kMfskSpacing : s.carrier;
    std::vector<double> out(static_cast<size_t>(s.leadSeconds * kRate), 0.0);
    const size_t total = static_cast<size_t>(tones.size() * samplesPerSymbol);
    double phase = 0.0;
    for (size_t n = 0; n < total; n++) {
        // A symbol is 705.6 samples long without clock error, so its index comes from a division;
        // the min keeps rounding from running past the last tone.
        const size_t sym = std::min(tones.size() - 1, static_cast<size_t>(n / samplesPerSymbol));
        phase += 2.0 * kPi * (lowest + tones[sym] * kMfskSpacing) / rate;
        if (phase > 2.0 * kPi)
            phase -= 2.0 * kPi;
        out.push_back(s.amplitude * std::sin(phase));
    }
    out.insert(out.end(), static_cast<size_t>(s.tailSeconds * kRate), 0.0);
    return out;
}

std::vector<double> ItaRttySignal(const std::string &text, bool lowerMark, const SignalShape &s,
                                  int idleMarkBits)
{
    // ITA2 codes, the first bit sent in bit 0; 0 where the other case has
    // the character.
    static const char *const kLetters = "\0E\nA SIU\rDRJNFCKTZLWHYPQOBG\0MXV\0";
    // The literal is split because \0 followed directly by the digit 3 or 4 would be read as one
    // octal escape, moving the later characters off their codes.
    static const char *const kFigures = "\0"
                                        "3\n- '87\r\0"
                                        "4\a,!:(5+)2#6019?&\0./;\0";
    constexpr int kLtrs = 0x1F, kFigs = 0x1B;
    // Half bits: 1 = mark.
    std::vector<int> half(2 * idleMarkBits, 1);
    // A frame is 15 half bits, which makes room for the 1.5 stop bits. E (code 1) becomes 00, 11,
    // four times 00, then 111.
    const auto frame = [&](int code) {
        half.push_back(0);
        half.push_back(0);
        for (int i = 0; i < 5; i++) {
            half.push_back((code >> i) & 1);
            half.push_back((code >> i) & 1);
        }
        half.insert(half.end(), 3, 1); // 1.5 stop bits
    };
    int shift = -1; // nothing said yet
    frame(kLtrs);
    shift = 0;
    for (unsigned char c : text) {
        const int u = (c >= 'a' && c <= 'z') ? c - 32 : c;
        int code = -1, want = shift;
        for (int i = 1; i < 32 && code < 0; i++) {
            // Space, CR and LF have the same code in both tables, so they keep the current shift.
            if (kLetters[i] == u && i != kLtrs && i != kFigs)
                code = i, want = (u == ' ' || u == '\r' || u == '\n') ? shift : 0;
            else if (kFigures[i] == u && i != kLtrs && i != kFigs)
                code = i, want = 1;
        }
        if (code < 0)
            continue;
        // After the opening letters shift, "A1 2" goes out as A, figures shift, 1, space, figures
        // shift, 2.
        if (want != shift) {
            frame(want ? kFigs : kLtrs);
            shift = want;
        }
        frame(code);
        // Receivers return to letters on a space (unshift on space): a
        // figure after one takes its shift again.
        if (u == ' ')
            shift = 0;
    }
    half.insert(half.end(), 2 * 8, 1);

    // The shape's default of 31.25 counts as not set and gives 45.45. Zero must not be passed
    // here, as the speed is a divisor below.
    const double baud = s.baud != 31.25 ? s.baud : 45.45;
    const double rate = kRate * (1.0 + s.clockPpm * 1e-6);
    const double samplesPerHalf = rate / baud / 2.0;
    std::vector<double> out(static_cast<size_t>(s.leadSeconds * kRate), 0.0);
    const size_t total = static_cast<size_t>(half.size() * samplesPerHalf);
    double phase = 0.0;
    for (size_t n = 0; n < total; n++) {
        const size_t i = std::min(half.size() - 1, static_cast<size_t>(n / samplesPerHalf));
        const bool upper = (half[i] == 1) != lowerMark;
        phase += 2.0 * kPi * (s.carrier + (upper ? 85.0 : -85.0)) / rate;
        if (phase > 2.0 * kPi)
            phase -= 2.0 * kPi;
        out.push_back(s.amplitude * std::sin(phase));
    }
    out.insert(out.end(), static_cast<size_t>(s.tailSeconds * kRate), 0.0);
    return out;
}

std::vector<double> AfterNoise(const std::vector<double> &signal, const SignalShape &s, double seconds,
                               double snrDb, unsigned seed)
{
    // The signal must have been built with this same shape: silence counted in would lower the
    // power, and the noise with it.
    const double power = MeanSquare(signal, static_cast<size_t>(s.leadSeconds * kRate),
                                    signal.size() - static_cast<size_t>(s.tailSeconds * kRate));
    std::vector<double> out(static_cast<size_t>(seconds * kRate), 0.0);
    out.insert(out.end(), signal.begin(), signal.end());
    AddNoise(out, power, snrDb, seed);
    return out;
}

std::vector<double> MfskBusyBand(const MfskBusyCase &c, unsigned seed)
{
    SignalShape w;
    w.carrier = kMfskWanted + c.wantedOff;
    w.leadSeconds = c.leadSeconds;
    w.tailSeconds = 1.0;
    // 120 idle bits make 60 symbols, more than the 30 by which the interleaver holds back the last
    // text bits.
    w.postambleBits = 120;
    std::vector<double> audio = Mfsk16Signal(kWantedText, w);
    const double power = OverPower(audio, w);
    const double seconds = static_cast<double>(audio.size()) / kRate;
    std::mt19937 draw(seed ^ 0x5eedu);
    for (size_t i = 0; i < c.others.size(); i++) {
        const MfskBandStation &b = c.others[i];
        SignalShape n;
        n.carrier = w.carrier + b.offset;
        // The level sets the amplitude directly, without measuring power: 6 dB gives a factor of
        // about 2.0.
        n.amplitude = w.amplitude * std::pow(10.0, b.levelDb / 20.0);
        // A negative start means staggered keying: the third station (i = 2) starts at 1.04 s.
        n.leadSeconds = b.start >= 0.0 ? b.start : 0.3 + 0.37 * static_cast<double>(i);
        n.tailSeconds = 0.0;
        n.startPhase = std::uniform_real_distribution<double>(0.0, 2.0 * kPi)(draw);
        // Long enough to be on the air until the wanted over has ended.
        std::string text;
        std::vector<double> other;
        // Each pass builds the whole signal again from the longer text. The text must not be
        // empty, or a signal that is too short would never grow.
        do {
            text += b.text;
            other = b.bpsk ? BpskSignal(text, n) : Mfsk16Signal(text, n);
        } while (static_cast<double>(other.size()) / kRate < seconds);
        // The stop time counts from the start of the audio, lead included, and can only shorten
        // the signal.
        if (b.stop >= 0.0)
            other.resize(std::min(other.size(), static_cast<size_t>(b.stop * kRate)));
        MixIn(audio, other);
    }
    if (c.snrDb < 90.0)
        AddNoise(audio, power, c.snrDb, seed);
    return audio;
}

void WriteWav11025(const std::string &path, const std::vector<double> &samples)
{
    std::string b = "RIFF";
    // Writes the low byte first, as WAV needs, whatever the machine's own byte order.
    const auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++)
            b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto rate = static_cast<uint32_t>(kRate);
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36, plus two per
    // sample.
    put(static_cast<uint32_t>(36 + 2 * samples.size()), 4);
    b += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(2 * rate, 4);
    put(2, 2);
    put(16, 2);
    b += "data";
    put(static_cast<uint32_t>(2 * samples.size()), 4);
    // Clamping before the cast makes loud mixes clip instead of wrapping round; a sample of -1 is
    // stored as the bytes FF FF.
    for (double x : samples)
        put(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(x, -32768.0, 32767.0)))), 2);
    std::ofstream(path, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

} // namespace kalvitest
