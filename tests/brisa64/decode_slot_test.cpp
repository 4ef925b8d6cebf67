// Both codec libraries end to end, loaded at run time as the program loads
// them: encoded messages in white Gaussian noise, fed as audio, decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec_build_test.h"
#include "ftsim.h"

namespace
{

struct Build {
    const char *name;
    const char *path;
    float dt_step; // time step in symbol periods: 1/2 (Brisa64), 1/4 (Brisa64x)
};
const Build kBuilds[] = {{"Brisa64", BRISA64_LIBRARY, 0.5f}, {"Brisa64x", BRISA64X_LIBRARY, 0.25f}};

using SlotTest = decodetest::CodecBuildTest<Build>;

// One station alone in a seeded slot, which must decode at its start and,
// within freq_tolerance, its frequency.
struct LoneStation {
    bool ft8;
    float snr, dt, freq, spread;
    float freq_tolerance;
    uint64_t seed;
};

// The decode lines of a seeded slot that holds one station alone.
auto DecodeLoneStation(const ftsim::Codec &codec, bool ft8, uint64_t seed, const ftsim::Signal &station)
{
    ftsim::Slot slot;
    slot.ft8 = ft8;
    slot.seed = seed;
    slot.transmissions.push_back(station);
    std::vector<int16_t> audio;
    std::string error;
    if (!ftsim::RenderSlot(slot, codec.encode, audio, &error))
        ADD_FAILURE() << error;
    return ftsim::ParseDecodes(ftsim::DecodeAudio(codec, ft8, audio));
}

// A seeded slot of one FT8 station fading with a 1 Hz Doppler spread.
struct FadingStation {
    uint64_t seed;
    const char *text;
    float snr, dt, freq;
};

auto DecodeFadingStation(const ftsim::Codec &codec, const FadingStation &r)
{
    SCOPED_TRACE(r.text);
    return DecodeLoneStation(codec, true, r.seed, {r.text, r.snr, r.dt, r.freq, 1.0f});
}

void ExpectDecodedAtItsPosition(const ftsim::Codec &codec, const LoneStation &r)
{
    SCOPED_TRACE(testing::Message() << (r.ft8 ? "FT8 " : "FT4 ") << r.freq << " Hz");
    const auto decodes =
        DecodeLoneStation(codec, r.ft8, r.seed, {"Q1ABC Q2XYZ R-21", r.snr, r.dt, r.freq, r.spread});
    ASSERT_EQ(decodes.size(), 1u);
    EXPECT_EQ(decodes[0].text, "Q1ABC Q2XYZ R-21");
    EXPECT_NEAR(decodes[0].dt, r.dt, 0.02f);
    EXPECT_NEAR(decodes[0].freq, r.freq, r.freq_tolerance);
}

} // namespace

TEST_P(SlotTest, TenSignalsAreFoundWithTheirTimeAndFrequency)
{
    for (bool ft8 : {true, false}) {
        SCOPED_TRACE(ft8 ? "FT8" : "FT4");
        std::mt19937_64 rng(ft8 ? 21 : 22);
        std::uniform_real_distribution<float> dt(0.0f, ft8 ? 2.0f : 0.8f);
        std::uniform_real_distribution<float> snr(-8.0f, 4.0f);
        ftsim::Slot slot;
        slot.ft8 = ft8;
        slot.seed = rng();
        for (int i = 0; i < 10; ++i)
            slot.transmissions.push_back({ftsim::RandomMessage(rng), snr(rng), dt(rng),
                                          (ft8 ? 400.0f : 350.0f) + (ft8 ? 230.0f : 210.0f) * i});
        std::vector<int16_t> audio;
        std::string error;
        ASSERT_TRUE(ftsim::RenderSlot(slot, codec.encode, audio, &error)) << error;
        int lines = 0;
        const auto decodes = ftsim::ParseDecodes(ftsim::DecodeAudio(codec, ft8, audio, &lines));
        EXPECT_EQ(lines, 10);
        ASSERT_EQ(decodes.size(), 10u);
        std::map<std::string, ftsim::DecodedLine> by_text;
        for (const auto &d : decodes)
            by_text[d.text] = d;
        // Half a bin of frequency; in time half a step, and one more step of
        // slack for the noise.
        const float symbol = ft8 ? 0.16f : 0.048f;
        const float dt_tol = 1.5f * GetParam().dt_step * symbol + 0.005f;
        const float f_tol = 0.5f / symbol + 0.6f;
        for (const auto &s : slot.transmissions) {
            SCOPED_TRACE(s.text);
            const auto it = by_text.find(s.text);
            ASSERT_NE(it, by_text.end());
            EXPECT_NEAR(it->second.dt, s.dt, dt_tol);
            EXPECT_NEAR(it->second.freq, s.freq, f_tol);
            EXPECT_GE(it->second.snr, -24.0f);
            EXPECT_LE(it->second.snr, 30.0f);
        }
    }
}

