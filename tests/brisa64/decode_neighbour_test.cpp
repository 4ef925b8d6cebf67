// Crowded slots: a weak station a few hertz beside a strong one is heard
// once the strong one is taken out of the audio, and that subtraction
// leaves little of a signal behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "codec_build_test.h"
#include "ftsim.h"
#include "gfsk.h"
#include "subtract.h"

namespace
{

using NeighbourTest = decodetest::CodecBuildTest<decodetest::Library>;

// The decode tests compare against these strings exactly, in the order strong then weak.
const char *const kStrong = "CQ Q1ABC FN42";
const char *const kWeak = "Q1ABC Q9XYZ -12";

// The strong station at 1500 Hz and the weak one offset_hz from it.
std::vector<int16_t> PairSlot(const ftsim::Codec &codec, float strong_dt, float weak_dt, float offset_hz,
                              float weak_snr)
{
    // ft8 keeps its default here, and every caller decodes the audio as FT8. The fixed seed keeps
    // the noise the same from run to run.
    ftsim::Slot slot;
    slot.seed = 4242;
    slot.transmissions.push_back({kStrong, 0.0f, strong_dt, 1500.0f});
    slot.transmissions.push_back({kWeak, weak_snr, weak_dt, 1500.0f + offset_hz});
    std::vector<int16_t> audio;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a failure the caller still gets whatever is in audio.
    EXPECT_TRUE(ftsim::RenderSlot(slot, codec.encode, audio, &error)) << error;
    return audio;
}

std::vector<std::string> Texts(const std::string &decodes)
{
    std::vector<std::string> texts;
    for (const auto &d : ftsim::ParseDecodes(decodes))
        texts.push_back(d.text);
    return texts;
}

// Mean square of the samples, summed in double so that small squares are not lost in a long sum. x
// must not be empty, or the result is 0/0.
double Power(const std::vector<float> &x)
{
    double sum = 0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    return sum / static_cast<double>(x.size());
}

} // namespace

