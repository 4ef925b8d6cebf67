// The transmit encoder's symbol streams, read back symbol by symbol as a
// receiving station would: preambles, VariCode bits, Baudot frames with
// their shifts, MFSK tones through the de-interleaver, Morse elements, and
// the character queue.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "core/baudot.h"
#include "core/encode.h"
#include "core/interleaver.h"
#include "core/morse.h"
#include "core/varicode.h"
#include "core/viterbi_encode.h"
#include "kalvi_test_support.h"

namespace
{

constexpr double kRate = 11025.0;

void EnsureVariCode()
{
    kalvitest::TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    InitVariCode();
}

struct Trace {
    std::vector<int> out, qpsk, idle;
};

Trace Render(CENCODE &e, size_t samples)
{
    Trace t;
    for (size_t i = 0; i < samples; i++) {
        t.out.push_back(e.Do());
        t.qpsk.push_back(e.m_QPSKBit);
        t.idle.push_back(e.m_Idle);
    }
    return t;
}

void Prepare(CENCODE &e, int mode, double speed)
{
    EnsureVariCode();
    e.m_Mode = mode;
    e.m_Speed = speed;
    e.m_SampleFreq = kRate;
    e.Create();
    e.Reset(0);
}

// Bits of a VariCode index's word, first bit first.
std::vector<int> Word(int index)
{
    EnsureVariCode();
    int bits = 0;
    const uint32_t entry = g_VariCode.Encode(bits, index);
    std::vector<int> v;
    for (int b = bits - 1; b >= 0; b--)
        v.push_back((entry >> b) & 1);
    return v;
}

std::vector<int> Cat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> v;
    for (const auto &p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

const std::vector<int> k00 = {0, 0};

// ---- BPSK and QPSK ----

TEST(TransmitEncoder, BpskLeadsInWithTwentyReversalsSendsEAsOneOneZeroZeroAndIdlesWithReversals)
{
    CENCODE e;
    Prepare(e, 3, 31.25);
    e.PutChar('e');
    const double t = kRate / 31.25;
    const Trace tr = Render(e, static_cast<size_t>(40 * t));
    auto sym = [&](int k) { return tr.out[static_cast<size_t>((k + 0.5) * t)]; };
    auto bit = [&](int k) { return tr.qpsk[static_cast<size_t>((k + 0.5) * t)]; };
    auto idle = [&](int k) { return tr.idle[static_cast<size_t>((k + 0.5) * t)]; };

    // Two steady symbols while the output ramps up, then 20 reversals.
    EXPECT_EQ(sym(0), 1);
    EXPECT_EQ(sym(1), 1);
    for (int k = 2; k < 22; k++)
        EXPECT_EQ(sym(k), -sym(k - 1)) << k;
    // e = 11, then the 00 word gap: a 1 keeps the phase, a 0 reverses it.
    EXPECT_EQ(std::vector<int>({bit(22), bit(23), bit(24), bit(25)}), std::vector<int>({1, 1, 0, 0}));
    EXPECT_EQ(sym(22), sym(21));
    EXPECT_EQ(sym(23), sym(22));
    EXPECT_EQ(sym(24), -sym(23));
    EXPECT_EQ(sym(25), -sym(24));
    EXPECT_EQ(idle(25), 0);
    // Nothing more to send: a reversal at every symbol, reported as idle.
    for (int k = 26; k < 40; k++) {
        EXPECT_EQ(sym(k), -sym(k - 1)) << k;
        EXPECT_EQ(idle(k), 1) << k;
    }
}

TEST(TransmitEncoder, FinishRequestWithTheSingleToneFlagSendsThirtyTwoSteadySymbolsBeforeIdle)
{
    for (int mode : {3, 10}) {
        for (int singleTone : {0, 1}) {
            g_SendSingleTone = singleTone;
            CENCODE e;
            Prepare(e, mode, 31.25);
            e.m_ReqRX = 1;
            e.PutChar('e');
            const double t = kRate / 31.25;
            const Trace tr = Render(e, static_cast<size_t>(62 * t));
            g_SendSingleTone = 0;
            auto at = [&](const std::vector<int> &v, int k) { return v[static_cast<size_t>((k + 0.5) * t)]; };
            for (int k = 26; k < 62; k++) {
                if (singleTone) {
                    EXPECT_EQ(at(tr.out, k), at(tr.out, 25)) << mode << " " << k;
                    EXPECT_EQ(at(tr.qpsk, k), -1) << mode << " " << k;
                    EXPECT_EQ(at(tr.idle, k), k >= 58 ? 1 : 0) << mode << " " << k;
                } else {
                    // QPSK idles 32 symbols (reversals, bit 0) before it
                    // reports idle: the receiver's trellis decides late.
                    EXPECT_EQ(at(tr.qpsk, k), 0) << mode << " " << k;
                    EXPECT_EQ(at(tr.idle, k), mode == 10 && k < 58 ? 0 : 1) << mode << " " << k;
                    if (mode == 3) {
                        EXPECT_EQ(at(tr.out, k), -at(tr.out, k - 1)) << k;
                    }
                }
            }
        }
    }
}

TEST(TransmitEncoder, QpskLeadsInWithTwentyZeroBits)
{
    CENCODE e;
    Prepare(e, 10, 31.25);
    e.PutChar('t');
    const double t = kRate / 31.25;
    const Trace tr = Render(e, static_cast<size_t>(30 * t));
    std::vector<int> bits;
    for (int k = 0; k < 27; k++)
        bits.push_back(tr.qpsk[static_cast<size_t>((k + 0.5) * t)]);
    // Two lead-in symbols and 20 preamble symbols of 0, then t = 101 and 00.
    std::vector<int> expected(22, 0);
    for (int b : {1, 0, 1, 0, 0})
        expected.push_back(b);
    EXPECT_EQ(bits, expected);
}

// Reads n data bits after the BPSK/QPSK preamble.
std::vector<int> DataBits(int mode, int ja, int c, int n)
{
    CENCODE e;
    Prepare(e, mode, 31.25);
    e.m_ByteWise = mode == 4;
    e.m_JA = ja;
    e.PutChar(c);
    const double t = kRate / 31.25;
    const Trace tr = Render(e, static_cast<size_t>((23 + n) * t));
    std::vector<int> bits;
    for (int k = 22; k < 22 + n; k++)
        bits.push_back(tr.qpsk[static_cast<size_t>((k + 0.5) * t)]);
    return bits;
}

TEST(TransmitEncoder, DoubleByteCharactersAreOneWordOrTwoByteWordsEachFollowedByZeroZero)
{
    const std::vector<int> bytewise = Cat({Word(130), k00, Word(160), k00});
    EXPECT_EQ(DataBits(4, 1, 0x82A0, static_cast<int>(bytewise.size())), bytewise);
    // A byte below 128 takes the word of that ASCII character.
    const std::vector<int> asciiTrail = Cat({Word(130), k00, Word(VariCodeAsciiOrder()['A']), k00});
    EXPECT_EQ(DataBits(4, 0, 0x8241, static_cast<int>(asciiTrail.size())), asciiTrail);
    const std::vector<int> whole = Cat({Word(544), k00});
    EXPECT_EQ(DataBits(3, 0, 0x82A0, static_cast<int>(whole.size())), whole);
    const std::vector<int> japanese = Cat({Word(129), k00});
    EXPECT_EQ(DataBits(3, 1, 0x82A0, static_cast<int>(japanese.size())), japanese);
    // A trail byte below 0x40 has no word: a single 0 bit, then idle zeros.
    EXPECT_EQ(DataBits(3, 0, 0x8130, 3), std::vector<int>({0, 0, 0}));
}

// ---- RTTY ----

TEST(TransmitEncoder, RttyMarksThenShiftsLettersFiguresAndSendsBlankOutsideTheTable)
{
    CENCODE e;
    Prepare(e, 5, 45.45);
    for (unsigned char c : std::string("A1 2\xE9"))
        e.PutChar(c);
    const double t = kRate / 45.45;
    const int frames = 9;
    const Trace tr = Render(e, static_cast<size_t>(14 * t + frames * 15 * t / 2 + t));

    // Two lead-in symbols and 12 symbols of mark (-1), then the first start bit.
    for (size_t i = 0; i < static_cast<size_t>(14 * t); i++)
        ASSERT_EQ(tr.out[i], -1) << i;
    auto halfBit = [&](int h) { return tr.out[static_cast<size_t>(14 * t + (h + 0.5) * t / 2)]; };
    std::vector<int> codes;
    for (int f = 0; f < frames; f++) {
        const int h0 = f * 15;
        // Start (space, +1) for one bit, five code bits, stop (mark) for 1.5 bits.
        EXPECT_EQ(halfBit(h0), 1) << f;
        EXPECT_EQ(halfBit(h0 + 1), 1) << f;
        int code = 0;
        for (int b = 0; b < 5; b++) {
            EXPECT_EQ(halfBit(h0 + 2 + 2 * b), halfBit(h0 + 3 + 2 * b)) << f;
            code = (code << 1) | (halfBit(h0 + 2 + 2 * b) < 0 ? 1 : 0);
        }
        for (int h = 12; h < 15; h++)
            EXPECT_EQ(halfBit(h0 + h), -1) << f;
        codes.push_back(code);
    }
    // LTRS A, FIGS 1, space, FIGS again after the space, 2, BLANK for the
    // accented letter, then LTRS as the idle character.
    EXPECT_EQ(codes, std::vector<int>(
                         {kBaudotLtrs, 24, kBaudotFigs, 29, 4, kBaudotFigs, 25, kBaudotBlank, kBaudotLtrs}));
    EXPECT_EQ(tr.idle.back(), 1);
}

TEST(TransmitEncoder, RttyIdlesWithLetterShiftsUntilTheEngineDrainsThenHoldsMark)
{
    CENCODE e;
    Prepare(e, 6, 45.45);
    e.m_ReqRX = 1; // forgotten at the start: RTTY idles with LTRS
    const double t = kRate / 45.45;
    Trace tr = Render(e, static_cast<size_t>(14 * t + 15 * t / 2 * 2));
    EXPECT_EQ(e.m_Idle, 1);
    EXPECT_EQ(tr.out[static_cast<size_t>(14 * t + 0.5 * t / 2)], 1); // a start bit
    e.m_Stop = 1;
    tr = Render(e, static_cast<size_t>(3 * 15 * t / 2));
    // The frame under way ends, then a steady mark.
    for (size_t i = static_cast<size_t>(15 * t / 2); i < tr.out.size(); i++)
        ASSERT_EQ(tr.out[i], -1) << i;
    EXPECT_EQ(e.m_Idle, 1);
}

// ---- MFSK ----

struct MfskStream {
    std::vector<int> tones; // one per symbol
    std::vector<int> data;  // data bits read back through the de-interleaver
};

// Runs an mfsk-U encoder of the type and reads the data bits back from the
// tones after the preamble.
MfskStream RunMfsk(int type, const std::string &text, int symbols, uint32_t seed = 1)
{
    CENCODE e;
    EnsureVariCode();
    e.m_Mode = 8;
    e.m_SampleFreq = kRate;
    e.SetMFSKType(type);
    e.SetRandomSeed(seed);
    e.Reset(0);
    for (unsigned char c : text)
        e.PutChar(c);
    const double t = kRate / e.m_Spacing;
    const Trace tr = Render(e, static_cast<size_t>((symbols + 0.5) * t) + 1);
    MfskStream s;
    for (int k = 0; k < symbols; k++)
        s.tones.push_back(tr.out[static_cast<size_t>((k + 0.5) * t)]);

    const int preamble = 2 + (e.m_Tones == 8 ? 32 : 16);
    CInterLeaver rx;
    rx.Init(e.m_Bits);
    const int delay = CInterLeaver::kStages * (e.m_Bits - 1);
    std::vector<int> code;
    for (int k = preamble; k < symbols; k++) {
        const int tone = s.tones[k];
        const int value = rx.DecodeBits(tone ^ (tone >> 1));
        if (k - preamble < delay)
            continue;
        for (int b = e.m_Bits - 1; b >= 0; b--)
            code.push_back((value >> b) & 1);
    }
    uint32_t reg = 0;
    for (size_t i = 0; i + 1 < code.size(); i += 2) {
        reg <<= 1;
        const int bit = code[i] ^ (std::popcount(reg & kMfskPolyA) & 1);
        reg |= static_cast<uint32_t>(bit);
        EXPECT_EQ(std::popcount(reg & kMfskPolyB) & 1, code[i + 1]) << "code pair " << i / 2;
        s.data.push_back(bit);
    }
    return s;
}

std::vector<int> MfskWord(unsigned char c)
{
    const int entry = CVARICODE::EncodeMFSK(c);
    std::vector<int> v;
    for (int b = (entry >> 12) - 1; b >= 0; b--)
        v.push_back((entry >> b) & 1);
    return v;
}

bool StartsWith(const std::vector<int> &v, const std::vector<int> &prefix)
{
    return v.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), v.begin());
}

