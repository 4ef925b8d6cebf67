// Transmit audio: length, level, ramps and the frequency of each tone.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "ftx_encode.h"
#include "gfsk.h"
#include "test_util.h"

using namespace brisatest;

namespace
{

// 32767 * 0.9 = 29490.3, cut to an integer. The tolerance of 0.001 used with it below is about 29
// counts.
constexpr int kPeak = 29490; // 0.9 of full scale

// Amplitude of the component at freq Hz over samples [first, first + n).
double Amplitude(const std::vector<int16_t> &s, int first, int n, double freq)
{
    std::complex<double> acc = 0;
    // Phase step per sample at 12000 samples a second; 1500 Hz gives a quarter of pi.
    const double w = 2 * M_PI * freq / 12000.0;
    for (int i = 0; i < n; ++i)
        acc += static_cast<double>(s[first + i]) * std::polar(1.0, -w * (first + i));
    // A real sine of amplitude A leaves a sum of about A * n / 2 in this one bin, so the factor 2
    // / n gives back A in sample units.
    return 2 * std::abs(acc) / n;
}

// Uses EXPECT because the fatal ASSERT macros need a function returning void; callers must check
// the size before indexing the result.
std::vector<int16_t> Render(const char *text, int protocol, int freq = 1500)
{
    payload77 p{};
    EXPECT_EQ(ftx_message_encode(&p, nullptr, text), 0);
    // Larger than the longest signal, and filled with a nonzero value so that a first or last
    // sample left unwritten cannot pass for silence.
    std::vector<int16_t> out(200000, 0x5555);
    const int n = render_tones_gfsk(&p, protocol, out.data(), static_cast<int32_t>(out.size()), freq);
    EXPECT_GT(n, 0);
    // A refusal gives an empty vector; resizing by -1 would ask for an enormous size.
    out.resize(n > 0 ? n : 0);
    return out;
}

} // namespace

TEST(Waveform, LengthLevelAndRamps)
{
    // The lengths are 79 symbols of 1920 samples and 105 of 576; the ramps are an eighth of a
    // symbol. Protocol 7 must give the same length and ramp as 1.
    struct Case {
        int protocol, samples, ramp;
    } cases[] = {{1, 151680, 240}, {7, 151680, 240}, {0, 60480, 72}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protocol);
        const auto s = Render("CQ EA1ABC IN73", c.protocol);
        ASSERT_EQ(static_cast<int>(s.size()), c.samples);
        EXPECT_EQ(s.front(), 0);
        EXPECT_EQ(s.back(), 0);
        int peak = 0;
        for (int16_t v : s)
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_LE(peak, kPeak);
        // The samples need not land exactly on a crest, hence the few counts of slack.
        EXPECT_GE(peak, kPeak - 5);
        // The ramps stay under their raised-cosine envelope.
        for (int i = 0; i < c.ramp; ++i) {
            // Rises from 0 at i = 0 through one half at i = 120 of 240; the extra count in the
            // limits allows for rounding. The tail is held to the same curve, mirrored.
            const double env = (1 - std::cos(M_PI * i / c.ramp)) / 2;
            ASSERT_LE(std::abs(s[i]), env * kPeak + 1) << "sample " << i;
            ASSERT_LE(std::abs(s[s.size() - 1 - i]), env * kPeak + 1) << "sample " << s.size() - 1 - i;
        }
    }
}

TEST(Waveform, RefusesSmallBuffersAndNulls)
{
    payload77 p{};
    // The value 7 marks untouched samples, so the checks on out[0] and out[100] must come before
    // the exact-fit call that fills the buffer.
    std::vector<int16_t> out(151680, 7);
    EXPECT_EQ(render_tones_gfsk(&p, 1, out.data(), 151679, 1000), -1);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[100], 7) << "nothing written on refusal";
    EXPECT_EQ(render_tones_gfsk(&p, 0, out.data(), 60479, 1000), -1);
    EXPECT_EQ(render_tones_gfsk(&p, 1, out.data(), 151680, 1000), 151680);
    EXPECT_EQ(render_tones_gfsk(nullptr, 1, out.data(), 151680, 1000), -1);
    EXPECT_EQ(render_tones_gfsk(&p, 1, nullptr, 151680, 1000), -1);
    EXPECT_EQ(render_tones_gfsk(&p, 1, out.data(), 0, 1000), -1);
    EXPECT_EQ(render_tones_gfsk(&p, 1, out.data(), -5, 1000), -1);
}