TEST_P(SlotTest, SignalStartingBeforeTheFirstSampleDecodes)
{
    ftsim::Slot slot;
    slot.transmissions.push_back({"CQ Q1ABC FN42", 0.0f, -1.0f, 1500.0f});
    std::vector<int16_t> audio;
    ASSERT_TRUE(ftsim::RenderSlot(slot, codec.encode, audio, nullptr));
    const auto decodes = ftsim::ParseDecodes(ftsim::DecodeAudio(codec, true, audio));
    ASSERT_EQ(decodes.size(), 1u);
    EXPECT_EQ(decodes[0].text, "CQ Q1ABC FN42");
    EXPECT_NEAR(decodes[0].dt, -1.0f, 0.1f);
}

TEST_P(SlotTest, LateFt4StationsDecodeWithTheirOffset)
{
    // FT4 stations are heard starting up to a second after the nominal
    // half second into the slot.
    for (float dt : {1.0f, 1.3f, 1.5f}) {
        SCOPED_TRACE(dt);
        ftsim::Slot slot;
        slot.ft8 = false;
        slot.transmissions.push_back({"CQ Q1ABC FN42", -6.0f, dt, 1200.0f});
        std::vector<int16_t> audio;
        ASSERT_TRUE(ftsim::RenderSlot(slot, codec.encode, audio, nullptr));
        const auto decodes = ftsim::ParseDecodes(ftsim::DecodeAudio(codec, false, audio));
        ASSERT_EQ(decodes.size(), 1u);
        EXPECT_EQ(decodes[0].text, "CQ Q1ABC FN42");
        EXPECT_NEAR(decodes[0].dt, dt, 0.05f);
    }
}

TEST_P(SlotTest, AnotherStationReadsWhoCallsWithANonstandardCallsign)
{
    // Sent by the other build: its callsign table is its own, so this one
    // has never seen the callsigns it decodes.
    const Build &other = std::strcmp(GetParam().name, "Brisa64") == 0 ? kBuilds[1] : kBuilds[0];
    ftsim::Codec transmitter;
    std::string error;
    ASSERT_TRUE(transmitter.Load(other.path, &error)) << error;
    const char *texts[] = {"CQ YW18FIFA", "QRZ YW18FIFA", "DE YW18FIFA", "CQ EA4TST IN80"};
    for (bool ft8 : {true, false}) {
        SCOPED_TRACE(ft8 ? "FT8" : "FT4");
        ftsim::Slot slot;
        slot.ft8 = ft8;
        float freq = 600.0f;
        for (const char *text : texts) {
            slot.transmissions.push_back({text, 0.0f, 0.2f, freq});
            freq += 400.0f;
        }
        std::vector<int16_t> audio;
        ASSERT_TRUE(ftsim::RenderSlot(slot, transmitter.encode, audio, &error)) << error;
        std::vector<std::string> decoded;
        for (const auto &d : ftsim::ParseDecodes(ftsim::DecodeAudio(codec, ft8, audio)))
            decoded.push_back(d.text);
        std::sort(decoded.begin(), decoded.end());
        std::vector<std::string> expected(std::begin(texts), std::end(texts));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(decoded, expected);
    }
}

