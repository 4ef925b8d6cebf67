// orvtool kalvi-tx, run as an operator runs it: one transmission per call,
// written as a 16-bit 11025 Hz WAV file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "core/mfsk_params.h"
#include "core/modes.h"
#include "core/modfsk.h"
#include "core/varicode.h"
#include "kalvi_test_support.h"

using kalvitest::FileExists;
using kalvitest::ReadBytes;
using kalvitest::RunOrvtool;
using kalvitest::TempDir;
using kalvitest::ToolRun;

namespace
{

constexpr int kRate = 11025;

// A parsed recording. ok turns true after every check has passed; the header fields may already be
// filled while it is still false.
struct Wav {
    bool ok = false;
    int rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;
};

// Reads a little-endian number by starting at its highest byte: 11 2B gives 43, then 43 * 256 + 17
// = 11025. The cast to unsigned char keeps bytes from 0x80 up from spreading their sign over the
// result.
uint32_t Le(const std::vector<char> &b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

Wav ReadWav(const std::string &path)
{
    const std::vector<char> b = ReadBytes(path);
    Wav w;
    // The size test comes first and short-circuits, so the fixed offsets used here and below are
    // never read from a shorter file. The chunk names must sit exactly at 0, 8 and 36: a header
    // with extra chunks is rejected.
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " ||
        std::string(b.begin() + 36, b.begin() + 40) != "data")
        return w;
    w.channels = static_cast<int>(Le(b, 22, 2));
    w.rate = static_cast<int>(Le(b, 24, 4));
    w.bits = static_cast<int>(Le(b, 34, 2));
    const uint32_t bytes = Le(b, 40, 4);
    // The declared data length must reach exactly to the end of the file; a cut file or trailing
    // bytes leave ok false.
    if (44 + bytes != b.size())
        return w;
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        w.samples.push_back(static_cast<int16_t>(Le(b, i, 2)));
    w.ok = true;
    return w;
}

// The folder is declared before the variable that names it, so it is destroyed after it and exists
// for as long as ORV_HOME points there.
void EnsureVariCode()
{
    TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    InitVariCode();
}

// The text and the position of its next unsent byte. The loop that fills the encoder's queue and
// the Next callback advance the same position, so no byte is sent twice or skipped.
struct Pending {
    std::string bytes;
    size_t next = 0;
};

// Callback for the encoder: hands out one byte per call, and 0 once the text has run out. The
// unsigned cast makes 0xF1 arrive as 241, not as a negative number.
int Next(void *ctx)
{
    Pending *p = static_cast<Pending *>(ctx);
    return p->next < p->bytes.size() ? static_cast<unsigned char>(p->bytes[p->next++]) : 0;
}

// Samples of one transmission of the bytes: until the encoder is idle with
// everything sent.
size_t ExpectedSamples(int mode, const std::string &bytes, double speed, int mfskType)
{
    EnsureVariCode();
    // The mode, speed and MFSK type are set before Create, and the queue is filled before the
    // resets.
    CMODFSK m;
    m.m_Mode = mode;
    m.m_Speed = speed;
    m.m_MFSKType = mfskType;
    m.Create();
    Pending p{bytes, 0};
    // Fills the queue as far as it goes; Next supplies the rest. The text of 2100 characters needs
    // both.
    while (p.next < p.bytes.size() && !m.m_Encode.IsBuffFull())
        m.m_Encode.PutChar(static_cast<unsigned char>(p.bytes[p.next++]));
    m.m_Encode.SetHost(Next, &p);
    m.Reset();
    m.m_Encode.Reset(0);
    // Set after both resets, so nothing they do can overwrite the request.
    m.m_Encode.m_ReqRX = 1;
    for (size_t n = 1;; n++) {
        m.Do();
        // Idle with an empty queue is not enough while the callback still holds bytes, so the
        // position must have reached the end too. n starts at 1 and counts the calls to Do,
        // including the one that ends the transmission.
        if (m.m_Encode.m_Idle && m.m_Encode.GetBufferCount() == 0 && p.next == p.bytes.size())
            return n;
    }
}

// Largest absolute sample, 0 for an empty recording. Widening to int first lets -32768 count as
// 32768.
int Peak(const std::vector<int16_t> &s)
{
    int p = 0;
    for (int16_t v : s)
        p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

// Correlates n samples with a complex tone at f and divides the squared magnitude by n squared, so
// the result does not grow with the window. A real tone of amplitude A at f gives about A * A / 4.
// f need not fall on an FFT bin; from + n must not pass the end of x.
double TonePower(const std::vector<int16_t> &x, size_t from, size_t n, double f)
{
    std::complex<double> sum;
    for (size_t i = 0; i < n; i++)
        sum += static_cast<double>(x[from + i]) *
               std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(i) / kRate);
    return std::norm(sum) / (static_cast<double>(n) * n);
}

// Through the modem library the file holds whole blocks of 2048 samples:
// the transmission and the drain of the blocks queued when it ended (the
// output queue is six blocks deep). A shift the library cannot set runs the
// modulator in the tool: then the text and half a second more.
TEST(OrvtoolKalviTx, WritesOneTransmissionUntilTheTextIsSent)
{
    struct Case {
        std::vector<std::string> args; // mode, text, options
        int mode;
        std::string bytes; // the text in Windows-1252
        double speed;
        int mfskType;
    };
    const std::string longText(2100, 'e'); // more than the encoder's queue holds
    // Modes are given by name or by number, and case matters: "BPSK" is mode 3 and "bpsk" mode 4.
    // The two MFSK rows expect the same speed but different types: 0 when the tool picks its
    // default, 2 when --speed 31.25 is given.
    const std::vector<Case> cases = {
        {{"BPSK", "CQ a\xC3\xB1o"}, 3, "CQ a\xF1o", 31.25, 0},
        {{"bpsk", "73", "--speed", "62.5"}, 4, "73", 62.5, 0},
        {{"qpsk-U", "hola"}, 10, "hola", 31.25, 0},
        {{"rtty-L", "RYRY 73"}, 5, "RYRY 73", 45.45, 0},
        {{"6", "RYRY", "--speed", "75", "--shift", "850"}, 6, "RYRY", 75.0, 0},
        {{"mfsk-U", "hola"}, 8, "hola", 31.25, 0},
        {{"7", "hola", "--speed", "31.25"}, 7, "hola", 31.25, 2},
        {{"GMSK", "hola", "--freq", "1000"}, 0, "hola", 31.25, 0},
        {{"FSK-W", longText, "--speed", "300"}, 2, longText, 300.0, 0},
    };
    TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    for (const Case &c : cases) {
        const std::string out = dir.file("tx.wav");
        // The tool takes the output path between the text and the options, so it is inserted after
        // the first two arguments.
        std::vector<std::string> args = {"kalvi-tx", c.args[0], c.args[1], out};
        args.insert(args.end(), c.args.begin() + 2, c.args.end());
        const ToolRun r = RunOrvtool(dir, args);
        ASSERT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        const Wav w = ReadWav(out);
        ASSERT_TRUE(w.ok) << c.args[0];
        EXPECT_EQ(w.rate, kRate);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.bits, 16);
        EXPECT_EQ(r.out, out + ": " + std::to_string(w.samples.size()) + " muestras\n");
        const size_t sent = ExpectedSamples(c.mode, c.bytes, c.speed, c.mfskType);
        // With a shift the length is exact: the transmission plus 11025 / 2 = 5512 samples, the
        // half second rounded down.
        if (std::find(c.args.begin(), c.args.end(), "--shift") != c.args.end()) {
            EXPECT_EQ(w.samples.size(), sent + kRate / 2) << c.args[0];
        } else {
            // Otherwise the length is a whole number of blocks within bounds. For 5000 samples
            // sent, the limit is max(5000, 12288) + 6144 = 18432, nine blocks; for 20000 it is
            // 26144, so at most twelve whole blocks fit.
            const size_t block = 2048;
            EXPECT_EQ(w.samples.size() % block, 0u) << c.args[0];
            EXPECT_GE(w.samples.size(), sent) << c.args[0];
            EXPECT_LE(w.samples.size(), std::max(sent, 6 * block) + 3 * block) << c.args[0];
        }
        // The default gain of 16384 is the amplitude of the carrier.
        EXPECT_GT(Peak(w.samples), 0.85 * 16384) << c.args[0];
        EXPECT_LE(Peak(w.samples), 1.05 * 16384) << c.args[0];
    }
}