TEST(Waveform, SteadyToneSitsOneSymbolRateAbove)
{
    struct Case {
        int num_symbols, sps, tones;
        double k, spacing;
    } cases[] = {{FT8_NUM_SYMBOLS, 1920, 8, FT8_GFSK_K, 6.25},
                 {FT4_NUM_SYMBOLS, 576, 4, FT4_GFSK_K, 12000.0 / 576}};
    for (const Case &c : cases) {
        for (int v = 0; v < c.tones; ++v) {
            SCOPED_TRACE(testing::Message() << "sps " << c.sps << " tone " << v);
            // One tone throughout leaves no frequency transitions, so the whole window should hold
            // a single steady sine.
            std::vector<uint8_t> tones(c.num_symbols, static_cast<uint8_t>(v));
            std::vector<int16_t> out(c.num_symbols * c.sps);
            ASSERT_EQ(gfsk_synthesize(tones.data(), c.num_symbols, c.sps, c.k, 1000, out.data(),
                                      static_cast<int32_t>(out.size())),
                      c.num_symbols * c.sps);
            // Away from the ramps: symbols 10 to 60.
            const int first = 10 * c.sps, n = 50 * c.sps;
            // Fifty symbols hold exactly 50 cycles of the tone spacing (8 s at 6.25 Hz), so a
            // neighbouring tone sums to nearly nothing and the limits below can be tight.
            const double f = 1000 + c.spacing * v;
            EXPECT_NEAR(Amplitude(out, first, n, f), kPeak, kPeak * 0.001);
            EXPECT_LT(Amplitude(out, first, n, f - c.spacing), kPeak * 0.001);
            EXPECT_LT(Amplitude(out, first, n, f + c.spacing), kPeak * 0.001);
        }
    }
}

// Rests on an all-zero payload giving zero checksum and parity bits, and on Gray value 0 being
// tone 0, which sounds at the base frequency.
TEST(Waveform, AllZeroPayloadIsA1000HzToneBetweenCostasBlocks)
{
    payload77 zero{};
    std::vector<int16_t> out(FT8_TX_SAMPLES);
    ASSERT_EQ(render_tones_gfsk(&zero, 1, out.data(), FT8_TX_SAMPLES, 1000), FT8_TX_SAMPLES);
    // Symbols 8 to 34: data tones 0, clear of the Costas blocks' pulses.
    const int first = 8 * 1920, n = 27 * 1920;
    EXPECT_NEAR(Amplitude(out, first, n, 1000), kPeak, kPeak * 0.001);
    // The 27 symbols last 4.32 s, again a whole number of cycles (27) of the 6.25 Hz spacing.
    EXPECT_LT(Amplitude(out, first, n, 1006.25), kPeak * 0.001);
}

TEST(Waveform, EverySymbolSoundsItsToneInItsOwnPeriod)
{
    // Strongest of the tone frequencies over the middle half of each symbol
    // period, counted from the first sample.
    struct Case {
        int protocol, num_symbols, sps, tones;
    } cases[] = {{1, FT8_NUM_SYMBOLS, 1920, 8}, {0, FT4_NUM_SYMBOLS, 576, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protocol);
        payload77 p{};
        ASSERT_EQ(ftx_message_encode(&p, nullptr, "K1ABC EA1ABC R-08"), 0);
        std::vector<uint8_t> tones(c.num_symbols);
        if (c.protocol)
            ft8_encode(p.payload, tones.data());
        else
            ft4_encode(p.payload, tones.data());
        const auto audio = Render("K1ABC EA1ABC R-08", c.protocol, 1200);
        const double spacing = 12000.0 / c.sps;
        for (int s = 0; s < c.num_symbols; ++s) {
            // Stays -1 if the symbol is silent, which matches no tone number.
            int best = -1;
            double best_amp = 0;
            for (int t = 0; t < c.tones; ++t) {
                // Skips a quarter symbol at each end, where the pulses of neighbouring symbols
                // bend the frequency. Adjacent tones differ by only half a cycle over this window
                // and leak into each other, so the strongest is picked instead of testing against
                // a threshold. The 1200 must equal the base frequency given to Render.
                const double a = Amplitude(audio, s * c.sps + c.sps / 4, c.sps / 2, 1200 + spacing * t);
                if (a > best_amp) {
                    best_amp = a;
                    best = t;
                }
            }
            EXPECT_EQ(best, tones[s]) << "symbol " << s;
        }
    }
}