TEST_P(SlotTest, AllZeroPayloadDecodesInFt4Only)
{
    // An empty free text is the all-zero payload. In FT8 its codeword is all
    // zeros, which the decoder never accepts; FT4 scrambles it first.
    for (bool ft8 : {true, false}) {
        SCOPED_TRACE(ft8 ? "FT8" : "FT4");
        ftsim::Slot slot;
        slot.ft8 = ft8;
        slot.transmissions.push_back({"", 10.0f, 0.3f, 1200.0f});
        std::vector<int16_t> audio;
        ASSERT_TRUE(ftsim::RenderSlot(slot, codec.encode_free, audio, nullptr));
        int lines = -1;
        const std::string text = ftsim::DecodeAudio(codec, ft8, audio, &lines);
        if (ft8) {
            EXPECT_EQ(lines, 0);
            EXPECT_EQ(text, "");
        } else {
            ASSERT_EQ(lines, 1);
            ASSERT_GE(text.size(), 2u);
            EXPECT_EQ(text.substr(text.size() - 2), "\t\n") << "an empty message text";
        }
    }
}

TEST_P(SlotTest, DecodeArgumentsAndEmptyResult)
{
    ft8d_decoder *h = codec.create(1);
    ASSERT_NE(h, nullptr);
    std::vector<int16_t> silence(180000, 0);
    EXPECT_EQ(codec.process(h, silence.data(), static_cast<int32_t>(silence.size())), 93);
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(codec.decode(h, buf, 1), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'x');
    EXPECT_EQ(codec.decode(h, nullptr, 64), 0);
    EXPECT_EQ(codec.decode(h, buf, -5), 0);
    EXPECT_EQ(codec.decode(nullptr, buf, 64), 0);
    EXPECT_EQ(codec.decode(h, buf, sizeof buf), 0) << "silence decodes nothing";
    codec.destroy(h);
}

