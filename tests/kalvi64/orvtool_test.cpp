// orvtool's modem verbs, run as an operator runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/fft.h"
#include "core/varicode.h"
#include "kalvi_test_support.h"

using kalvitest::ReadBytes;
using kalvitest::RunOrvtool;
using kalvitest::TempDir;
using kalvitest::ToolRun;
using kalvitest::WriteBytes;

namespace
{

// Appends the low bytes of v, lowest first, as WAV fields need. With bytes = 4, 11025 (0x2B11)
// goes out as 11 2B 00 00. The value has 32 bits, so bytes must not exceed 4.
void PutLe(std::vector<char> &b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Builds a 44-byte header followed by 16-bit samples. Format and channels change the header fields
// alone: the sample data is written the same way whatever they say, which lets a test declare
// float or stereo without preparing other audio.
std::vector<char> Wav(const std::vector<int16_t> &samples, int rate, int format = 1, int channels = 1)
{
    std::vector<char> b = {'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows its own field: 36 more header bytes plus two per sample.
    PutLe(b, 36 + 2 * samples.size(), 4);
    for (char c : std::string("WAVEfmt "))
        b.push_back(c);
    PutLe(b, 16, 4);
    PutLe(b, format, 2);
    PutLe(b, channels, 2);
    PutLe(b, rate, 4);
    PutLe(b, rate * 2 * channels, 4);
    PutLe(b, 2 * channels, 2);
    PutLe(b, 16, 2);
    for (char c : std::string("data"))
        b.push_back(c);
    PutLe(b, 2 * samples.size(), 4);
    for (int16_t s : samples)
        PutLe(b, static_cast<uint16_t>(s), 2);
    return b;
}

} // namespace

TEST(OrvtoolKalvi, VaricodeWritesTheTableFileAndListsTheAsciiWords)
{
    TempDir dir;
    const ToolRun r = RunOrvtool(dir, {"kalvi-varicode", dir.file("out.tbl")});
    ASSERT_EQ(r.status, 0) << r.err;

    // The same bytes as the engine's own VariCode.tbl.
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    // Init runs with ORV_HOME already pointing at the temporary folder, because the comparison
    // below looks for VariCode.tbl there.
    CVARICODE engine;
    engine.Init();
    EXPECT_EQ(ReadBytes(dir.file("out.tbl")), ReadBytes(dir.file("VariCode.tbl")));
    // The fixed size keeps two equally empty or truncated files from passing as equal.
    EXPECT_EQ(ReadBytes(dir.file("out.tbl")).size(), 97792u);

    std::istringstream lines(r.out);
    std::string line;
    int code = 0;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        int c = -1, index = -1;
        std::string bits, extra;
        f >> c >> index >> bits;
        // A fourth field on the line would make this read succeed, so each line must hold exactly
        // code, index and bits.
        EXPECT_FALSE(f >> extra) << line;
        EXPECT_EQ(c, code) << line;
        EXPECT_EQ(index, VariCodeAsciiOrder()[code]) << line;
        int n = 0;
        // Encode returns the word and sets n to its length in bits. The loop below writes it from
        // the highest bit down: a word of 3 with n = 2 gives "11".
        const uint32_t entry = engine.Encode(n, index);
        std::string expected;
        for (int b = n - 1; b >= 0; b--)
            expected += (entry >> b) & 1 ? '1' : '0';
        EXPECT_EQ(bits, expected) << line;
        code++;
    }
    EXPECT_EQ(code, 128);
    // The newlines on both sides make the match a whole line. The line for code 0 has none before
    // it, so it is checked as the start of the output.
    EXPECT_NE(r.out.find("\n32 0 1\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n101 1 11\n"), std::string::npos);
    EXPECT_EQ(r.out.rfind("0 88 1010101011\n", 0), 0u);
}

TEST(OrvtoolKalvi, VaricodeRefusesAFolderThatCannotBeWritten)
{
    TempDir dir;
    const ToolRun r = RunOrvtool(dir, {"kalvi-varicode", dir.file("no/such/folder/out.tbl")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No se puede escribir"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(OrvtoolKalvi, SpectrumPrintsOneLinePerWholeBlock)
{
    TempDir dir;
    // 5096 samples: two whole blocks and 1000 left over, which must print nothing.
    std::vector<int16_t> samples(2 * 2048 + 1000);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * 1500 * i / 11025.0));
    WriteBytes(dir.file("tono.wav"), Wav(samples, 11025));
    const ToolRun r = RunOrvtool(dir, {"kalvi-spectrum", dir.file("tono.wav")});
    ASSERT_EQ(r.status, 0) << r.err;

    std::istringstream lines(r.out);
    std::string line;
    int blocks = 0;
    while (std::getline(lines, line)) {
        std::vector<double> block(samples.begin() + 2048 * blocks, samples.begin() + 2048 * (blocks + 1));
        // A new CFFT for each block, so no object state from the block before enters the expected
        // row.
        CFFT fft;
        std::vector<int> expected(744);
        fft.Calc(block.data(), 743, 1090, 0, expected.data());
        std::istringstream f(line);
        std::vector<int> got;
        for (int v; f >> v;)
            got.push_back(v);
        EXPECT_EQ(got, expected) << "block " << blocks;
        // Reading integers skips any run of spaces, so the comparison above would not notice a
        // doubled separator.
        EXPECT_EQ(line.find("  "), std::string::npos);
        blocks++;
    }
    EXPECT_EQ(blocks, 2);
}

TEST(OrvtoolKalvi, SpectrumRefusesBadRecordingsInSpanish)
{
    TempDir dir;
    // 4096 samples make two whole blocks, so these recordings cannot be refused for being too
    // short.
    const std::vector<int16_t> samples(4096, 100);
    WriteBytes(dir.file("rate.wav"), Wav(samples, 8000));
    WriteBytes(dir.file("float.wav"), Wav(samples, 11025, 3));
    WriteBytes(dir.file("stereo.wav"), Wav(samples, 11025, 1, 2));
    WriteBytes(dir.file("text.wav"), std::vector<char>(100, 'x'));
    struct Case {
        std::string file, message;
    };
    for (const Case &c :
         {Case{"missing.wav", "no se puede abrir"}, Case{"rate.wav", "8000 Hz"}, Case{"float.wav", "PCM"},
          Case{"stereo.wav", "PCM"}, Case{"text.wav", "no es un fichero WAV"}}) {
        const ToolRun r = RunOrvtool(dir, {"kalvi-spectrum", dir.file(c.file)});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.file;
    }
}
