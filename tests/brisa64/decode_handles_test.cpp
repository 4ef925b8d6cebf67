// Handles of both protocols made, used and destroyed in any order, as the
// station program does slot after slot: each decodes the audio it was fed
// and nothing of another handle's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_build_test.h"
#include "ftsim.h"

namespace
{

using HandlesTest = decodetest::CodecBuildTest<decodetest::Library>;

struct Station {
    bool ft8;
    const char *text;
    float freq;
};

} // namespace

TEST_P(HandlesTest, EachHandleDecodesItsOwnSlotWhateverCameBefore)
{
    const Station stations[] = {
        {true, "CQ Q1ABC FN42", 1000.0f},
        {true, "Q2XYZ Q1ABC -12", 1900.0f},
        {false, "CQ Q3DEF EM10", 1400.0f},
    };
    std::vector<int16_t> audio[3];
    for (int i = 0; i < 3; ++i) {
        ftsim::Slot slot;
        slot.ft8 = stations[i].ft8;
        slot.seed = 70u + static_cast<uint64_t>(i);
        slot.transmissions.push_back({stations[i].text, -12.0f, 0.4f, stations[i].freq});
        ASSERT_TRUE(ftsim::RenderSlot(slot, codec.encode, audio[i], nullptr));
    }
    auto fed = [&](int i) {
        ft8d_decoder *h = codec.create(stations[i].ft8 ? 1 : 0);
        EXPECT_NE(h, nullptr);
        if (h)
            codec.process(h, audio[i].data(), static_cast<int32_t>(audio[i].size()));
        return h;
    };
    auto texts = [&](ft8d_decoder *h) {
        std::vector<char> buf(4096);
        codec.decode(h, buf.data(), static_cast<int32_t>(buf.size()));
        std::vector<std::string> got;
        for (const auto &d : ftsim::ParseDecodes(buf.data()))
            got.push_back(d.text);
        return got;
    };
    // Handles one after the other, one protocol after the other.
    for (int i : {1, 2, 0, 1}) {
        ft8d_decoder *h = fed(i);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(texts(h), std::vector<std::string>{stations[i].text}) << i;
        codec.destroy(h);
    }
    // Then three alive at once, decoded in another order than made.
    ft8d_decoder *live[3] = {fed(0), fed(1), fed(2)};
    ASSERT_TRUE(live[0] && live[1] && live[2]);
    for (int i : {2, 0, 1})
        EXPECT_EQ(texts(live[i]), std::vector<std::string>{stations[i].text}) << i;
    for (ft8d_decoder *h : live)
        codec.destroy(h);
}

INSTANTIATE_TEST_SUITE_P(Builds, HandlesTest, testing::ValuesIn(decodetest::kLibraries),
                         decodetest::BuildName<decodetest::Library>);