TEST_P(SlotTest, AReusedHandleDecodesOnlyTheSlotFedSinceItsReset)
{
    // The handle keeps the audio it was fed: after a reset and a new slot of
    // the same length nothing of the old slot may come back, and decoding
    // the same audio twice gives the same lines.
    for (bool ft8 : {true, false}) {
        SCOPED_TRACE(ft8 ? "FT8" : "FT4");
        std::vector<int16_t> audio[2];
        const char *texts[2] = {"CQ Q1ABC FN42", "CQ Q2XYZ EM10"};
        for (int i = 0; i < 2; ++i) {
            ftsim::Slot slot;
            slot.ft8 = ft8;
            slot.seed = 40u + static_cast<uint64_t>(i);
            slot.transmissions.push_back({texts[i], -10.0f, 0.3f, i == 0 ? 1000.0f : 1800.0f});
            ASSERT_TRUE(ftsim::RenderSlot(slot, codec.encode, audio[i], nullptr));
        }
        ft8d_decoder *h = codec.create(ft8 ? 1 : 0);
        ASSERT_NE(h, nullptr);
        std::vector<char> buf(4096);
        auto decode = [&] {
            codec.decode(h, buf.data(), static_cast<int32_t>(buf.size()));
            std::vector<std::string> got;
            for (const auto &d : ftsim::ParseDecodes(buf.data()))
                got.push_back(d.text);
            return got;
        };
        codec.process(h, audio[0].data(), static_cast<int32_t>(audio[0].size()));
        EXPECT_EQ(decode(), std::vector<std::string>{texts[0]});
        codec.reset(h);
        codec.process(h, audio[1].data(), static_cast<int32_t>(audio[1].size()));
        EXPECT_EQ(decode(), std::vector<std::string>{texts[1]});
        EXPECT_EQ(decode(), std::vector<std::string>{texts[1]});
        codec.destroy(h);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, SlotTest, testing::ValuesIn(kBuilds), decodetest::BuildName<Build>);

TEST_P(SlotTest, WeakSignalsOffTheSearchGridDecodeAtTheirPosition)
{
    // Slots the spectrogram-only decoder lost: signals at the edge of
    // decoding, between the search grid's frequency and time steps. Each
    // must decode, with its start and frequency measured closer than the
    // grid.
    const LoneStation rows[] = {
        {true, -20.0f, 0.37f, 1001.0f, 0.0f, 1.5f, 2},  {true, -20.0f, 1.13f, 1507.0f, 0.0f, 1.5f, 4},
        {true, -20.0f, 0.62f, 2214.0f, 0.0f, 1.5f, 4},  {false, -15.5f, 0.37f, 1001.0f, 0.0f, 3.0f, 2},
        {false, -15.5f, 0.83f, 1514.0f, 0.0f, 3.0f, 2}, {false, -15.5f, 0.21f, 2209.0f, 0.0f, 3.0f, 2}};
    for (const LoneStation &r : rows)
        ExpectDecodedAtItsPosition(codec, r);
}

TEST_P(SlotTest, FaintAndFadingSignalsDecodeAtTheirPosition)
{
    // Slots both builds lost while a weak signal's position was taken from
    // the energy of its symbols alone (a fraction of a sample off in time,
    // up to a hertz in frequency): aligned on the phase of the whole
    // transmission they decode, at their frequency to the hertz. And slots
    // of a signal fading with a 1 Hz Doppler spread, which both builds
    // lost while every signal was aligned so: it has no steady phase, and
    // a phase line fitted to it turned its symbols apart.
    const LoneStation rows[] = {
        {false, -17.0f, 1.15f, 924.0f, 0.0f, 0.5f, 4},   {false, -17.0f, 0.53f, 2496.0f, 0.0f, 0.5f, 6},
        {false, -17.0f, 0.26f, 2309.0f, 0.0f, 0.5f, 12}, {true, -21.0f, 0.33f, 2078.0f, 0.0f, 0.5f, 52},
        {true, -21.0f, 0.67f, 402.0f, 0.0f, 0.5f, 73},   {true, -16.0f, 0.57f, 891.0f, 1.0f, 1.0f, 7},
        {true, -16.0f, 0.68f, 1034.0f, 1.0f, 1.0f, 18},  {true, -16.0f, 0.61f, 1424.0f, 1.0f, 1.0f, 48}};
    for (const LoneStation &r : rows)
        ExpectDecodedAtItsPosition(codec, r);
}

TEST_P(SlotTest, ReportedSnrIsTheStationsOwnOnTheScaleOf2500Hz)
{
    // A station alone in seeded slots: the SNR reported, averaged over a
    // few slots, within 1.5 dB of the one it was sent at (FT4 used to read
    // 4 to 10 dB low, strong FT8 stations 2 dB low).
    struct Case {
        bool ft8;
        float snr;
    } cases[] = {{true, -18.0f},  {true, -12.0f},  {true, 0.0f},   {true, 10.0f},
                 {false, -15.0f}, {false, -12.0f}, {false, -4.0f}, {false, 10.0f}};
    constexpr int kSlots = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ft8 ? "FT8 " : "FT4 ") << c.snr << " dB");
        float sum = 0.0f;
        for (int n = 0; n < kSlots; ++n) {
            ftsim::Slot slot;
            slot.ft8 = c.ft8;
            slot.seed = 300u + static_cast<uint64_t>(n);
            slot.transmissions.push_back(
                {"Q1ABC Q2XYZ R-12", c.snr, 0.3f + 0.2f * static_cast<float>(n), 700.0f + 650.0f * n});
            std::vector<int16_t> audio;
            ASSERT_TRUE(ftsim::RenderSlot(slot, codec.encode, audio, nullptr));
            const auto decodes = ftsim::ParseDecodes(ftsim::DecodeAudio(codec, c.ft8, audio));
            ASSERT_EQ(decodes.size(), 1u);
            sum += decodes[0].snr;
        }
        EXPECT_NEAR(sum / kSlots, c.snr, 1.5f);
    }
}