TEST(TransmitEncoder, MfskLeadsInWithToneZeroThenSendsCodedTextAndIdlesWithNul)
{
    const std::vector<int> nul = MfskWord(0);
    ASSERT_EQ(nul, std::vector<int>({1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 0}));
    const std::vector<int> zeros16(16, 0);

    // 16 tones: two lead-in symbols and 16 of tone 0.
    MfskStream s = RunMfsk(0, "hi", 150);
    for (int k = 0; k < 18; k++)
        EXPECT_EQ(s.tones[k], 0) << k;
    EXPECT_TRUE(StartsWith(s.data, Cat({MfskWord('h'), MfskWord('i'), nul, zeros16, zeros16})));

    // 8 tones: 32 symbols of tone 0, then two NUL characters ahead of the text.
    s = RunMfsk(2, "hi", 200);
    for (int k = 0; k < 34; k++)
        EXPECT_EQ(s.tones[k], 0) << k;
    EXPECT_TRUE(
        StartsWith(s.data, Cat({nul, nul, MfskWord('h'), MfskWord('i'), nul, std::vector<int>(8, 0)})));
}

TEST(TransmitEncoder, MfskKeepsSendingNulCharactersWhileIdleAsItsSeedDecides)
{
    const MfskStream a = RunMfsk(0, "", 1200, 5);
    const MfskStream b = RunMfsk(0, "", 1200, 5);
    EXPECT_EQ(a.tones, b.tones);
    // The NUL word starts with 111; zero bits never hold three ones in a row.
    const std::vector<int> nul = MfskWord(0);
    std::vector<size_t> nulAt;
    for (size_t i = 0; i + nul.size() <= a.data.size(); i++) {
        if (std::equal(nul.begin(), nul.end(), a.data.begin() + i))
            nulAt.push_back(i);
    }
    // One at the start with its block of 16 zeros, three more blocks, idle
    // after 4..7 blocks; from then on a NUL (with its block) every 8..11.
    ASSERT_GE(nulAt.size(), 5u);
    EXPECT_EQ(nulAt[0], 0u);
    for (size_t i = 1; i < nulAt.size(); i++) {
        const size_t blocks = (nulAt[i] - nulAt[i - 1] - nul.size()) / 16;
        EXPECT_EQ((nulAt[i] - nulAt[i - 1] - nul.size()) % 16, 0u) << i;
        EXPECT_GE(blocks, i == 1 ? 7u : 8u) << i;
        EXPECT_LE(blocks, i == 1 ? 10u : 11u) << i;
    }
}