TEST(OrvtoolKalviTx, CarrierShiftAndGainReachTheAudio)
{
    TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    const std::string out = dir.file("tx.wav");

    // rtty-U starts with mark, above the carrier by half the shift.
    ToolRun r = RunOrvtool(dir, {"kalvi-tx", "rtty-U", "RY", out, "--freq", "1200", "--shift", "850"});
    ASSERT_EQ(r.status, 0) << r.err;
    Wav w = ReadWav(out);
    // Samples in one bit at 45.45 baud: 1102500 / 4545, cut to 242. The measurements skip two bits
    // and cover the next ten, 2420 samples from sample 484.
    const size_t t = kRate * 100 / 4545;
    // (A full-scale tone would give 0.25; the 24-tap output filter's gentle
    // slope takes some of a tone so far from the carrier.)
    EXPECT_GT(TonePower(w.samples, 2 * t, 10 * t, 1625.0), 0.1 * 16384.0 * 16384.0);
    // 775 Hz is the space tone, 1200 - 425. Over the same window it must be almost absent, which
    // would fail if mark and space were swapped.
    EXPECT_LT(TonePower(w.samples, 2 * t, 10 * t, 775.0), 0.002 * 16384.0 * 16384.0);

    // mfsk-U at 1000 Hz: all tones between 1000 and 1234.375 Hz.
    r = RunOrvtool(dir, {"kalvi-tx", "mfsk-U", "CQ CQ de EA4XYZ", out, "--freq", "1000"});
    ASSERT_EQ(r.status, 0) << r.err;
    w = ReadWav(out);
    double inside = 0.0, total = 0.0;
    const size_t n = 1024;
    // One full turn in n steps. The phase of bin * i repeats every n, so the remainder picks the
    // right entry and the inner loop needs no sine or cosine.
    std::vector<std::complex<double>> turn(n);
    for (size_t i = 0; i < n; i++)
        turn[i] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(i) / n);
    for (size_t from = 0; from + n <= w.samples.size(); from += n) {
        // Bins are 11025 / 1024, about 10.77 Hz, apart. Bin 0 (DC) and the half-rate bin are left
        // out.
        for (size_t bin = 1; bin < n / 2; bin++) {
            std::complex<double> sum;
            for (size_t i = 0; i < n; i++)
                sum += static_cast<double>(w.samples[from + i]) * turn[(bin * i) % n];
            const double f = bin * static_cast<double>(kRate) / n, p = std::norm(sum);
            total += p;
            // Leaves about 20 Hz on either side of the tones for keying sidebands and bin width:
            // bins 92 (990.5 Hz) to 116 (1248.9 Hz) count as inside.
            if (f > 980.0 && f < 1255.0)
                inside += p;
        }
    }
    EXPECT_GT(inside, 0.95 * total);

    // The gain follows the engine's rule: at least 1024, at most 31774, and a
    // value that is negative in 16 bits is ignored.
    struct Case {
        std::string gain;
        double amplitude;
    };
    // 40000 in 16 bits is 40000 - 65536 = -25536, so it is ignored and the default of 16384 stays.
    // 500 is raised to 1024 and 32000 lowered to 31774.
    for (const Case &c :
         {Case{"500", 1024.0}, Case{"32000", 31774.0}, Case{"40000", 16384.0}, Case{"8000", 8000.0}}) {
        r = RunOrvtool(dir, {"kalvi-tx", "BPSK", "e", out, "--gain", c.gain});
        ASSERT_EQ(r.status, 0) << r.err;
        w = ReadWav(out);
        EXPECT_GT(Peak(w.samples), 0.95 * c.amplitude) << c.gain;
        // No overshoot is allowed here, unlike the 5 % granted across all modes above.
        EXPECT_LE(Peak(w.samples), c.amplitude) << c.gain;
    }
}

