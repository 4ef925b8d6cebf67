// Short RTTY overs as the window reads them (squelch at its default, AFC
// on): "TU", "QRZ?", "R R" after silence or after noise are printed whole,
// from our modulator and from another station's plain frames, while noise
// alone still prints nothing; what decides is how clearly the characters
// frame, not how many there are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/dem_fsk.h"
#include "core/rx_standalone.h"
#include "rx_signal.h"
#include "rx_signal_busy.h"
#include "rx_signal_mfsk.h"

namespace
{

constexpr int kWindowSquelch = 300;

// The over after 3 s of silence (exact zeros: the noise starts with the
// over) or of noise, 2 s of noise after it.
std::vector<double> AfterQuiet(const std::vector<double> &over, const kalvitest::SignalShape &s,
                               bool noiseBefore, double snrDb, unsigned seed)
{
    const double power = kalvitest::OverPower(over, s);
    const size_t lead = static_cast<size_t>(3.0 * kalvitest::kRate);
    std::vector<double> audio(lead, 0.0);
    audio.insert(audio.end(), over.begin(), over.end());
    audio.resize(audio.size() + static_cast<size_t>(2.0 * kalvitest::kRate), 0.0);
    const size_t from = noiseBefore ? 0 : lead;
    std::vector<double> part(audio.begin() + static_cast<long>(from), audio.end());
    kalvitest::AddNoise(part, power, snrDb, seed);
    std::copy(part.begin(), part.end(), audio.begin() + static_cast<long>(from));
    return audio;
}

} // namespace

TEST(RxRttyShort, ShortOversArePrintedAfterSilenceOrNoise)
{
    // The window printed an over only once eight characters had framed
    // cleanly in a row: "TU" or "R R" alone, with our modulator's idle
    // frames around them, was dropped in 10-16 recordings of 16 whatever
    // the noise, "TU K" in about half. Pooled over seeds, sidebands of the
    // table below and both starts: every over printed whole, and nothing
    // before or after it.
    struct Case {
        const char *text;
        bool ours; // our modulator's transmission, else another station's bare frames
        double snrDb;
    };
    const Case cases[] = {
        {"TU", true, 0.0},  {"QRZ?", true, -3.0}, {"R R", true, -5.0},
        {"TU", false, 3.0}, {"R R", false, 0.0},  {"QRZ?", false, 0.0},
    };
    int whole = 0, strays = 0, total = 0;
    std::string failures;
    for (const Case &c : cases)
        for (bool noiseBefore : {false, true})
            for (unsigned seed = 40u; seed < 43u; seed++) {
                kalvitest::SignalShape s;
                s.carrier = 1000.0;
                s.baud = c.ours ? 0.0 : 45.45;
                s.leadSeconds = 0.0;
                s.tailSeconds = 0.0;
                const std::vector<double> over = c.ours ? kalvitest::Transmit(6, c.text, 170.0, s)
                                                        : kalvitest::ItaRttySignal(c.text, false, s);
                const std::string got = kalvitest::ReadRecording(
                    AfterQuiet(over, s, noiseBefore, c.snrDb, seed), 6, 1000.0, kWindowSquelch, 1);
                total++;
                whole += got.find(c.text) != std::string::npos;
                strays += got.size() > std::string(c.text).size() + 1;
                if (got.find(c.text) == std::string::npos)
                    failures += std::string(c.text) + (noiseBefore ? " after noise" : " after silence") +
                                " [" + got + "]\n";
            }
    EXPECT_EQ(whole, total) << failures;
    EXPECT_LE(strays, total / 12);
}

TEST(RxRttyShort, NoiseFramesNoRunThatPassesForASignal)
{
    // Noise frames a character now and then; its clarity (the tones'
    // contrast at the middle of each bit) averages about 0.3, a signal's at
    // -5 dB 0.6: in five minutes of noise the evidence never reaches what
    // opens the squelch, and nothing is printed.
    for (unsigned seed : {7u, 8u}) {
        std::vector<double> noise(static_cast<size_t>(300.0 * kalvitest::kRate), 0.0);
        kalvitest::AddNoise(noise, 8000.0 * 8000.0 / 2.0, -7.0, seed);
        CRxStandalone rx;
        rx.m_Rx.m_SQLevel = kWindowSquelch;
        rx.Open(6, 1000.0, 0.0, 170.0, 1);
        double most = 0.0;
        for (size_t at = 0; at < noise.size(); at += CRxStandalone::kBlockSize) {
            rx.Feed(noise.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, noise.size() - at));
            most = std::max(most, rx.m_Rx.m_pDem->m_RttyEvidence);
        }
        EXPECT_LT(most, CDEMFSK::kRttyHeardEvidence / 1.5) << "seed " << seed;
        EXPECT_EQ(rx.TakeText(), "") << "seed " << seed;
    }
}