// ---- Morse ----

struct Run1 {
    int value;
    double elements;
};

// Runs of equal output from sample 'from' on, lengths in Morse elements.
std::vector<Run1> Runs(const std::vector<int> &out, size_t from, double element)
{
    std::vector<Run1> runs;
    size_t start = from;
    for (size_t i = from + 1; i <= out.size(); i++) {
        if (i == out.size() || out[i] != out[start]) {
            runs.push_back({out[start], (i - start) / element});
            start = i;
        }
    }
    return runs;
}

TEST(TransmitEncoder, MorseCharactersKeyTheirPatternWithLowerCaseAsUpperCase)
{
    const double t = kRate / 31.25, element = kRate / 20;
    std::vector<int> previous;
    for (int c : {'a', 'A'}) {
        CENCODE e;
        Prepare(e, 3, 31.25);
        e.PutChar(CENCODE::kMorseBase + c);
        const Trace tr = Render(e, static_cast<size_t>(22 * t + 12 * element));
        const size_t start = static_cast<size_t>(std::ceil(22 * t));
        const std::vector<Run1> runs = Runs(tr.out, start, element);
        // Gap of 3, dit, space, dah, then key up for good.
        ASSERT_EQ(runs.size(), 5u) << c;
        const int values[] = {128, 129, 128, 129, 128};
        const double lengths[] = {3, 1, 1, 3};
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(runs[i].value, values[i]) << c << " " << i;
            EXPECT_NEAR(runs[i].elements, lengths[i], 0.01) << c << " " << i;
        }
        EXPECT_EQ(runs[4].value, 128);
        // Idle once the character and its two closing elements are done.
        const size_t idleFrom = start + static_cast<size_t>(10 * element);
        EXPECT_EQ(tr.idle[idleFrom - 5], 0);
        EXPECT_EQ(tr.idle[idleFrom + static_cast<size_t>(t) + 5], 1);
        if (!previous.empty()) {
            EXPECT_EQ(tr.out, previous);
        }
        previous = tr.out;
    }
}