TEST(OrvtoolKalviTx, RefusesBadInputInSpanish)
{
    TempDir dir;
    const std::string out = dir.file("tx.wav");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Every row has a mode, a text and a path, so the tool gets past its usage check and must
    // refuse the value itself, with status 1.
    const std::vector<Case> cases = {
        {{"psk31", "x", out}, "Modo desconocido: psk31"},
        {{"11", "x", out}, "Modo desconocido: 11"},
        {{"Bpsk", "x", out}, "Modo desconocido: Bpsk"},
        {{"BPSK", "x", out, "--speed", "19.9"}, "Velocidad no válida: 19.9"},
        {{"rtty-L", "x", out, "--speed", "300.5"}, "Velocidad no válida: 300.5"},
        {{"BPSK", "x", out, "--speed", "rápido"}, "Velocidad no válida"},
        {{"BPSK", "x", out, "--freq", "249"}, "Frecuencia de portadora no válida: 249"},
        {{"mfsk-U", "x", out, "--freq", "2701"}, "Frecuencia de portadora no válida: 2701"},
        {{"BPSK", "x", out, "--gain", "mucho"}, "Ganancia no válida"},
        {{"rtty-U", "x", out, "--shift", "0"}, "Desplazamiento no válido"},
        {{"BPSK", "x", dir.file("no/such/folder/tx.wav")}, "No se puede escribir"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"kalvi-tx"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun r = RunOrvtool(dir, args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.message;
        // All rows share one folder, so a file left by any refused call would show here.
        EXPECT_FALSE(FileExists(out)) << c.message;
    }
    // Wrong use: the usage line and status 2.
    const ToolRun r = RunOrvtool(dir, {"kalvi-tx", "BPSK", "x"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("uso: orvtool kalvi-tx"), std::string::npos);
}

} // namespace
