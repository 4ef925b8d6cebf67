// BPSK31 as another station sends it (a standard signal built from the
// mode's definition) with noise before and after it, read by a channel with
// the AFC on, the squelch open (as orvtool kalvi-rx reads) and at its
// default: the first word at -7 dB on frequency and 10 Hz off, with nothing
// before it at the default squelch; and noise alone, which must never move
// the carrier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/rx_standalone.h"
#include "rx_signal.h"

namespace
{

const std::string kText = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\n";
constexpr double kReceive = 1000.0; // Hz
constexpr int kDefaultSquelch = 300;

// What a channel at kReceive reads from the signal 'offset' Hz off, after
// 3 s of noise and followed by 2 s of it, 'snr' dB in 2500 Hz.
std::string ReadInNoise(double offset, double snr, unsigned seed, int squelch)
{
    kalvitest::SignalShape s;
    s.carrier = kReceive + offset;
    s.leadSeconds = 3.0;
    s.tailSeconds = 2.0;
    std::vector<double> audio = kalvitest::BpskSignal(kText, s);
    const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
    const size_t tail = static_cast<size_t>(s.tailSeconds * kalvitest::kRate);
    kalvitest::AddNoise(audio, kalvitest::MeanSquare(audio, lead, audio.size() - tail), snr, seed);
    CRxStandalone rx;
    rx.Open(3, kReceive, 0.0, 170.0, 1);
    rx.m_Rx.m_SQLevel = squelch;
    rx.Feed(audio.data(), audio.size());
    return rx.TakeText();
}

} // namespace

TEST(RxBpskNoise, TheFirstWordAtMinusSevenDecibelsIsRead)
{
    // Noise recordings on which the first word was lost: the spectrum
    // estimate of single blocks, a few hertz off in noise, moved the
    // carrier during the preamble (on frequency too), or came too late.
    struct Case {
        double offset; // Hz
        unsigned seed;
    };
    const Case cases[] = {{0.0, 7017},   {0.0, 7054},   {10.0, 7019}, {10.0, 7060},
                          {-10.0, 7020}, {-10.0, 7028}, {-10.0, 7055}};
    for (const Case &c : cases) {
        for (int squelch : {0, kDefaultSquelch}) {
            const std::string got = ReadInNoise(c.offset, -7.0, c.seed, squelch);
            const size_t at = got.find("THE QUICK BROWN FOX");
            EXPECT_NE(at, std::string::npos)
                << c.offset << " Hz, seed " << c.seed << ", squelch " << squelch << ": [" << got << "]";
            // At the default squelch nothing read from the noise or from the
            // preamble off frequency comes before it.
            if (squelch == kDefaultSquelch) {
                EXPECT_EQ(at, 0u) << c.offset << " Hz, seed " << c.seed << ": [" << got << "]";
            }
        }
    }
}

TEST(RxBpskNoise, NoiseAloneNeverMovesTheCarrier)
{
    // Three seeded minutes of noise, the squelch open and at its default: the
    // demodulator's loop may wander a little, the capture never jumps.
    for (unsigned seed : {9100u, 9101u, 9102u}) {
        for (int squelch : {0, kDefaultSquelch}) {
            std::vector<double> noise(static_cast<size_t>(60.0 * kalvitest::kRate), 0.0);
            kalvitest::AddNoise(noise, 8000.0 * 8000.0 / 2.0, -7.0, seed);
            CRxStandalone rx;
            rx.Open(3, kReceive, 0.0, 170.0, 1);
            rx.m_Rx.m_SQLevel = squelch;
            double last = kReceive, largestStep = 0.0;
            for (size_t at = 0; at < noise.size(); at += CRxStandalone::kBlockSize) {
                rx.Feed(noise.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, noise.size() - at));
                const double carrier = rx.m_Rx.m_pDem->m_Carrier;
                largestStep = std::max(largestStep, std::fabs(carrier - last));
                last = carrier;
            }
            EXPECT_LT(largestStep, 1.0) << "seed " << seed << ", squelch " << squelch;
            EXPECT_NEAR(rx.m_Rx.m_pDem->m_Carrier, kReceive, 10.0)
                << "seed " << seed << ", squelch " << squelch;
        }
    }
}