TEST(TransmitEncoder, MorseWithoutPatternIsAWordSpaceAndMorseOnlyStartsAfterOneElement)
{
    const double t = kRate / 31.25, element = kRate / 20;
    CENCODE e;
    Prepare(e, 3, 31.25);
    e.PutChar(CENCODE::kMorseBase + '<');
    Trace tr = Render(e, static_cast<size_t>(22 * t + 12 * element));
    const size_t start = static_cast<size_t>(std::ceil(22 * t));
    for (size_t i = start; i < tr.out.size(); i++)
        ASSERT_EQ(tr.out[i], 128) << i;
    // 3 elements of gap and 6 of word space before the next fetch finds nothing.
    EXPECT_EQ(tr.idle[start + static_cast<size_t>(9 * element) - 5], 0);
    EXPECT_EQ(tr.idle[start + static_cast<size_t>(9 * element + t) + 5], 1);

    CENCODE m;
    Prepare(m, 3, 31.25);
    m.Reset(1);
    m.PutChar(CENCODE::kMorseBase + 'e');
    tr = Render(m, static_cast<size_t>(2 * t + 6 * element));
    const std::vector<Run1> runs = Runs(tr.out, 0, element);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].value, 128);
    EXPECT_NEAR(runs[0].elements, 2 * t / element + 1, 0.01);
    EXPECT_EQ(runs[1].value, 129);
    EXPECT_NEAR(runs[1].elements, 1, 0.01);
}