TEST_P(SlotTest, LateStationsDecodeWithTheirOffset)
{
    // Stations start up to two seconds after the nominal half second into
    // the slot, and the station program's handle holds audio from before
    // the slot's start (it is made once the last slot's decode started,
    // about a second before), up to the early decode or the slot's end: the
    // transmission's last symbols are then cut off.
    struct Case {
        bool ft8;
        float before; // audio fed before the slot's start, s
        float start;  // the station's start, s into the slot
        float fed;    // audio fed in all, s
    } cases[] = {
        {true, 0.9f, 2.5f, 14.9f},  {true, 0.6f, 2.7f, 14.6f}, {true, 1.0f, 3.0f, 15.0f},
        {false, 0.0f, 2.46f, 7.5f}, {false, 0.6f, 2.0f, 7.4f}, {false, 0.7f, 2.3f, 7.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ft8 ? "FT8 " : "FT4 ") << c.start << " s into the slot, "
                                        << c.before << " s before it fed");
        ftsim::Slot slot;
        slot.ft8 = c.ft8;
        slot.seconds = c.fed;
        const float dt = c.before + c.start;
        slot.transmissions.push_back({"CQ Q1ABC FN42", -12.0f, dt, 1200.0f});
        std::vector<int16_t> audio;
        ASSERT_TRUE(ftsim::RenderSlot(slot, codec.encode, audio, nullptr));
        const auto decodes = ftsim::ParseDecodes(ftsim::DecodeAudio(codec, c.ft8, audio));
        EXPECT_EQ(decodes.size(), 1u);
        if (decodes.size() != 1u)
            continue;
        EXPECT_EQ(decodes[0].text, "CQ Q1ABC FN42");
        EXPECT_NEAR(decodes[0].dt, dt, 0.05f);
    }
}

TEST_P(SlotTest, InABusyBandEachStationsSnrIsItsOwn)
{
    // Stations side by side over the band: the noise around each is
    // measured between the others, not raised by them (it read 2 to 3 dB
    // low when single bins were taken).
    struct Case {
        bool ft8;
        int stations;
        float spacing, weakest; // Hz apart; dB of the weakest
    } cases[] = {{true, 20, 100.0f, -18.0f}, {false, 10, 230.0f, -14.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ft8 ? "FT8" : "FT4");
        ftsim::Slot slot;
        slot.ft8 = c.ft8;
        slot.seed = 3;
        std::map<std::string, float> sent;
        const int levels = static_cast<int>(-c.weakest) + 1;
        for (int i = 0; i < c.stations; ++i) {
            const std::string text = "CQ Q" + std::to_string(i) + "ABC FN42";
            const float snr = c.weakest + static_cast<float>((i * 7) % levels);
            slot.transmissions.push_back({text, snr, 0.1f * static_cast<float>(i % 9 + 1),
                                          400.0f + c.spacing * static_cast<float>(i)});
            sent[text] = snr;
        }
        std::vector<int16_t> audio;
        ASSERT_TRUE(ftsim::RenderSlot(slot, codec.encode, audio, nullptr));
        const auto decodes = ftsim::ParseDecodes(ftsim::DecodeAudio(codec, c.ft8, audio));
        EXPECT_EQ(decodes.size(), sent.size());
        for (const auto &d : decodes) {
            const auto it = sent.find(d.text);
            ASSERT_NE(it, sent.end()) << d.text;
            EXPECT_NEAR(d.snr, it->second, 1.5f) << d.text;
        }
    }
}

