// The coding pieces shared by the transmitter and the MFSK and QPSK
// decoders: MFSK types, the QPSK code table, the MFSK convolutional encoder
// and the interleaver.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "core/interleaver.h"
#include "core/mfsk_params.h"
#include "core/qpsk_symbol.h"
#include "core/viterbi_encode.h"

namespace
{

TEST(MfskParams, TypesGiveTonesSpacingAndBitsAndUnknownTypesWriteNothing)
{
    struct Case {
        int type, tones;
        double spacing;
        int bits;
    };
    for (const Case &c : {Case{0, 16, 15.625, 4}, Case{1, 32, 7.8125, 5}, Case{2, 8, 31.25, 3},
                          Case{3, -1, -1.0, -1}, Case{-1, -1, -1.0, -1}}) {
        int tones = -1, bits = -1;
        double spacing = -1.0;
        MFSK_SetPara(c.type, &tones, &spacing, &bits);
        EXPECT_EQ(tones, c.tones) << c.type;
        EXPECT_EQ(spacing, c.spacing) << c.type;
        EXPECT_EQ(bits, c.bits) << c.type;
    }
    // Null outputs are skipped.
    int tones = 0;
    MFSK_SetPara(2, &tones, nullptr, nullptr);
    EXPECT_EQ(tones, 8);

    EXPECT_EQ(MFSK_Tones2Type(8), 2);
    EXPECT_EQ(MFSK_Tones2Type(32), 1);
    EXPECT_EQ(MFSK_Tones2Type(16), 0);
    EXPECT_EQ(MFSK_Tones2Type(5), 0);
    EXPECT_EQ(MFSK_Speed2Type(15.625), 0);
    EXPECT_EQ(MFSK_Speed2Type(27.99), 0);
    EXPECT_EQ(MFSK_Speed2Type(28.0), 2);
    EXPECT_EQ(MFSK_Speed2Type(31.25), 2);
}

TEST(QpskSymbolTable, MatchesThePublishedCodeOfGenerators0x19And0x17)
{
    const unsigned char published[32] = {2, 1, 3, 0, 3, 0, 2, 1, 0, 3, 1, 2, 1, 2, 0, 3,
                                         1, 2, 0, 3, 0, 3, 1, 2, 3, 0, 2, 1, 2, 1, 3, 0};
    for (int r = 0; r < 32; r++)
        EXPECT_EQ(g_tQPSKSymbol[r], published[r]) << r;
}

// The register's newest bit enters both parities, so the data can be read
// back from the first code bit alone; the second must agree.
std::vector<int> UndoConvolution(const std::vector<int> &codeBits, bool *consistent)
{
    std::vector<int> data;
    uint32_t reg = 0;
    *consistent = true;
    for (size_t i = 0; i + 1 < codeBits.size(); i += 2) {
        reg <<= 1;
        const int withoutNew = std::popcount(reg & kMfskPolyA) & 1;
        const int bit = codeBits[i] ^ withoutNew;
        reg |= static_cast<uint32_t>(bit);
        if ((std::popcount(reg & kMfskPolyB) & 1) != codeBits[i + 1])
            *consistent = false;
        data.push_back(bit);
    }
    return data;
}

TEST(MfskCoding, EncoderAndInterleaverThenDeinterleaverGiveTheDataBack)
{
    std::mt19937 rng(7);
    for (int bitsPerSymbol : {4, 3, 5}) {
        std::vector<int> data(600);
        for (int &b : data)
            b = static_cast<int>(rng() & 1);

        CViterbiEncode enc;
        std::vector<int> code;
        for (int b : data) {
            const int pair = enc.Do(b);
            code.push_back(pair >> 1); // the 0x6D bit goes first
            code.push_back(pair & 1);
        }
        // Group the code bits into symbols; pad the last group with zeros.
        while (code.size() % bitsPerSymbol)
            code.push_back(0);
        CInterLeaver tx, rx;
        tx.Init(bitsPerSymbol);
        rx.Init(bitsPerSymbol);
        const int delay = CInterLeaver::kStages * (bitsPerSymbol - 1);
        const size_t groups = code.size() / bitsPerSymbol;
        std::vector<int> received;
        for (size_t g = 0; g < groups + delay; g++) {
            int value = 0;
            for (int k = 0; k < bitsPerSymbol; k++)
                value = (value << 1) | (g < groups ? code[g * bitsPerSymbol + k] : 0);
            const int out = rx.DecodeBits(tx.EncodeBits(value));
            if (g < static_cast<size_t>(delay)) {
                EXPECT_EQ(out, 0) << bitsPerSymbol << " group " << g;
                continue;
            }
            for (int k = bitsPerSymbol - 1; k >= 0; k--)
                received.push_back((out >> k) & 1);
        }
        ASSERT_EQ(received.size(), code.size());
        EXPECT_EQ(received, code) << bitsPerSymbol;
        bool consistent = false;
        std::vector<int> back = UndoConvolution(received, &consistent);
        back.resize(data.size());
        EXPECT_TRUE(consistent) << bitsPerSymbol;
        EXPECT_EQ(back, data) << bitsPerSymbol;
    }
}

TEST(MfskCoding, EncoderGivesTheParitiesOfBothPolynomials)
{
    CViterbiEncode enc;
    EXPECT_EQ(enc.Do(0), 0);
    EXPECT_EQ(enc.Do(1), 3); // register 1: both polynomials hold bit 0
    EXPECT_EQ(enc.Do(0), 1); // register 10: 0x6D lacks bit 1, 0x4F has it
    EXPECT_EQ(enc.Do(0), 3); // register 100: both have bit 2
    enc.Reset();
    EXPECT_EQ(enc.Do(0), 0);
}

// The remote de-interleaver expects symbol j of a group to leave the
// interleaver j groups later in every one of the ten stages.
TEST(MfskCoding, InterleaverDelaysSymbolJByTenTimesJGroups)
{
    for (int size : {3, 4}) {
        for (int j = 0; j < size; j++) {
            CInterLeaver il;
            il.Init(size);
            std::vector<int> seenAt;
            for (int g = 0; g < 12 * size; g++) {
                unsigned char syms[CInterLeaver::kMaxSize] = {};
                if (g == 0)
                    syms[j] = 200;
                il.EncodeSyms(syms);
                for (int k = 0; k < size; k++) {
                    if (syms[k] == 200) {
                        EXPECT_EQ(k, j);
                        seenAt.push_back(g);
                    } else {
                        EXPECT_EQ(syms[k], 0);
                    }
                }
            }
            ASSERT_EQ(seenAt.size(), 1u) << size << " " << j;
            EXPECT_EQ(seenAt[0], CInterLeaver::kStages * j) << size << " " << j;
        }
    }
}

} // namespace