// ---- the queue and the host ----

TEST(TransmitEncoder, QueueKeepsTheOldestOnSetBufferCountAndDropsThe2049thCharacter)
{
    CENCODE e;
    for (int i = 1; i <= 10; i++)
        e.PutChar(i);
    e.SetBufferCount(3);
    EXPECT_EQ(e.GetBufferCount(), 3);
    EXPECT_EQ(e.GetChar(), 1);
    EXPECT_EQ(e.GetChar(), 2);
    EXPECT_EQ(e.GetChar(), 3);
    EXPECT_EQ(e.GetChar(), -1);
    e.PutChar(7);
    e.SetBufferCount(5); // more than waiting: nothing changes
    EXPECT_EQ(e.GetBufferCount(), 1);
    e.SetBufferCount(0);
    EXPECT_EQ(e.GetBufferCount(), 0);

    for (int i = 0; i < CENCODE::kQueueSize; i++) {
        EXPECT_FALSE(e.IsBuffFull()) << i;
        e.PutChar(i);
    }
    EXPECT_TRUE(e.IsBuffFull());
    e.PutChar(99999);
    EXPECT_EQ(e.GetBufferCount(), CENCODE::kQueueSize);
    int last = -1;
    for (int v; (v = e.GetChar()) >= 0;)
        last = v;
    EXPECT_EQ(last, CENCODE::kQueueSize - 1);

    e.PutChar('A');
    e.PutChar(0x82A0);
    e.PutChar(CENCODE::kMorseBase + 'K');
    std::string text = "x";
    e.GetSendText(text);
    EXPECT_EQ(text, std::string("xA\x82\xA0K"));
    e.ClearBuffer();
    EXPECT_EQ(e.GetChar(), -1);
}

struct Host {
    CENCODE *enc = nullptr;
    int answer = 0;
    std::string queueDuringCall;
    int calls = 0;
};

int AskHost(void *ctx)
{
    Host *h = static_cast<Host *>(ctx);
    h->calls++;
    for (unsigned char c : h->queueDuringCall)
        h->enc->PutChar(c);
    h->queueDuringCall.clear();
    const int a = h->answer;
    h->answer = 0;
    return a;
}

TEST(TransmitEncoder, AnEmptyQueueAsksTheHostWhoMayAnswerOrQueueText)
{
    const double t = kRate / 31.25;
    for (bool queue : {false, true}) {
        CENCODE e;
        Prepare(e, 3, 31.25);
        Host h;
        h.enc = &e;
        if (queue)
            h.queueDuringCall = "t";
        else
            h.answer = 't';
        e.SetHost(AskHost, &h);
        const Trace tr = Render(e, static_cast<size_t>(28 * t));
        std::vector<int> bits;
        for (int k = 22; k < 27; k++)
            bits.push_back(tr.qpsk[static_cast<size_t>((k + 0.5) * t)]);
        EXPECT_EQ(bits, std::vector<int>({1, 0, 1, 0, 0})) << queue;
        EXPECT_GE(h.calls, 2) << queue; // asked again when t was done
        EXPECT_EQ(tr.idle.back(), 1) << queue;
    }
}

} // namespace