TEST_P(NeighbourTest, WeakStationBesideAStrongOneDecodes)
{
    struct Case {
        const char *name;
        // offset_hz is signed: -15 puts the weak station at 1485 Hz. FT8 tones are 6.25 Hz apart,
        // so 15 Hz is 2.4 tones and the two signals overlap.
        float strong_dt, weak_dt, offset_hz, weak_snr;
    } cases[] = {
        {"15 Hz above, -16 dB", 0.3f, 0.9f, 15.0f, -16.0f},
        {"15 Hz below, same start, -15 dB", 0.5f, 0.5f, -15.0f, -15.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto audio = PairSlot(codec, c.strong_dt, c.weak_dt, c.offset_hz, c.weak_snr);
        // Comparing whole vectors also fails on an extra line, a repeated one or a changed order.
        EXPECT_EQ(Texts(ftsim::DecodeAudio(codec, true, audio)), (std::vector<std::string>{kStrong, kWeak}));
    }
}

TEST_P(NeighbourTest, DecodingTheSameHandleAgainGivesTheSameLines)
{
    // Subtraction works on a copy: the handle's audio and spectrogram stay
    // as they were fed.
    const auto audio = PairSlot(codec, 0.3f, 0.9f, 15.0f, -16.0f);
    ft8d_decoder *h = codec.create(1);
    ASSERT_NE(h, nullptr);
    // The audio is fed once, so the second decode has only what the handle kept. Had the first
    // removed the strong station from it, the second could not find both.
    codec.process(h, audio.data(), static_cast<int32_t>(audio.size()));
    // Both buffers start as zeros and are compared over all 4096 bytes, so a difference after the
    // text counts too.
    std::string first(4096, '\0'), second(4096, '\0');
    EXPECT_EQ(codec.decode(h, first.data(), 4096), 2);
    EXPECT_EQ(codec.decode(h, second.data(), 4096), 2);
    codec.destroy(h);
    EXPECT_EQ(first, second);
}

INSTANTIATE_TEST_SUITE_P(Builds, NeighbourTest, testing::ValuesIn(decodetest::kLibraries),
                         decodetest::BuildName<decodetest::Library>);

TEST(Neighbour, Brisa64HearsTheHiddenStationOnlyWithInterferenceCancellation)
{
    ftsim::Codec codec;
    std::string error;
    ASSERT_TRUE(codec.Load(BRISA64_LIBRARY, &error)) << error;
    const auto audio = PairSlot(codec, 0.3f, 0.9f, 15.0f, -16.0f);
    codec.set_sic(0);
    // Without this half, the weak station might be decodable unaided, and hearing it would prove
    // nothing about the cancellation.
    EXPECT_EQ(Texts(ftsim::DecodeAudio(codec, true, audio)), std::vector<std::string>{kStrong});
    codec.set_sic(1);
    EXPECT_EQ(Texts(ftsim::DecodeAudio(codec, true, audio)), (std::vector<std::string>{kStrong, kWeak}));
}

TEST(WaveformSubtraction, LeavesLittleOfTheSignal)
{
    // Noiseless transmissions found a little off in time and frequency, as a
    // candidate grid finds them or (refined) as the refinement on the audio
    // does; a fading one must go too.
    struct Case {
        const char *name;
        int protocol;
        // Errors are added to the true values: 0.04 s is a quarter of FT8's 0.16 s symbol, and 1.5
        // Hz makes the call start from 1235.5 Hz.
        float start_error_s, freq_error_hz;
        bool fading;
        double max_residual_db;
        // Rows that leave this out get false.
        bool refined = false;
    } cases[] = {
        {"FT8 refined, a low-rate sample late, 0.4 Hz low", 1, 0.005f, -0.4f, false, -30.0, true},
        {"FT4 refined, a low-rate sample early, 1 Hz high", 0, -0.003f, 1.0f, false, -30.0, true},
        {"FT8 on the grid", 1, 0.0f, 0.0f, false, -30.0},
        {"FT8 a quarter symbol late, 1.5 Hz high", 1, 0.04f, 1.5f, false, -30.0},
        {"FT8 early and low", 1, -0.07f, -1.4f, false, -30.0},
        {"FT4 off in time and frequency", 0, 0.02f, 5.0f, false, -30.0},
        {"FT8 fading", 1, 0.03f, 1.0f, true, -20.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        payload77 message{};
        ASSERT_EQ(ftx_message_encode(&message, nullptr, "Q1ABC Q9XYZ RR73"), FTX_MESSAGE_RC_OK);
        const bool ft8 = c.protocol != 0;
        const int freq = 1234;
        const double start = 0.73; // seconds
        std::vector<int16_t> tx(ft8 ? FT8_TX_SAMPLES : FT4_TX_SAMPLES);
        ASSERT_GT(render_tones_gfsk(&message, c.protocol, tx.data(), static_cast<int32_t>(tx.size()), freq),
                  0);
        std::vector<float> audio(ft8 ? 15 * 12000 : 90000, 0.0f);
        // 0.73 s is sample 8760. The whole of tx must fit in audio from there on.
        const size_t at = static_cast<size_t>(start * 12000);
        for (size_t i = 0; i < tx.size(); ++i) {
            // Fading: the amplitude swings slowly between 0.2 and 1.
            const double t = static_cast<double>(i) / 12000.0;
            // 0.4 Hz is one swing every 2.5 s, so an FT8 transmission of 12.64 s goes through
            // about five.
            const double gain = c.fading ? 0.6 + 0.4 * std::sin(2.0 * 3.14159265 * 0.4 * t) : 1.0;
            audio[at + i] = static_cast<float>(gain * tx[i] / 32768.0);
        }
        // Taken before the call, which subtracts in place.
        const double before = Power(audio);
        waveform_fit fit;
        ASSERT_TRUE(ftx_subtract_waveform(audio.data(), static_cast<int32_t>(audio.size()), c.protocol,
                                          &message, static_cast<float>(start) + c.start_error_s,
                                          static_cast<float>(freq) + c.freq_error_hz, &fit, c.refined));
        // The start goes in as seconds but comes back in samples, so 2.0 allows a sixth of a
        // millisecond. Both checks need the true position to be found, since most rows pass in a
        // wrong one.
        EXPECT_NEAR(fit.start, start * 12000, 2.0);
        EXPECT_NEAR(fit.freq, freq, 0.05);
        // -30 dB leaves less than a thousandth of the power, -20 dB less than a hundredth.
        EXPECT_LT(10.0 * std::log10(Power(audio) / before), c.max_residual_db);
    }
}

TEST(WaveformSubtraction, TransmissionOutsideTheAudioLeavesItAlone)
{
    payload77 message{};
    ASSERT_EQ(ftx_message_encode(&message, nullptr, "CQ Q1ABC FN42"), FTX_MESSAGE_RC_OK);
    std::vector<float> audio(12000, 0.25f);
    // The audio lasts one second. An FT8 transmission starting at -20 s is over by about -7.4 s,
    // and one starting at 2 s begins after the end, so neither overlaps it.
    for (float start : {-20.0f, 2.0f}) {
        SCOPED_TRACE(start);
        EXPECT_FALSE(ftx_subtract_waveform(audio.data(), static_cast<int32_t>(audio.size()), 1, &message,
                                           start, 1000.0f));
        // The constant is not zero, so scaling or clearing the samples would show as well as
        // adding to them.
        EXPECT_EQ(audio, std::vector<float>(12000, 0.25f));
    }
}