TEST_P(SlotTest, WeakSteadyAndDeeplyFadingSignalsDecode)
{
    // Slots both builds lost while a steady signal's tones were read by
    // their magnitudes alone (FT4 at -18 dB): read against the phase of
    // the whole transmission they decode. And slots of a signal fading
    // with a 1 Hz Doppler spread at -18 dB, which belief propagation gives
    // up on: its nearest codeword is found by ordered statistics, within
    // the bound its clear Costas contrast allows a signal without a steady
    // phase.
    const LoneStation rows[] = {
        {false, -18.0f, 0.41f, 1733.0f, 0.0f, 0.5f, 4},  {false, -18.0f, 0.41f, 1733.0f, 0.0f, 0.5f, 7},
        {false, -18.0f, 0.41f, 1733.0f, 0.0f, 0.5f, 10}, {true, -18.0f, 0.62f, 1213.0f, 1.0f, 1.0f, 3},
        {true, -18.0f, 0.62f, 1213.0f, 1.0f, 1.0f, 12},  {true, -18.0f, 0.62f, 1213.0f, 1.0f, 1.0f, 21}};
    for (const LoneStation &r : rows)
        ExpectDecodedAtItsPosition(codec, r);
}

TEST_P(SlotTest, FadingSignalsNeverDecodeAsAnotherMessage)
{
    // Slots of a station fading with a 1 Hz Doppler spread, where one build
    // or both once printed a message nobody sent: a codeword near the few
    // reliable symbols of a station clear in its Costas blocks and faded
    // over much of its data, of a position inside the transmission,
    // seconds later and three tones up (the fourth row), or of a phase line
    // found only a sample beside where the station refined (the fifth).
    // Read as a fading signal's, the sixth and seventh took a codeword of
    // another message well within the share, though not the nearest
    // codeword tried. The eighth took one by its magnitudes, half its
    // message the sent one's, where the sent codeword lay nearer but out of
    // that search's reach. The last took one when a steady reading was
    // searched from its beliefs without asking for the nearest codeword.
    // The station may be lost; nothing else may be read.
    const FadingStation rows[] = {
        {2987997550353153899ull, "OK4YYL DD9ZZL HP19", -20.0f, 1.46177506f, 1305.69666f},
        {14836342078612302149ull, "PF7GC GW9HAB 73", -20.0f, 0.854346931f, 454.540283f},
        {6215338080048400517ull, "BO3FHA MV7WZ OG80", -19.0f, 1.81916094f, 2602.41382f},
        {13937874826018407851ull, "IY4TU PM5MZ BD79", -16.0f, 0.49175361f, 588.03405762f},
        {3143216069432977013ull, "BP3LFL DD6SQP RR73", -19.0f, 1.14155316f, 2851.92358f},
        {17624357573191578ull, "IQ2PAM CN3ZMI RR73", -19.0f, 0.12356846f, 955.279114f},
        {10832508235965561ull, "HV4HIU NX5CY QO94", -19.0f, 0.204121247f, 2422.0564f},
        {7755591669818874550ull, "OA9LN MK7LI -03", -18.0f, 0.364336133f, 1101.14868f},
        {14279631246575425425ull, "FX9SA II9TER 73", -20.0f, 1.7756114f, 1574.5094f}};
    for (const FadingStation &r : rows)
        for (const auto &d : DecodeFadingStation(codec, r))
            EXPECT_EQ(d.text, r.text) << "sent: " << r.text;
}

