// The fading channel of the simulator (one Rayleigh path, or two paths
// apart in time) and the message set the bench draws to count false
// decodes on it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "brisa64.h"
#include "ftsim.h"
#include "message.h"

namespace
{

// Power of a noiseless slot of one transmission, summed per symbol period.
std::vector<double> power_per_symbol(const ftsim::Slot &slot)
{
    std::vector<int16_t> audio;
    std::string error;
    if (!ftsim::RenderSlot(slot, ft8d_encode, audio, &error))
        ADD_FAILURE() << error;
    const size_t period = slot.ft8 ? 1920 : 576;
    std::vector<double> power;
    for (size_t at = 0; at + period <= audio.size(); at += period) {
        double sum = 0;
        for (size_t i = at; i < at + period; ++i)
            sum += static_cast<double>(audio[i]) * audio[i];
        power.push_back(sum);
    }
    return power;
}

ftsim::Slot faded_slot(float freq, float delay_ms, uint64_t seed)
{
    ftsim::Slot slot;
    slot.ft8 = false;
    slot.noise = false;
    slot.seed = seed;
    slot.transmissions.push_back({"CQ Q1ABC FN42", 10.0f, 0.5f, freq, 2.0f, delay_ms});
    return slot;
}

double correlation(const std::vector<double> &a, const std::vector<double> &b)
{
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= static_cast<double>(a.size());
    mb /= static_cast<double>(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace

TEST(FadingChannel, TwoPathsApartFadeDifferentlyAcrossTheBand)
{
    // One path fades the whole band alike; two paths 1 ms apart add in
    // phase at one frequency and against each other 500 Hz away, so the
    // same transmission fades there on its own.
    for (float delay : {0.0f, 1.0f}) {
        SCOPED_TRACE(delay);
        const auto low = power_per_symbol(faded_slot(1000.0f, delay, 5));
        const auto high = power_per_symbol(faded_slot(1500.0f, delay, 5));
        ASSERT_EQ(low.size(), high.size());
        if (delay == 0.0f)
            EXPECT_GT(correlation(low, high), 0.99) << correlation(low, high);
        else
            EXPECT_LT(correlation(low, high), 0.6) << correlation(low, high);
    }
}

TEST(FadingChannel, TwoPathsKeepTheSignalsMeanPower)
{
    // Each of the two paths carries half the mean power, so the fading set
    // is at the SNR it names.
    double steady = 0, faded = 0;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        ftsim::Slot slot = faded_slot(1200.0f, 1.5f, seed);
        for (double p : power_per_symbol(slot))
            faded += p;
        slot.transmissions[0].spread = 0;
        for (double p : power_per_symbol(slot))
            steady += p;
    }
    EXPECT_NEAR(faded / steady, 1.0, 0.3) << faded / steady;
}

TEST(FadingSetMessages, EveryDrawPacksAndReadsBackAsItself)
{
    // Every form the bench draws must pack, and read back (hashed
    // callsigns unresolved, as a receiver that never heard them) as the
    // message sent; else the bench would count its own draws as false
    // decodes.
    std::mt19937_64 rng(3);
    for (int i = 0; i < 5000; ++i) {
        const std::string text = ftsim::RandomAnyMessage(rng);
        SCOPED_TRACE(text);
        payload77 msg{};
        ASSERT_EQ(ftx_message_encode(&msg, nullptr, text.c_str()), FTX_MESSAGE_RC_OK);
        char back[FTX_MESSAGE_TEXT_SIZE];
        ASSERT_EQ(ftx_message_decode(&msg, nullptr, back, sizeof back), FTX_MESSAGE_RC_OK);
        EXPECT_TRUE(ftsim::SameMessage(text, back)) << back;
    }
}

TEST(FadingSetMessages, OnlyTheMessageSentCountsAsDecoded)
{
    const struct {
        const char *sent, *decoded;
        bool same;
    } rows[] = {
        {"K1ABC W9XYZ RR73", "K1ABC W9XYZ RR73", true},
        {"PJ4/K1ABC <W9XYZ> 73", "PJ4/K1ABC <...> 73", true},
        {"W9XYZ PJ4/K1ABC", "<W9XYZ> PJ4/K1ABC", true},
        {"O47L EA8/445S RRR", "O47L <#3036A0> RRR", true},
        {"K1ABC W9XYZ RR73", "K1ABC W9XYZ 73", false},
        {"K1ABC W9XYZ RR73", "K1ABC W9XYZ", false},
        {"PJ4/K1ABC <W9XYZ> 73", "PJ4/K1ABD <...> 73", false},
        {"CQ DX K1ABC FN42", "603HHD/R MZ9GPD FR04", false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(ftsim::SameMessage(r.sent, r.decoded), r.same) << r.sent << " / " << r.decoded;
}
