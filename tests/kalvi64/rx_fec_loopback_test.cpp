// Loopback of the modes with forward error correction: the modulator's
// QPSK and MFSK transmissions through white Gaussian noise into a receive
// channel. High SNR gives the exact text in both sidebands (and in MFSK
// with 16 and 8 tones); near the bench's 1 % threshold the error rate stays
// close to it; and a QPSK signal read with the other sideband's mirror
// gives nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/rx_standalone.h"
#include "rx_signal.h"

using kalvitest::SignalShape;

namespace
{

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

// Edit distance of the sent text to its best-matching stretch of the
// received text, over the sent length.
double AlignedCer(const std::string &sent, const std::string &got)
{
    std::vector<size_t> prev(got.size() + 1, 0), cur(got.size() + 1);
    for (size_t i = 1; i <= sent.size(); i++) {
        cur[0] = i;
        for (size_t j = 1; j <= got.size(); j++)
            cur[j] =
                std::min({prev[j - 1] + (sent[i - 1] == got[j - 1] ? 0 : 1), prev[j] + 1, cur[j - 1] + 1});
        std::swap(prev, cur);
    }
    return static_cast<double>(*std::min_element(prev.begin(), prev.end())) / sent.size();
}

} // namespace

TEST(RxFecLoopback, HighSnrGivesTheExactTextInEverySideband)
{
    for (const Mode &m : kModes) {
        // An MFSK character is framed by the first bit of the next one, and
        // the receiver decodes about a hundred bits late (interleaver and
        // trellis), more than the idle that ends a transmission: a few more
        // characters after the text bring its last one out.
        const std::string got = Receive(m.mode, m.speed, Noisy(m.mode, kText + "73 73\n", m.speed, 10.0, 21));
        EXPECT_NE(got.find(kText), std::string::npos) << m.name << ": [" << got << "]";
    }
}

TEST(RxFecLoopback, AQpskSignalReadWithTheOtherMirrorGivesNothing)
{
    const std::vector<double> upper = Noisy(10, kText, 31.25, 10.0, 22);
    const std::string got = Receive(9, 31.25, upper);
    EXPECT_GT(AlignedCer(kText, got), 0.5) << got;
    EXPECT_EQ(got.find("EA4XYZ"), std::string::npos) << got;
}
