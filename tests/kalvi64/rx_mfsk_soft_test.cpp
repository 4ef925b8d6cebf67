// MFSK16 soft decisions: every bit of a symbol carries how sure the tones
// make it (a log-likelihood ratio from the tone energies against the noise
// level), not a share of the energy, so the Viterbi decoder reads another
// station's MFSK16 deep in noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/dec_mfsk.h"
#include "core/rx_set.h"
#include "core/rx_standalone.h"
#include "rx_aligned_cer.h"
#include "rx_signal.h"
#include "rx_signal_mfsk.h"

namespace
{

// The soft bits of one symbol with the levels set as after a steady signal:
// noise energy 1 on every tone, the sent tone 'peak' above it.
std::vector<int> SoftBits(int tones, int sent, double peak, bool reversed, double sentEnergy)
{
    CDecMFSK dec(nullptr);
    dec.m_Reverse = reversed ? 1 : 0;
    dec.m_NoiseLevel = 1.0;
    dec.m_PeakLevel = peak;
    std::vector<double> e(tones, 1.0);
    e[reversed ? tones - 1 - sent : sent] = sentEnergy;
    unsigned char soft[4];
    dec.ToneSoftBits(e.data(), soft);
    return {soft[0], soft[1], soft[2], soft[3]};
}

} // namespace

TEST(MfskSoftBits, AClearToneGivesItsGrayCodeAndNoiseGivesDoubt)
{
    for (bool reversed : {false, true}) {
        for (int tone : {0, 1, 5, 10, 15}) {
            const int gray = tone ^ (tone >> 1);
            const std::vector<int> sure = SoftBits(16, tone, 40.0, reversed, 40.0);
            for (int k = 0; k < 4; k++) {
                const bool one = (gray >> (3 - k)) & 1;
                EXPECT_EQ(sure[k], one ? 255 : 0)
                    << "tone " << tone << " bit " << k << " reversed " << reversed;
            }
            // The same tone a little above the noise: the right side, but
            // far from sure.
            const std::vector<int> weak = SoftBits(16, tone, 6.0, reversed, 3.0);
            for (int k = 0; k < 4; k++) {
                const bool one = (gray >> (3 - k)) & 1;
                EXPECT_TRUE(one ? weak[k] > 128 && weak[k] < 255 : weak[k] < 128 && weak[k] > 0)
                    << "tone " << tone << " bit " << k << ": " << weak[k];
            }
        }
    }
    // No tone stands out of the noise (the strongest no higher than noise
    // alone would give): every bit is even, whatever the symbol holds.
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(SoftBits(16, 7, 3.0, false, 3.0)[k], 128) << k;
}

TEST(MfskSoftBits, AnotherStationsMfsk16AtMinus14DbReadsWithFewErrors)
{
    const std::string text = "CQ CQ DE EA4XYZ EA4XYZ PSE K. The quick brown fox jumps over the lazy dog "
                             "0123456789. Name Juan, QTH Madrid, 73 and good DX! SK\n";
    // Pooled over recordings: one alone can be lucky.
    size_t errors = 0, sent = 0;
    for (unsigned seed : {41u, 42u, 43u}) {
        kalvitest::SignalShape s;
        s.carrier = 1000.0;
        s.leadSeconds = 0.0;
        s.tailSeconds = 4.0; // noise on after the signal while the decoder lets go of the end
        s.preambleBits = 64;
        s.postambleBits = 120;
        std::vector<double> audio =
            kalvitest::AfterNoise(kalvitest::Mfsk16Signal(text, s), s, 0.5, -14.0, seed);
        CRxStandalone rx;
        rx.m_Rx.m_SQLevel = 0;
        rx.Open(8, 1000.0, 0.0, 170.0, 1);
        rx.Feed(audio.data(), audio.size());
        const std::string got = rx.TakeText();
        errors += static_cast<size_t>(kalvitest::AlignedCharErrorRate(text, got) * text.size() + 0.5);
        sent += text.size();
    }
    // Energy shares as soft bits made about one character in ten wrong here.
    EXPECT_LE(errors, sent * 3 / 100) << errors << " of " << sent;
}

// A weak over read at the window's default squelch: after the squelch closed
// its run-on printed a character decoded from the end of the idle, whose
// code bits were partly spread into the noise after the over (a backspace on
// frequency, a "t" 10 Hz above, in these recordings).
TEST(MfskSoftBits, NothingIsPrintedFromTheNoiseAfterAWeakOver)
{
    const std::string over = "the quick brown fox jumps over the lazy dog 73\n";
    const struct {
        double offset;
        unsigned seed;
    } cases[] = {{0.0, 6505u}, {10.0, 6520u}};
    for (const auto &c : cases) {
        kalvitest::SignalShape s;
        s.carrier = 1000.0 + c.offset;
        s.leadSeconds = s.tailSeconds = 0.0;
        s.postambleBits = 120;
        std::vector<double> audio = kalvitest::Mfsk16Signal(over, s);
        const double power = kalvitest::MeanSquare(audio, 0, audio.size());
        audio.insert(audio.begin(), static_cast<size_t>(kalvitest::kRate), 0.0);
        audio.insert(audio.end(), static_cast<size_t>(3.0 * kalvitest::kRate), 0.0);
        kalvitest::AddNoise(audio, power, -13.0, c.seed);
        audio.insert(audio.end(), static_cast<size_t>(4.0 * kalvitest::kRate), 0.0);
        CRxStandalone rx;
        rx.m_Rx.m_SQLevel = CRxSet().m_SQLevel;
        rx.Open(8, 1000.0, 0.0, 170.0, 1);
        rx.Feed(audio.data(), audio.size());
        const std::string got = rx.TakeText();
        const kalvitest::Stretch st = kalvitest::AlignedStretch(over, got);
        EXPECT_EQ(got.find_first_not_of(" \n", std::min(got.size(), st.end)), std::string::npos)
            << c.offset << " Hz: \"" << got << "\"";
        // The over itself still reads.
        EXPECT_LE(st.distance, over.size() / 5) << c.offset << " Hz: \"" << got << "\"";
    }
}
