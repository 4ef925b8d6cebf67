// orvtool kalvi-rx run as an operator runs it: recordings written by
// kalvi-tx read back as UTF-8 text, the left channel of a stereo file, the
// carrier option, and Spanish messages for files it cannot use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "kalvi_test_support.h"
#include "rx_signal.h"
#include "rx_signal_mfsk.h"
#include "rx_signal_qpsk.h"

using kalvitest::RunOrvtool;
using kalvitest::TempDir;
using kalvitest::ToolRun;

namespace
{

void PutLe(std::vector<char> &b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A WAV file of interleaved 16-bit frames.
std::vector<char> WavFile(const std::vector<int16_t> &interleaved, int rate, int channels, int format = 1,
                          int bits = 16)
{
    std::vector<char> b = {'R', 'I', 'F', 'F'};
    PutLe(b, 36 + 2 * interleaved.size(), 4);
    for (char c : std::string("WAVEfmt "))
        b.push_back(c);
    PutLe(b, 16, 4);
    PutLe(b, format, 2);
    PutLe(b, channels, 2);
    PutLe(b, rate, 4);
    PutLe(b, rate * channels * bits / 8, 4);
    PutLe(b, channels * bits / 8, 2);
    PutLe(b, bits, 2);
    for (char c : std::string("data"))
        b.push_back(c);
    PutLe(b, 2 * interleaved.size(), 4);
    for (int16_t s : interleaved)
        PutLe(b, static_cast<uint16_t>(s), 2);
    return b;
}

// Samples of a mono 16-bit WAV file as kalvi-tx writes it (44-byte header).
std::vector<int16_t> MonoSamples(const std::string &path)
{
    const std::vector<char> bytes = kalvitest::ReadBytes(path);
    std::vector<int16_t> s;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        s.push_back(
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return s;
}

} // namespace

TEST(OrvtoolKalviRx, ReadsWhatKalviTxSentAsUtf8)
{
    TempDir dir;
    struct Case {
        const char *mode;
        std::string sent;     // UTF-8, as typed
        std::string expected; // as printed: CR dropped
    };
    const Case cases[] = {
        {"BPSK", "CQ de EA4XYZ: \xC2\xBFqu\xC3\xA9 tal? a\xC3\xB1o 73\r\n",
         "CQ de EA4XYZ: \xC2\xBFqu\xC3\xA9 tal? a\xC3\xB1o 73\n"},
        {"rtty-U", "RYRY CQ TEST 599 73\r\n", "RYRY CQ TEST 599 73\n"},
        {"5", "CQ TEST DE EA4XYZ\r\n", "CQ TEST DE EA4XYZ\n"},
        {"FSK", "qrz? de ea4xyz\n", "qrz? de ea4xyz\n"},
    };
    for (const Case &c : cases) {
        const std::string wav = dir.file("tx.wav");
        const ToolRun tx = RunOrvtool(dir, {"kalvi-tx", c.mode, c.sent, wav});
        ASSERT_EQ(tx.status, 0) << tx.err;
        const ToolRun rx = RunOrvtool(dir, {"kalvi-rx", c.mode, wav});
        EXPECT_EQ(rx.status, 0) << rx.err;
        EXPECT_NE(rx.out.find(c.expected), std::string::npos) << c.mode << ": [" << rx.out << "]";
        EXPECT_EQ(rx.out.find('\r'), std::string::npos) << c.mode;
        ASSERT_FALSE(rx.out.empty());
        EXPECT_EQ(rx.out.back(), '\n');
    }
}

TEST(OrvtoolKalviRx, TheLastCharacterOfEveryModeComesBack)
{
    // A transmission that ends right after the text: the coded modes hold
    // about a hundred bits in their decoders, which the transmission's idle
    // tail and the silence read after the end of the file must bring out.
    TempDir dir;
    const std::string wav = dir.file("tx.wav");
    for (const char *mode : {"GMSK", "FSK", "FSK-W", "BPSK", "bpsk", "rtty-L", "rtty-U", "mfsk-L", "mfsk-U",
                             "qpsk-L", "qpsk-U"}) {
        ASSERT_EQ(RunOrvtool(dir, {"kalvi-tx", mode, "CQ DE EA1XYZ", wav}).status, 0) << mode;
        const ToolRun rx = RunOrvtool(dir, {"kalvi-rx", mode, wav});
        EXPECT_EQ(rx.status, 0) << rx.err;
        EXPECT_NE(rx.out.find("CQ DE EA1XYZ"), std::string::npos) << mode << ": [" << rx.out << "]";
        // Nor does anything come before the first word in BPSK (silence
        // and the preamble frame no word).
        if (std::string(mode) == "BPSK" || std::string(mode) == "bpsk") {
            EXPECT_EQ(rx.out.rfind("CQ DE EA1XYZ", 0), 0u) << mode << ": [" << rx.out << "]";
        }
    }
}

TEST(OrvtoolKalviRx, ReadsQpskAndMfskInBothSidebandsAndEightTonesFromTheSpeed)
{
    TempDir dir;
    // A second line follows the text (the end of a transmission on its own
    // is read in TheLastCharacterOfEveryModeComesBack).
    const std::string line = "CQ de EA4XYZ: \xC2\xBFqu\xC3\xA9 tal? a\xC3\xB1o 73\r\n";
    const std::string expected = "CQ de EA4XYZ: \xC2\xBFqu\xC3\xA9 tal? a\xC3\xB1o 73\n";
    struct Case {
        const char *mode;
        std::vector<std::string> speed;
    };
    const Case cases[] = {{"qpsk-L", {}}, {"qpsk-U", {}}, {"mfsk-L", {}}, {"mfsk-U", {"--speed", "31.25"}}};
    for (const Case &c : cases) {
        const std::string wav = dir.file(std::string(c.mode) + ".wav");
        std::vector<std::string> tx = {"kalvi-tx", c.mode, line + "73 73 73 73 SK\r\n", wav};
        tx.insert(tx.end(), c.speed.begin(), c.speed.end());
        ASSERT_EQ(RunOrvtool(dir, tx).status, 0) << c.mode;
        std::vector<std::string> rxArgs = {"kalvi-rx", c.mode, wav};
        rxArgs.insert(rxArgs.end(), c.speed.begin(), c.speed.end());
        const ToolRun rx = RunOrvtool(dir, rxArgs);
        EXPECT_EQ(rx.status, 0) << rx.err;
        EXPECT_NE(rx.out.find(expected), std::string::npos)
            << c.mode << " " << c.speed.size() << ": [" << rx.out << "]";
    }
    // Read as 16 tones the 8-tone signal gives nothing, nor does a QPSK
    // signal read in the other sideband.
    const ToolRun sixteen = RunOrvtool(dir, {"kalvi-rx", "mfsk-U", dir.file("mfsk-U.wav")});
    EXPECT_EQ(sixteen.status, 0);
    EXPECT_EQ(sixteen.out.find("EA4XYZ"), std::string::npos) << sixteen.out;
    const ToolRun mirrored = RunOrvtool(dir, {"kalvi-rx", "qpsk-L", dir.file("qpsk-U.wav")});
    EXPECT_EQ(mirrored.status, 0);
    EXPECT_EQ(mirrored.out.find("EA4XYZ"), std::string::npos) << mirrored.out;
}

TEST(OrvtoolKalviRx, TakesTheLeftChannelAndTheCarrierOption)
{
    TempDir dir;
    const std::string mono = dir.file("mono.wav");
    const std::string text = "CQ CQ DE EA4XYZ K\n";
    ASSERT_EQ(RunOrvtool(dir, {"kalvi-tx", "bpsk", text, mono, "--freq", "1000"}).status, 0);
    const std::vector<int16_t> left = MonoSamples(mono);
    ASSERT_GT(left.size(), 11025u);

    std::mt19937 gen(5);
    std::uniform_int_distribution<int> noise(-20000, 20000);
    std::vector<int16_t> stereo;
    for (int16_t s : left) {
        stereo.push_back(s);
        stereo.push_back(static_cast<int16_t>(noise(gen)));
    }
    const std::string path = dir.file("stereo.wav");
    kalvitest::WriteBytes(path, WavFile(stereo, 11025, 2));

    const ToolRun on = RunOrvtool(dir, {"kalvi-rx", "bpsk", path, "--freq", "1000", "--afc", "0"});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_NE(on.out.find(text), std::string::npos) << on.out;
    // At the default carrier 1750 Hz the signal is not there.
    const ToolRun off = RunOrvtool(dir, {"kalvi-rx", "bpsk", path, "--afc", "0"});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(off.out.find("CQ"), std::string::npos) << off.out;
}

TEST(OrvtoolKalviRx, SilenceGivesAnEmptyLine)
{
    TempDir dir;
    const std::string path = dir.file("silence.wav");
    kalvitest::WriteBytes(path, WavFile(std::vector<int16_t>(11025 * 3, 0), 11025, 1));
    const ToolRun r = RunOrvtool(dir, {"kalvi-rx", "rtty-L", path, "--sq", "300"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n");
}

TEST(OrvtoolKalviRx, ReadsARecordingAsTheWindowDoes)
{
    // kalvi-rx kept the squelch open where the window keeps its level:
    // short RTTY overs after noise came out garbled or in figures (the
    // noise before them had framed a figures shift, which the window's
    // squelch opening on the over clears), and noise alone printed a stream
    // of characters the window never shows. Left at the library's default,
    // kalvi-rx prints what digi-rx (the window's own modem component) does.
    TempDir dir;
    struct Recording {
        std::string name;
        const char *mode; // kalvi-rx's name
        int modo;         // digi-rx's number
        std::string over; // printed whole ("" for none)
        std::vector<double> audio;
    };
    std::vector<Recording> recordings;
    for (const char *over : {"TU", "QRZ?"})
        for (unsigned seed = 12000u; seed < 12003u; seed++) {
            // Another station's standard signal (two bits of idle mark
            // before it) after 3 s of noise, at 3 dB.
            kalvitest::SignalShape s;
            s.carrier = 1000.0;
            s.baud = 45.45;
            s.leadSeconds = 3.0;
            s.tailSeconds = 1.0;
            std::vector<double> audio = kalvitest::ItaRttySignal(over, false, s);
            kalvitest::AddNoise(audio, kalvitest::OverPower(audio, s), 3.0, seed);
            recordings.push_back({std::string(over) + " " + std::to_string(seed), "rtty-U", 6, over, audio});
        }
    {
        // MFSK16 beside a BPSK31 station 10 dB stronger 40 Hz below its
        // lowest tone, on the air from before it.
        kalvitest::MfskBusyCase c;
        c.others.push_back({true, -40.0, 10.0, "f5xyz de g4kkk ur 599 tu "});
        recordings.push_back(
            {"MFSK16 beside BPSK31", "mfsk-U", 8, "QUICK BROWN FOX", kalvitest::MfskBusyBand(c, 12004u)});
    }
    {
        // A QPSK125 over after a second of silence and one of noise.
        kalvitest::SignalShape s;
        s.carrier = 1000.0;
        s.baud = 125.0;
        s.leadSeconds = s.tailSeconds = 0.0;
        const std::vector<double> over = kalvitest::QpskSignal("CQ CQ DE EA0ABC EA0ABC PSE K\n", false, s);
        const size_t second = static_cast<size_t>(kalvitest::kRate);
        std::vector<double> audio(2 * second, 0.0);
        audio.insert(audio.end(), over.begin(), over.end());
        audio.insert(audio.end(), second, 0.0);
        std::vector<double> noisy(audio.begin() + static_cast<long>(second), audio.end());
        kalvitest::AddNoise(noisy, kalvitest::MeanSquare(over, 0, over.size()), 3.0, 12005u);
        std::copy(noisy.begin(), noisy.end(), audio.begin() + static_cast<long>(second));
        recordings.push_back({"QPSK125 after silence and noise", "qpsk-U", 10, "CQ CQ DE EA0ABC", audio});
    }
    for (const auto &[mode, modo] : {std::pair{"BPSK", 3}, std::pair{"rtty-U", 6}}) {
        std::vector<double> noise(static_cast<size_t>(20 * kalvitest::kRate), 0.0);
        kalvitest::AddNoise(noise, 8000.0 * 8000.0 / 2.0, -7.0, 12010u);
        recordings.push_back({std::string("noise ") + mode, mode, modo, "", noise});
    }
    for (const Recording &r : recordings) {
        const std::string wav = dir.file("aire.wav");
        kalvitest::WriteWav11025(wav, r.audio);
        const char *speed = r.modo == 6 ? "45.45" : r.modo == 8 ? "15.625" : r.modo == 10 ? "125" : "31.25";
        const ToolRun kalvi = RunOrvtool(dir, {"kalvi-rx", r.mode, wav, "--freq", "1000", "--speed", speed});
        const ToolRun digi = RunOrvtool(dir, {"digi-rx", wav, "--modo", std::to_string(r.modo), "--portadora",
                                              "1000", "--velocidad", speed});
        ASSERT_EQ(kalvi.status, 0) << kalvi.err;
        ASSERT_EQ(digi.status, 0) << digi.err;
        if (r.over.empty())
            EXPECT_EQ(kalvi.out, "\n") << r.name;
        else
            EXPECT_NE(kalvi.out.find(r.over), std::string::npos) << r.name << ": [" << kalvi.out << "]";
        // The window's terminal breaks lines at CR only; the text is the same.
        const auto oneLine = [](std::string t) {
            t.erase(std::remove(t.begin(), t.end(), '\n'), t.end());
            return t;
        };
        EXPECT_EQ(oneLine(kalvi.out), oneLine(digi.out)) << r.name;
    }
}

TEST(OrvtoolKalviRx, RefusesFilesAndArgumentsItCannotUseInSpanish)
{
    TempDir dir;
    const std::vector<int16_t> tone(4000, 1000);
    const std::string at8000 = dir.file("8000.wav");
    kalvitest::WriteBytes(at8000, WavFile(tone, 8000, 1));
    const std::string floatWav = dir.file("float.wav");
    kalvitest::WriteBytes(floatWav, WavFile(tone, 11025, 1, 3, 32));
    const std::string eightBit = dir.file("8bit.wav");
    kalvitest::WriteBytes(eightBit, WavFile(tone, 11025, 1, 1, 8));
    const std::string garbage = dir.file("garbage.wav");
    kalvitest::WriteBytes(garbage, std::vector<char>(100, 'x'));
    const std::string good = dir.file("good.wav");
    kalvitest::WriteBytes(good, WavFile(tone, 11025, 1));

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"kalvi-rx", "BPSK", at8000}, "El fichero está a 8000 Hz; el módem necesita 11025 Hz"},
        {{"kalvi-rx", "BPSK", floatWav}, "no es audio PCM de 16 bits"},
        {{"kalvi-rx", "BPSK", eightBit}, "no es audio PCM de 16 bits"},
        {{"kalvi-rx", "BPSK", garbage}, "no es un fichero WAV"},
        {{"kalvi-rx", "BPSK", dir.file("missing.wav")}, "No se puede leer"},
        {{"kalvi-rx", "PSK31", good}, "Modo desconocido"},
        {{"kalvi-rx", "BPSK", good, "--speed", "19"}, "Valor no válido para --speed"},
        {{"kalvi-rx", "BPSK", good, "--freq", "2701"}, "Valor no válido para --freq"},
        {{"kalvi-rx", "BPSK", good, "--afc", "2"}, "Valor no válido para --afc"},
        {{"kalvi-rx", "BPSK", good, "--sq"}, "Falta el valor de --sq"},
        {{"kalvi-rx", "BPSK", good, "--bogus", "1"}, "Opción desconocida"},
    };
    for (const Case &c : cases) {
        const ToolRun r = RunOrvtool(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_EQ(RunOrvtool(dir, {"kalvi-rx", "BPSK"}).status, 2);
}
