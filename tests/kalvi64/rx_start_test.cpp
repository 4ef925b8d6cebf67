// The start of an over as another station sends it, read by an engine set
// up as the digital modes window sets it (squelch at its default level):
// RTTY 45.45 Bd / 170 Hz from its first character after half a second of
// noise, in either sideband and from a strong signal down to -5 dB; MFSK16
// a few hertz off with nothing printed before the first character sent;
// QPSK from its first word with little or no idle before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rx_standalone.h"
#include "engine_harness.h"
#include "kalvi64.h"
#include "kalvi_test_support.h"
#include "rx_aligned_cer.h"
#include "rx_signal_mfsk.h"
#include "rx_signal_qpsk.h"

using kalvitest::EngineHost;

namespace
{

const std::string kOver = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";

// What channel 0 of an engine reads from the recording with the squelch
// left at its default, as the window leaves it (or at 'squelch', 0 open as
// orvtool kalvi-rx reads).
std::string EngineReads(const std::vector<double> &audio, int mode, double speed, int carrier,
                        int squelch = -1)
{
    kalvitest::TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    const std::string file = dir.file("aire.wav");
    kalvitest::WriteWav11025(file, audio);
    EngineHost rx;
    Kalvi64_SetSoundFiles(rx.p, file.c_str(), "");
    Kalvi64_SetMode(rx.p, 0, mode);
    Kalvi64_SetSpeed(rx.p, 0, speed);
    Kalvi64_SetRxCarrier(rx.p, 0, carrier);
    Kalvi64_SetAFC(rx.p, 0, 1);
    if (squelch >= 0)
        Kalvi64_SetSQLevel(rx.p, 0, squelch);
    Kalvi64_SetActive(rx.p, 1);
    const size_t blocks = audio.size() / 2048 + 8;
    for (size_t i = 0; i < blocks; i++)
        rx.Dispatch();
    return rx.rxText[0];
}

// A signal that starts and ends with itself, at the carrier.
kalvitest::SignalShape Shape(double carrier)
{
    kalvitest::SignalShape s;
    s.carrier = carrier;
    s.leadSeconds = 0.0;
    s.tailSeconds = 0.0;
    return s;
}

// The signal after half a second of noise, then 'silence' seconds of
// silence while the decoder lets go of the end.
std::vector<double> OnAir(const std::vector<double> &signal, const kalvitest::SignalShape &s, double snr,
                          unsigned seed, double silence)
{
    std::vector<double> audio = kalvitest::AfterNoise(signal, s, 0.5, snr, seed);
    audio.insert(audio.end(), static_cast<size_t>(silence * 11025), 0.0);
    return audio;
}

// An over's start: its symbol rate, the idle before its text, where in
// the recording it starts, its carrier's phase there, and the noise.
struct OverStart {
    double baud;
    int idle;      // bits of idle before the text
    double lead;   // seconds before the signal: where it starts in a symbol and a block
    double phase;  // of the carrier at its start, radians
    double snr;    // dB in 2500 Hz over the signal and the lead; above 90 clean after silence
    unsigned seed; // of the noise
};

// An over `lead` seconds after the recording starts, a second of silence
// after it; with noise at `snr` dB over the over's power (none above 90).
void Frame(std::vector<double> &audio, double lead, double snr, unsigned seed)
{
    const double power = kalvitest::MeanSquare(audio, 0, audio.size());
    audio.insert(audio.begin(), static_cast<size_t>(lead * 11025), 0.0);
    audio.insert(audio.end(), static_cast<size_t>(1.0 * 11025), 0.0);
    if (snr < 90.0)
        kalvitest::AddNoise(audio, power, snr, seed);
}

// What the window and the library (squelch open) print of `over` sent as
// QPSK (else BPSK31) starting as `c` says, and the case told for a failure.
struct Started {
    std::string window, library, where;
};
Started StartingOver(const std::string &over, const OverStart &c, bool qpsk)
{
    kalvitest::SignalShape s = Shape(1000.0);
    s.baud = c.baud;
    s.preambleBits = c.idle;
    s.startPhase = c.phase;
    std::vector<double> audio = qpsk ? kalvitest::QpskSignal(over, false, s) : kalvitest::BpskSignal(over, s);
    Frame(audio, c.lead, c.snr, c.seed);
    const int mode = qpsk ? 10 : 3;
    const double speed = qpsk ? c.baud : 0.0;
    Started r{EngineReads(audio, mode, speed, 1000), EngineReads(audio, mode, speed, 1000, 0), ""};
    r.where = std::to_string(c.baud) + " Bd, idle " + std::to_string(c.idle) + ", lead " +
              std::to_string(c.lead) + " s, " + std::to_string(c.snr) + " dB: window [" + r.window +
              "], library [" + r.library + "]";
    return r;
}

} // namespace