TEST(RxBpskNoise, NothingIsPrintedBeforeOrAfterTheText)
{
    // After the signal ends the squelch takes a few blocks to close, and the
    // noise framed meanwhile came out as one to three stray characters on
    // almost every run; a clock that slips in the idle at the very end read
    // a word of its own, and noise framed while the squelch opened on it
    // before the signal came out first; words framed from the preamble 10 Hz
    // off, before the capture moved onto it, or on frequency from its first
    // reversals as the clock found them, while the squelch was still shut,
    // came out when it opened (" THE", "eTHE"). At the default squelch
    // the text is all that is printed, at -7 dB on and off frequency and on
    // cleaner signals, with no character of it lost.
    struct Case {
        double offset; // Hz
        double snr;    // dB
        unsigned seed;
    };
    const Case cases[] = {{0.0, -7.0, 7000},   {0.0, -7.0, 7053},   {0.0, -7.0, 7013},   {0.0, -7.0, 7030},
                          {10.0, -7.0, 7054},  {10.0, -7.0, 7005},  {-10.0, -7.0, 7040}, {-10.0, -7.0, 7049},
                          {-10.0, -7.0, 7030}, {0.0, -3.0, 7008},   {0.0, 10.0, 7009},   {10.0, -5.0, 7063},
                          {10.0, -6.0, 7026},  {-10.0, -5.0, 7025}, {0.0, -5.0, 7063},   {0.0, -6.0, 7023}};
    for (const Case &c : cases) {
        const std::string got = ReadInNoise(c.offset, c.snr, c.seed, kDefaultSquelch);
        EXPECT_EQ(got, kText) << c.offset << " Hz, " << c.snr << " dB, seed " << c.seed;
    }
}