TEST_P(SlotTest, FadingStationsOfEveryFormPrintNoOtherMessage)
{
    // Files of the bench's fading set (Doppler spread and, where a delay
    // is given, two paths that far apart) where a build printed a message
    // nobody sent: a codeword that ordered statistics took, matching its
    // CRC, though its tones were the strongest in few of the data symbols
    // read. The station may be lost; nothing else may be read.
    const struct {
        bool ft8;
        uint64_t seed;
        const char *text;
        float snr, dt, freq, spread, delay_ms;
    } rows[] = {
        // Read as "GP5RKU/P DQ5VLK R DK76".
        {false, 10897848729625724272ull, "NM4NY/P A90IB/P RR73", -20.7166443f, 1.03047025f, 2283.63281f,
         1.78954077f, 0.0f},
        // Two paths 1.7 ms apart, whose beat left a phase line trusted: the
        // full build read "3XZ8ZDQ CQ ZT K GL24", the best codeword within
        // the widest share, and lost the station.
        {true, 16042312786369758734ull, "M3HT D7YO/R 73", -17.1086998f, 0.637986958f, 659.807983f,
         1.05221152f, 1.72995853f},
        // Two paths 1.4 ms apart, a phase line found only at a probed time:
        // both builds read "NK0AGO/R S29ZKL/R R NL88", the best codeword
        // within the middle share.
        {false, 3126886359095922711ull, "659T/P DK7KIH/P -25", -16.8052139f, 0.881617665f, 906.738892f,
         0.813612223f, 1.44894207f},
        // The deep build, reading the station once more where it refined,
        // as a fading signal's: "M0B 4L3XS R EN15", the nearest codeword
        // of one reading, at a share of 0.012.
        {true, 206266560127465225ull, "M0B 6Y6HH R-14", -16.4382954f, 1.24458873f, 2219.78223f, 0.617581606f,
         0.302524894f},
        // The deep build at a position off the station's, partly past the
        // end of the audio: "W B VUYQ7IBGX".
        {false, 3559395791740174371ull, "2H8G/R H4HPP/R -27", -17.8856144f, 1.35685885f, 959.332886f,
         1.19760609f, 0.114894725f},
        // One path, its phase line trusted: the deep build read "MO7TJW/R
        // 105SYC QP54", the best codeword within the widest share, though
        // no nearer than chance.
        {true, 5470783359935896846ull, "NA1X EA8/H8A RRR", -16.986063f, 0.965153396f, 1402.89343f,
         1.27480447f, 0.0f},
        // Two paths 0.28 ms apart whose phase line was trusted where the
        // station refined, at a contrast too low to earn more than the
        // middle share: both builds read "Z85QKK/R Y02EVQ/R R RK81", the
        // nearest codeword of a reading, just beyond that share, whose
        // tones were the strongest in fewer symbols than its share against
        // chance would need.
        {false, 16473669212860590522ull, "KH6/859JOA <F7ZO> RR73", -16.425354f, 0.264900029f, 1231.45435f,
         0.969057262f, 0.282948375f},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        for (const auto &d :
             DecodeLoneStation(codec, r.ft8, r.seed, {r.text, r.snr, r.dt, r.freq, r.spread, r.delay_ms}))
            EXPECT_TRUE(ftsim::SameMessage(r.text, d.text)) << d.text;
    }
}

TEST_P(SlotTest, WeakStationsDecodeByTheNearestCodewordOfAnyReading)
{
    // Slots both builds lost while ordered statistics searched only the
    // reading that came nearest in belief propagation, and only from the
    // channel's own reliabilities: FT8 fading with a 1 Hz Doppler spread at
    // -19 dB, FT4 steady at -18 dB. The sent codeword lay within reach of
    // another reading, of their mean, or of the beliefs after two rounds.
    const struct {
        bool ft8;
        uint64_t seed;
        const char *text;
        float snr, dt, freq, spread;
    } rows[] = {
        {true, 14858970992576918088ull, "DC9TMX CB1QGS 73", -19.0f, 0.382537395f, 1272.52161f, 1.0f},
        {true, 5541646510444761877ull, "IM6IAA EQ1JA LO06", -19.0f, 1.04944468f, 2535.18384f, 1.0f},
        {true, 7197462154922554502ull, "DG6ID BE4ENF +16", -19.0f, 0.918088734f, 1869.11084f, 1.0f},
        {false, 1078845063701214407ull, "IQ1KN EX1YB RR73", -18.0f, 1.48701763f, 2794.64526f, 0.0f},
        {false, 7853008302455076860ull, "AY1GS NI1CX MQ25", -18.0f, 0.649655223f, 970.169861f, 0.0f},
        {false, 12584732514337876591ull, "JC9IMP IW4EOI -12", -18.0f, 0.123685978f, 2820.97192f, 0.0f}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        const auto decodes = DecodeLoneStation(codec, r.ft8, r.seed, {r.text, r.snr, r.dt, r.freq, r.spread});
        ASSERT_EQ(decodes.size(), 1u);
        EXPECT_EQ(decodes[0].text, r.text);
    }
}