TEST(RxStart, RttyWithTheDefaultSquelchReadsTheOverFromItsFirstCharacter)
{
    struct Case {
        const char *name;
        int mode; // 5 rtty-L (mark the lower tone), 6 rtty-U
        double snr;
    };
    const Case cases[] = {
        {"mark high, 20 dB", 6, 20.0}, {"mark low, 20 dB", 5, 20.0},  {"mark high, 5 dB", 6, 5.0},
        {"mark low, 0 dB", 5, 0.0},    {"mark high, -5 dB", 6, -5.0}, {"mark low, -5 dB", 5, -5.0},
    };
    for (const Case &c : cases) {
        kalvitest::SignalShape s = Shape(1500.0);
        s.baud = 45.45;
        const std::string got = EngineReads(
            OnAir(kalvitest::ItaRttySignal(kOver, c.mode == 5, s), s, c.snr, 11, 1.0), c.mode, 45.45, 1500);
        EXPECT_NE(got.find("CQ CQ DE EA4XYZ EA4XYZ PSE K"), std::string::npos)
            << c.name << ": [" << got << "]";
    }
}

TEST(RxStart, Mfsk16AFewHertzOffShowsNothingBeforeTheFirstCharacter)
{
    struct Case {
        double offset; // Hz
        double snr;
    };
    // A strong signal a good half tone off: the AFC pulls it in during the
    // idle that leads the text, and what was read meanwhile is nonsense.
    // Below the receive frequency the idle's lowest tone tells where the
    // tones lie, before the text begins.
    const Case cases[] = {{8.0, 60.0},   {8.0, 20.0},   {10.0, 10.0}, {20.0, 10.0},
                          {-10.0, 10.0}, {-20.0, 10.0}, {3.0, 0.0},   {-5.0, -5.0}};
    for (const Case &c : cases) {
        kalvitest::SignalShape s = Shape(1000.0 + c.offset);
        s.preambleBits = 32;
        s.postambleBits = 120;
        const std::string got =
            EngineReads(OnAir(kalvitest::Mfsk16Signal(kOver, s), s, c.snr, 9, 4.0), 8, 15.625, 1000);
        EXPECT_EQ(got.rfind(kOver, 0), 0u) << c.offset << " Hz, " << c.snr << " dB: [" << got << "]";
    }
}

TEST(RxStart, GmskAndFskTenToTwentyHertzOffReadFromTheFirstWord)
{
    // Caught from the spectrum during the idle that leads the text, as BPSK
    // is; the loop alone took a word or more to pull in.
    struct Case {
        int mode; // 0 GMSK, 1 FSK
        double offset;
    };
    const Case cases[] = {{0, 10.0},  {0, -10.0}, {0, -20.0}, {1, 10.0},
                          {1, -10.0}, {1, 15.0},  {1, 20.0},  {1, -20.0}};
    for (const Case &c : cases) {
        kalvitest::SignalShape s = Shape(1000.0 + c.offset);
        s.baud = 0.0;
        const std::vector<double> audio =
            OnAir(kalvitest::Transmit(c.mode, kOver, 170.0, s), s, 20.0, 5, 1.0);
        CRxStandalone rx;
        rx.Open(c.mode, 1000.0, 0.0, 170.0, 1);
        rx.Feed(audio.data(), audio.size());
        const std::string got = rx.TakeText();
        EXPECT_NE(got.find(kOver), std::string::npos) << c.mode << ", " << c.offset << " Hz: [" << got << "]";
    }
}

