// Decode passes on painted spectrograms: the subtraction threshold, when the
// second pass runs, and how a full output buffer ends a pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_output.h"
#include "decode_passes.h"
#include "decode_test_util.h"

using namespace decodetest;

namespace
{

bool SicOn()
{
    return true;
}
bool SicOff()
{
    return false;
}

constexpr uint8_t kFloor = 100;
// Three signals far apart, each line of a known length: A strongest, B with
// a longer line than C, C weakest.
const char *const kTextA = "Q1AAA Q9XYZ FN42"; // line of 35 characters
const char *const kTextB = "Q1BBB Q9XYB RR73"; // 35
const char *const kTextC = "Q1CC Q9XY 73";     // 31
constexpr int kBinA = 50, kBinB = 200, kBinC = 350;

struct Slot {
    Monitor mon;
    Slot(int contrast_a, int contrast_b, int contrast_c, int time_osr = 2) : mon(true, time_osr)
    {
        spectrogram &wf = mon.wf();
        FillFloor(wf, FT8_NUM_SYMBOLS, kFloor);
        if (contrast_a)
            Paint(wf, Tones(wf, kTextA), 0, kBinA, contrast_a);
        if (contrast_b)
            Paint(wf, Tones(wf, kTextB), 0, kBinB, contrast_b);
        if (contrast_c)
            Paint(wf, Tones(wf, kTextC), 0, kBinC, contrast_c);
    }
    // Byte of A's first Costas tone (tone 3 of symbol 0).
    int PeakA() { return ByteAt(mon.wf(), 0, 0, kBinA + 3); }
};

std::vector<std::string> Texts(const char *buf)
{
    std::vector<std::string> texts;
    std::string s(buf);
    size_t at = 0;
    while (at < s.size()) {
        const size_t nl = s.find('\n', at);
        const std::string line = s.substr(at, nl - at);
        texts.push_back(line.substr(line.rfind('\t') + 1));
        at = nl + 1;
    }
    return texts;
}

} // namespace

TEST(DecodePasses, SubtractsFromMinus18DbButNotAtMinus19)
{
    struct Case {
        int contrast;
        const char *snr;
        bool subtracted;
    } cases[] = {{16, "-18.0", true}, {14, "-19.0", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.snr);
        Slot slot(c.contrast, 0, 0);
        char buf[256];
        DecodeOutput out(buf, sizeof buf);
        const decode_pass_result r = [&] {
            decoded_list decoded;
            return ftx_decode_pass(&slot.mon.m, FTX_PASS1, decoded, out);
        }();
        ASSERT_EQ(out.lines(), 1);
        EXPECT_EQ(std::string(buf).substr(0, 5), c.snr);
        EXPECT_EQ(Texts(buf), std::vector<std::string>{kTextA});
        EXPECT_EQ(r.subtracted, c.subtracted);
        EXPECT_EQ(slot.PeakA(), c.subtracted ? kFloor : kFloor + c.contrast);
    }
}

TEST(DecodePasses, SecondPassOnlyAfterASubtractionAndWithTheFlag)
{
    // outsize leaves room for A's and C's lines but not for B's: B's line
    // ends pass 1 before C is tried, so C appears only if pass 2 runs.
    const int outsize = 35 + 31 + 1;
    struct Case {
        const char *name;
        int contrast_a;
        bool deep;
        bool (*sic)();
        std::vector<std::string> texts;
    } cases[] = {
        {"strong A, flag on", 16, false, SicOn, {kTextA, kTextC}},
        {"strong A, flag off", 16, false, SicOff, {kTextA}},
        {"nothing subtracted", 14, false, SicOn, {kTextA}},
        {"deep build: a full buffer ends decoding", 16, true, SicOn, {kTextA}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Slot slot(c.contrast_a, 12, 10, c.deep ? 4 : 2);
        std::vector<char> buf(static_cast<size_t>(outsize) + 16, 'x');
        DecodeOutput out(buf.data(), outsize);
        const int lines = ftx_decode_passes(&slot.mon.m, out, c.deep, c.sic);
        EXPECT_EQ(Texts(buf.data()), c.texts);
        EXPECT_EQ(lines, static_cast<int>(c.texts.size()));
        EXPECT_LT(std::string(buf.data()).size(), static_cast<size_t>(outsize));
        EXPECT_EQ(buf[static_cast<size_t>(outsize)], 'x');
        // The flag governs pass 2 only: pass 1 subtracts whatever it says.
        if (!c.deep)
            EXPECT_EQ(slot.PeakA(), c.contrast_a >= 16 ? kFloor : kFloor + c.contrast_a);
        else
            EXPECT_EQ(slot.PeakA(), kFloor + c.contrast_a) << "the deep build never subtracts";
    }
}

TEST(DecodePasses, EveryOutputSizeGivesWholeLines)
{
    // With all three lines: 35 + 35 + 31 = 101 characters in candidate order.
    Slot full(30, 24, 20);
    char big[512];
    DecodeOutput all(big, sizeof big);
    ASSERT_EQ(ftx_decode_passes(&full.mon.m, all, false, SicOff), 3);
    const std::string whole(big);
    ASSERT_EQ(whole.size(), 101u) << whole;
    for (int outsize : {1, 2, 35, 36, 70, 71, 101, 102, 200}) {
        SCOPED_TRACE(outsize);
        Slot slot(30, 24, 20);
        std::vector<char> buf(static_cast<size_t>(outsize) + 8, 'x');
        DecodeOutput out(buf.data(), outsize);
        const int lines = ftx_decode_passes(&slot.mon.m, out, false, SicOff);
        const std::string got(buf.data());
        EXPECT_LT(got.size(), static_cast<size_t>(outsize));
        EXPECT_EQ(whole.compare(0, got.size(), got), 0) << "a prefix of whole lines";
        EXPECT_EQ(lines, static_cast<int>(std::count(got.begin(), got.end(), '\n')));
        EXPECT_TRUE(got.empty() || got.back() == '\n') << "a line is never cut";
        EXPECT_EQ(buf[static_cast<size_t>(outsize)], 'x');
    }
}

TEST(DecodePasses, DuplicatesAcrossSubStepsGiveOneLine)
{
    // Every sub-step row holds the signal: four candidates, one payload.
    Slot slot(30, 0, 0);
    char buf[512];
    DecodeOutput out(buf, sizeof buf);
    EXPECT_EQ(ftx_decode_passes(&slot.mon.m, out, true, SicOff), 1);
    EXPECT_EQ(Texts(buf), std::vector<std::string>{kTextA});
}