TEST_P(SlotTest, FadingStationsDecodeByTheSymbolsOutOfAFade)
{
    // Stations fading with a 1 Hz Doppler spread that both builds lost
    // while every symbol weighed by its magnitude alone: weighed by how
    // strong the signal is around it, a symbol in a fade counts for
    // little and those out of it carry the message.
    const FadingStation rows[] = {
        {3091469869595368347ull, "PC9UDJ JI2NS +15", -18.0f, 1.61600828f, 1542.82568f},
        {14650522855505006066ull, "DD4TU IZ8DX RR73", -17.0f, 0.315351963f, 1514.95093f},
        {3352876740540178566ull, "CT1VKG KJ5XP -11", -16.0f, 0.645657063f, 1092.51831f}};
    for (const FadingStation &r : rows) {
        const auto decodes = DecodeFadingStation(codec, r);
        ASSERT_EQ(decodes.size(), 1u) << "sent: " << r.text;
        EXPECT_EQ(decodes[0].text, r.text);
    }
}

TEST_P(SlotTest, NothingBesideAWeakFt4StationDecodes)
{
    // A -21 dB FT4 station low in the band: a candidate five tones above
    // it, inside its time, with no phase line and a Costas contrast lifted
    // by the station's skirts, once took a codeword of a message nobody
    // sent.
    const char *text = "FO4BJO CR6TFU -03";
    for (const auto &d : DecodeLoneStation(codec, false, 13103114176146577265ull,
                                           {text, -21.0f, 0.452214181f, 267.291382f, 0.0f}))
        EXPECT_EQ(d.text, text);
}

TEST_P(SlotTest, NoiseAloneDecodesNothing)
{
    // FT4 slots of noise alone where a build printed a message nobody
    // sent.
    const uint64_t seeds[] = {
        // A candidate without a phase line refined to a Costas contrast of
        // 3.8 and, read by its magnitudes, took a codeword with a matching
        // CRC within the share, though not the nearest codeword tried.
        11078008812665956965ull,
        // Read as "LX4IFQ/R 849LHF/R LE71" and as "DD2  L/P 4N7DIC/P MF89".
        3804825673297734558ull,
        10516361516780460914ull,
    };
    for (const uint64_t seed : seeds) {
        SCOPED_TRACE(seed);
        ftsim::Slot slot;
        slot.ft8 = false;
        slot.seed = seed;
        std::vector<int16_t> audio;
        std::string error;
        ASSERT_TRUE(ftsim::RenderSlot(slot, codec.encode, audio, &error)) << error;
        EXPECT_EQ(ftsim::DecodeAudio(codec, false, audio), "");
    }
}

TEST_P(SlotTest, WeakFt4StationsAreFoundByTheirDataSymbols)
{
    // FT4 stations at -17 dB whose sixteen Costas symbols drown among the
    // noise's best positions, so that the search once never tried them;
    // their data symbols still stand out.
    struct Row {
        uint64_t seed;
        const char *text;
        float dt, freq;
    };
    const Row rows[] = {{8918120678774226995ull, "KM5QXB OO4UT 73", 0.06191889f, 1362.96569824f},
                        {11573856875305191791ull, "PW5DI LP5PVB RR73", 0.39922833f, 1531.62133789f},
                        {6376365422894375170ull, "LN6IV LA2UU +12", 0.48839045f, 829.19708252f}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        const auto decodes = DecodeLoneStation(codec, false, r.seed, {r.text, -17.0f, r.dt, r.freq, 0.0f});
        ASSERT_EQ(decodes.size(), 1u);
        EXPECT_EQ(decodes[0].text, r.text);
    }
}