TEST(RxStart, WeakMfsk16ReadsInTheWindowAsInTheLibraryWithNothingAfterTheOver)
{
    // At the default squelch a weak over opened and closed it: each close
    // restarted the decoder's clock and frequency measurement and dropped
    // what it read meanwhile (0.21 CER where the open squelch read it
    // whole), and after the over the trellis went on turning the noise
    // into characters ("...lazy dog 73 tRona,,xM").
    const std::string over = "the quick brown fox jumps over the lazy dog 73\n";
    struct Case {
        double offset; // Hz
        double snr;
        unsigned seed;
    };
    const Case cases[] = {
        {0.0, -13.0, 2}, {0.0, -13.0, 12}, {-10.0, -13.0, 21}, {0.0, -10.0, 1}, {-10.0, -10.0, 3}};
    for (const Case &c : cases) {
        kalvitest::SignalShape s = Shape(1000.0 + c.offset);
        s.postambleBits = 120;
        std::vector<double> signal = kalvitest::Mfsk16Signal(over, s);
        const double power = kalvitest::MeanSquare(signal, 0, signal.size());
        // Noise before the over and three seconds of it after.
        signal.insert(signal.begin(), static_cast<size_t>(1.0 * 11025), 0.0);
        signal.insert(signal.end(), static_cast<size_t>(3.0 * 11025), 0.0);
        kalvitest::AddNoise(signal, power, c.snr, c.seed);
        signal.insert(signal.end(), static_cast<size_t>(4.0 * 11025), 0.0);
        const std::string window = EngineReads(signal, 8, 15.625, 1000);
        const std::string library = EngineReads(signal, 8, 15.625, 1000, 0);
        const std::string where = std::to_string(c.offset) + " Hz, " + std::to_string(c.snr) + " dB, seed " +
                                  std::to_string(c.seed) + ": window [" + window + "], library [" + library +
                                  "]";
        EXPECT_LE(kalvitest::AlignedCer(over, window), kalvitest::AlignedCer(over, library) + 0.03) << where;
        for (const std::string &got : {window, library}) {
            const kalvitest::Stretch st = kalvitest::AlignedStretch(over, got);
            const std::string after = got.substr(std::min(got.size(), st.end));
            EXPECT_EQ(after.find_first_not_of(" \n"), std::string::npos) << where;
        }
    }
}

TEST(RxStart, QpskWithLittleOrNoIdleReadsItsFirstWordInTheWindowAsInTheLibrary)
{
    // Another program's over starts its data within a few symbols. The
    // window's squelch opens a block or two into it, and restarting the
    // symbol timing and the frequency measurement there lost the first word
    // ("  n cq cq de", " q cq cq de") where kalvi-rx, its squelch open, read
    // it; with no idle at all both lost its first two bits ("nq cq cq de"):
    // the first change read from the signal's onset was thrown away.
    const std::string over = "cq cq cq de ea4xyz ea4xyz pse k\n";
    const OverStart cases[] = {
        {31.25, 2, 0.6462, 1.54, 3.0, 19},   {31.25, 4, 1.1579, 6.93, 10.0, 26},
        {31.25, 8, 1.4503, 10.01, 10.0, 30}, {62.5, 4, 0.8655, 3.85, 10.0, 22},
        {62.5, 4, 1.2310, 7.70, 3.0, 27},    {62.5, 8, 1.3772, 9.24, 99.0, 0},
        {62.5, 4, 0.66, 0.7, 99.0, 0},       {31.25, 0, 0.5, 0.0, 99.0, 0},
        {31.25, 0, 0.79, 3.3, 99.0, 0},      {31.25, 0, 1.12, 5.1, 10.0, 17},
        {62.5, 0, 0.58, 1.9, 99.0, 0},       {62.5, 0, 0.97, 4.0, 99.0, 0},
    };
    for (const OverStart &c : cases) {
        const Started r = StartingOver(over, c, true);
        EXPECT_NE(r.window.find("cq cq cq de"), std::string::npos) << r.where;
        EXPECT_NE(r.library.find("cq cq cq de"), std::string::npos) << r.where;
    }
}

