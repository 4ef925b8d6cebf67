// Loopback of the modes with forward error correction: the modulator's
// QPSK and MFSK transmissions through white Gaussian noise into a receive
// channel. High SNR gives the exact text in both sidebands (and in MFSK
// with 16 and 8 tones); the error rate turns where the benchmark finds its
// 1 % threshold; MFSK half a tone off is captured; and a QPSK signal read
// with the other sideband's mirror gives nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/rx_standalone.h"
#include "rx_aligned_cer.h"
#include "rx_signal.h"

using kalvitest::SignalShape;

namespace
{

using kalvitest::AlignedCer;

const std::string kText = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";

struct Mode {
    const char *name;
    int mode;
    double speed; // MFSK: the symbol rate picks the tones
};
const Mode kModes[] = {{"qpsk-U", 10, 31.25},    {"qpsk-L", 9, 31.25},   {"mfsk-U 16", 8, 15.625},
                       {"mfsk-L 16", 7, 15.625}, {"mfsk-U 8", 8, 31.25}, {"mfsk-L 8", 7, 31.25}};

std::vector<double> Noisy(int mode, const std::string &text, double speed, double snrDb, unsigned seed,
                          double offset = 0.0)
{
    SignalShape s;
    s.carrier = 1750.0 + offset;
    s.baud = speed;
    s.leadSeconds = 0.5;
    s.amplitude = 8000.0;
    std::vector<double> audio = kalvitest::Transmit(mode, text, 170.0, s);
    const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
    const size_t end = audio.size() - static_cast<size_t>(s.tailSeconds * kalvitest::kRate);
    kalvitest::AddNoise(audio, kalvitest::MeanSquare(audio, lead, end), snrDb, seed);
    return audio;
}

std::string Receive(int mode, double speed, const std::vector<double> &audio, int afc = 1)
{
    CRxStandalone rx;
    rx.Open(mode, 1750.0, speed, 170.0, afc);
    rx.Feed(audio.data(), audio.size());
    return rx.TakeText();
}

} // namespace

TEST(RxFecLoopback, HighSnrGivesTheExactTextInEverySideband)
{
    for (const Mode &m : kModes) {
        // An MFSK character is framed by the first bit of the next one, and
        // the receiver decodes about a hundred bits late (interleaver and
        // trellis); this channel stops reading half a second after the
        // carrier: a few more characters after the text bring its last one
        // out.
        const std::string got = Receive(m.mode, m.speed, Noisy(m.mode, kText + "73 73\n", m.speed, 10.0, 21));
        EXPECT_NE(got.find(kText), std::string::npos) << m.name << ": [" << got << "]";
    }
}

TEST(RxFecLoopback, TheErrorRateTurnsAtTheBenchThreshold)
{
    // The receive benchmark finds 1 % CER at about -11 dB for QPSK31 and
    // -13 dB for MFSK16 (on frequency): there a few characters in a hundred
    // are wrong at most, 3 dB lower many are.
    const std::string warmUp = "vvv vvv vvv de ea4xyz\n";
    const std::string text = "The quick brown fox jumps over the lazy dog 0123456789. CQ CQ DE EA4XYZ "
                             "EA4XYZ PSE K. Name Juan, QTH Madrid, rig 100 W into a dipole.\n";
    struct Case {
        const char *name;
        int mode;
        double speed, threshold;
    };
    for (const Case c : {Case{"qpsk-U", 10, 31.25, -11.0}, Case{"mfsk-U 16", 8, 15.625, -13.0}}) {
        for (double below : {0.0, 3.0}) {
            double sum = 0.0;
            for (unsigned seed : {31u, 32u}) {
                const std::vector<double> audio =
                    Noisy(c.mode, warmUp + text + " 73 73 73\n", c.speed, c.threshold - below, seed);
                sum += AlignedCer(text, Receive(c.mode, c.speed, audio));
            }
            if (below == 0.0)
                EXPECT_LE(sum / 2.0, 0.03) << c.name;
            else
                EXPECT_GE(sum / 2.0, 0.1) << c.name;
        }
    }
}

TEST(RxFecLoopback, MfskHalfAToneOffIsCapturedAndRead)
{
    const std::string warmUp = "vvv vvv vvv de ea4xyz\nvvv vvv vvv de ea4xyz\n";
    for (const Mode &m : kModes) {
        if (m.mode == 9 || m.mode == 10)
            continue;
        const double half = m.speed / 2.0; // the tone spacing is the symbol rate
        for (double offset : {half, -half}) {
            const std::vector<double> audio =
                Noisy(m.mode, warmUp + kText + "73 73\n", m.speed, 0.0, 24, offset);
            CRxStandalone rx;
            rx.Open(m.mode, 1750.0, m.speed, 170.0, 1);
            rx.Feed(audio.data(), audio.size());
            const std::string got = rx.TakeText();
            EXPECT_NE(got.find(kText), std::string::npos) << m.name << " " << offset << ": [" << got << "]";
            // Whole hertz, and the decoder measures the rest only on runs of
            // the idle tone: within a quarter of the spacing.
            EXPECT_NEAR(rx.m_Rx.m_pDem->m_Carrier, 1750.0 + offset, half / 2.0) << m.name << " " << offset;
        }
    }
}

TEST(RxFecLoopback, AQpskSignalReadWithTheOtherMirrorGivesNothing)
{
    const std::vector<double> upper = Noisy(10, kText, 31.25, 10.0, 22);
    const std::string got = Receive(9, 31.25, upper);
    EXPECT_GT(AlignedCer(kText, got), 0.5) << got;
    EXPECT_EQ(got.find("EA4XYZ"), std::string::npos) << got;
}

TEST(RxFecLoopback, QpskWithTheAfcOnReadsDataAsWellAsWithItOff)
{
    // The front end's tracking must hold on data: with this noise its
    // carrier used to wander off the signal and bursts of characters were
    // lost (10 % of the text), while the same recording read with the AFC
    // off was clean. The benchmark's text and warm-up at -10 dB.
    const std::string text =
        "The quick brown fox jumps over the lazy dog 0123456789. CQ CQ DE EA4XYZ EA4XYZ PSE K. "
        "Name Juan, QTH Madrid, rig 100 W into a dipole. Thanks for the QSO, 73 and good DX! "
        "RST 599 599. The quick brown fox jumps over the lazy dog again, 9876543210. "
        "QRZ? de EA4XYZ, hw cpy? BTU. Sri, QRM here; pse rpt ur call. Tnx fer call. SK\n";
    std::string warmUp;
    for (int i = 0; i < 12; i++)
        warmUp += "vvv vvv vvv de ea4xyz\n";
    SignalShape s;
    s.baud = 31.25;
    s.leadSeconds = 1.0;
    std::vector<double> audio = kalvitest::Transmit(10, warmUp + text + " 73 73 73\n", 170.0, s);
    const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
    const size_t end = audio.size() - static_cast<size_t>(s.tailSeconds * kalvitest::kRate);
    kalvitest::AddNoise(audio, kalvitest::MeanSquare(audio, lead, end), -10.0, 15);
    for (int afc : {1, 0})
        EXPECT_LT(AlignedCer(text, Receive(10, 31.25, audio, afc)), 0.01) << "AFC " << afc;
}