TEST(RxBpskNoise, TheFirstCharacterIsReadAFewHertzOffAndAfterOurShortPreamble)
{
    // Another station's signal 3 Hz off at -7 dB lost or misread its first
    // character ("CHE QUICK", "HE QUICK"); our own transmission, whose
    // preamble is shorter, lost the start of its first character at the
    // default squelch ("nq" for "cq"): the squelch reached the decoder
    // after the preamble was over.
    struct Case {
        bool ours;
        double offset; // Hz
        double snr;
        int squelch;
        unsigned seed;
    };
    const Case cases[] = {{false, 3.0, -7.0, 0, 5},
                          {false, 3.0, -7.0, 0, 8},
                          {false, 3.0, -7.0, kDefaultSquelch, 5},
                          {false, -3.0, -7.0, 0, 9},
                          {true, 0.0, -7.0, kDefaultSquelch, 2},
                          {true, 0.0, -7.0, kDefaultSquelch, 3},
                          {true, 0.0, -6.0, kDefaultSquelch, 4},
                          {true, 3.0, -7.0, kDefaultSquelch, 1},
                          {true, -3.0, -7.0, kDefaultSquelch, 1},
                          // The first run of steady symbols after the
                          // preamble read as a new signal starting: the
                          // symbol clock jumped and "THE" came out "CHE",
                          // "cq" came out "nq".
                          {false, 3.0, -7.0, kDefaultSquelch, 802},
                          {false, 3.0, -7.0, kDefaultSquelch, 804},
                          {false, 3.0, -7.0, kDefaultSquelch, 807},
                          {false, -3.0, -7.0, kDefaultSquelch, 800},
                          {false, -3.0, -7.0, kDefaultSquelch, 805},
                          {false, -3.0, -7.0, kDefaultSquelch, 809},
                          {true, 0.0, -7.0, kDefaultSquelch, 6301},
                          {true, 0.0, -7.0, kDefaultSquelch, 6313},
                          {true, 0.0, -4.0, kDefaultSquelch, 6312},
                          {true, 0.0, -4.0, kDefaultSquelch, 6318},
                          // Our preamble 3 Hz off was over before the
                          // spectrum capture moved the carrier onto its two
                          // lines, and the loop, still pulling in, misread
                          // the first character ("Rq", "Sq", "nq" for "cq").
                          {true, 3.0, -7.0, kDefaultSquelch, 13},
                          {true, 3.0, -7.0, kDefaultSquelch, 17},
                          {true, 3.0, -6.0, kDefaultSquelch, 20},
                          {true, 3.0, -5.0, kDefaultSquelch, 15},
                          {true, -3.0, -7.0, kDefaultSquelch, 14},
                          {true, -3.0, -7.0, kDefaultSquelch, 23},
                          {true, -3.0, -6.0, kDefaultSquelch, 35},
                          {true, -3.0, -5.0, kDefaultSquelch, 13},
                          // A weak signal opened the squelch only on the
                          // preamble's last block, and the capture waited
                          // for it and for a second block: the carrier moved
                          // onto the signal as the first character began.
                          {true, 3.0, -7.0, kDefaultSquelch, 7035},
                          {true, 3.0, -7.0, kDefaultSquelch, 7057},
                          {true, 3.0, -7.0, kDefaultSquelch, 7071},
                          {true, -3.0, -7.0, kDefaultSquelch, 7001},
                          {true, -3.0, -7.0, kDefaultSquelch, 7028},
                          {true, -3.0, -7.0, kDefaultSquelch, 7080},
                          {true, 3.0, -8.0, kDefaultSquelch, 7004},
                          {true, 3.0, -8.0, kDefaultSquelch, 7018},
                          {true, -3.0, -8.0, kDefaultSquelch, 7040},
                          {true, -3.0, -8.0, kDefaultSquelch, 7053},
                          // The symbol clock read the energy along the
                          // carrier loop's axis alone: with the loop still
                          // pulling in, the signal turned between the arms
                          // and the clock set the centres off, and the
                          // preamble's last reversals or the first character
                          // were misread.
                          {true, 3.0, -9.0, kDefaultSquelch, 7155},
                          {true, 3.0, -9.0, kDefaultSquelch, 7161},
                          {true, -3.0, -8.0, kDefaultSquelch, 7166},
                          {true, -3.0, -8.0, kDefaultSquelch, 7171},
                          {true, -3.0, -9.0, 0, 7133},
                          {true, -3.0, -9.0, 0, 7135}};
    for (const Case &c : cases) {
        const std::string text = c.ours ? "cq cq de ea4xyz pse k\n" : kText;
        kalvitest::SignalShape s;
        s.carrier = kReceive + c.offset;
        s.leadSeconds = s.tailSeconds = 0.0;
        std::vector<double> audio =
            c.ours ? kalvitest::Transmit(3, text, 170.0, s) : kalvitest::BpskSignal(text, s);
        const double power = kalvitest::MeanSquare(audio, 0, audio.size());
        audio.insert(audio.begin(), static_cast<size_t>(2.0 * kalvitest::kRate), 0.0);
        audio.insert(audio.end(), static_cast<size_t>(kalvitest::kRate), 0.0);
        kalvitest::AddNoise(audio, power, c.snr, c.seed);
        CRxStandalone rx;
        rx.Open(3, kReceive, 0.0, 170.0, 1);
        rx.m_Rx.m_SQLevel = c.squelch;
        rx.Feed(audio.data(), audio.size());
        const std::string got = rx.TakeText();
        EXPECT_NE(got.find(text.substr(0, 12)), std::string::npos)
            << (c.ours ? "ours" : "standard") << ", " << c.offset << " Hz, " << c.snr << " dB, squelch "
            << c.squelch << ", seed " << c.seed << ": [" << got << "]";
    }
}