TEST(RxStart, Qpsk63AnEighthOfItsRateOffReadsItsFirstCall)
{
    // 8-10 Hz off (an eighth of the symbol rate, 7.8 Hz) every symbol turns
    // by an eighth: the changes tie, the frequency measurement cannot tell
    // the side, and the first call garbled or went ("-a cdQ DE EA0ABC" in
    // every recording 8 Hz below), in the window as in kalvi-rx.
    const std::string call = "CQ CQ DE EA0ABC EA0ABC";
    const std::string text =
        call + " EA0ABC PSE K\nThe quick brown fox jumps over the lazy dog 0123456789.\n";
    struct Case {
        double offset; // Hz
        double snr;    // dB in 2500 Hz; above 90 clean
        double lead;   // seconds of silence before the signal
    };
    const Case cases[] = {{-8.0, 99.0, 0.3},  {-8.0, 99.0, 0.711},  {8.0, 99.0, 0.437}, {10.0, 99.0, 0.574},
                          {-10.0, 99.0, 0.3}, {-10.0, 99.0, 0.574}, {8.0, 3.0, 0.437}};
    for (const Case &c : cases) {
        kalvitest::SignalShape s = Shape(1000.0 + c.offset);
        s.baud = 62.5;
        std::vector<double> audio = kalvitest::QpskSignal(text, false, s);
        Frame(audio, c.lead, c.snr, 7301);
        const std::string window = EngineReads(audio, 10, 62.5, 1000);
        const std::string library = EngineReads(audio, 10, 62.5, 1000, 0);
        const std::string where = std::to_string(c.offset) + " Hz, " + std::to_string(c.snr) + " dB, lead " +
                                  std::to_string(c.lead) + " s: window [" + window + "], library [" +
                                  library + "]";
        EXPECT_NE(window.find(call), std::string::npos) << where;
        EXPECT_NE(library.find(call), std::string::npos) << where;
    }
}

TEST(RxStart, BpskWithoutIdleReadsItsFirstWordInTheWindowAsInTheLibrary)
{
    // Another program's BPSK31 over whose opening idle was lost starts with
    // its text after the gap that ends a word (2 or 3 bits: with none, no
    // gap frames the first character). The window's squelch opens a block
    // or two into it, and the decoder framed nothing before: " cq cq de" or
    // a stray character for "cq cq cq de". With the squelch open too the
    // clock's jump onto the signal hid the gap's reversals: "q cq", and in
    // noise "nq cq". The window reads the over whole as the library does,
    // and nothing of the noise the library, its squelch open, prints before.
    const std::string over = "cq cq cq de ea4xyz ea4xyz pse k\n";
    const OverStart cases[] = {
        {31.25, 2, 0.5, 0.0, 99.0, 0},     {31.25, 2, 0.79, 3.3, 99.0, 0},
        {31.25, 3, 1.12, 5.1, 99.0, 0},    {31.25, 2, 0.6462, 1.54, 10.0, 41},
        {31.25, 2, 1.1579, 6.93, 6.0, 42}, {31.25, 3, 1.4503, 2.2, 10.0, 43},
    };
    for (const OverStart &c : cases) {
        const Started r = StartingOver(over, c, false);
        EXPECT_EQ(r.window, over) << r.where;
        EXPECT_NE(r.library.find("cq cq cq de"), std::string::npos) << r.where;
    }
}

TEST(RxStart, BpskWithNoIdleAtAllReadsItsFirstCharacterInTheWindowAsInTheLibrary)
{
    // A sender that sends no idle starts its carrier with its first word:
    // no gap frames it, and the decoder, waiting for one, lost the first
    // character ("q cq cq de", clean too), in the window as in kalvi-rx. A
    // receiver that heard nothing before takes the carrier's start as the
    // gap and its first phase as the reference for the first bit.
    const std::string over = "cq cq cq de ea4xyz ea4xyz pse k\n";
    const OverStart cases[] = {
        {31.25, 0, 0.5, 0.0, 99.0, 0},    {31.25, 0, 0.846, 2.6, 99.0, 0},  {31.25, 0, 1.019, 3.9, 99.0, 0},
        {31.25, 0, 1.192, 5.2, 99.0, 0},  {31.25, 0, 1.365, 6.5, 99.0, 0},  {31.25, 0, 0.5, 0.0, 10.0, 50},
        {31.25, 0, 0.846, 2.6, 10.0, 52}, {31.25, 0, 1.192, 5.2, 10.0, 54}, {31.25, 0, 1.365, 6.5, 10.0, 55},
        {31.25, 0, 0.5, 0.0, 3.0, 50},    {31.25, 0, 0.846, 2.6, 3.0, 52},  {31.25, 0, 1.192, 5.2, 3.0, 54},
        {31.25, 0, 1.365, 6.5, 3.0, 55},
    };
    for (const OverStart &c : cases) {
        const Started r = StartingOver(over, c, false);
        EXPECT_EQ(r.window.rfind("cq cq cq de", 0), 0u) << r.where;
        EXPECT_NE(r.library.find("cq cq cq de"), std::string::npos) << r.where;
    }
}
