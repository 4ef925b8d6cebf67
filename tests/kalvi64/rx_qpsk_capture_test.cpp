// QPSK receive off frequency and in noise, from a standard QPSK signal built
// from the mode's definition (not by the engine's own modulator): the
// channel captures a signal up to 25 Hz off from its idle preamble or from
// the middle of its data, in both sidebands and at 31.25, 62.5 and 125 Bd,
// and reads it to the end; with the AFC on it reads noisy signals on
// frequency as well as with it off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/rx_standalone.h"
#include "rx_aligned_cer.h"
#include "rx_signal.h"
#include "rx_signal_qpsk.h"

using kalvitest::SignalShape;

namespace
{

using kalvitest::AlignedCer;

const std::string kSentence =
    "The quick brown fox jumps over the lazy dog 0123456789. CQ CQ DE EA4XYZ EA4XYZ PSE K. ";

std::string Receive(int mode, double speed, const std::vector<double> &audio, int afc,
                    double *carrier = nullptr)
{
    CRxStandalone rx;
    rx.Open(mode, 1000.0, speed, 170.0, afc);
    rx.Feed(audio.data(), audio.size());
    const std::vector<double> flush(2 * static_cast<size_t>(kalvitest::kRate), 0.0);
    rx.Feed(flush.data(), flush.size());
    if (carrier)
        *carrier = rx.m_Rx.m_pDem->m_Carrier;
    return rx.TakeText();
}

// Another station's over on 1750 Hz after a second of noise, noise over
// all of it at snr (dB in 2500 Hz, against the over's own power).
std::vector<double> NoisyOver(const std::string &text, double snr, unsigned seed)
{
    SignalShape s;
    s.carrier = 1750.0;
    s.leadSeconds = 1.0;
    std::vector<double> audio = kalvitest::QpskSignal(text, false, s);
    const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
    const size_t end = audio.size() - static_cast<size_t>(s.tailSeconds * kalvitest::kRate);
    kalvitest::AddNoise(audio, kalvitest::MeanSquare(audio, lead, end), snr, seed);
    return audio;
}

// The wanted QPSK station (upper sideband) clicked at -5 dB beside one
// equal station `offset` Hz away, BPSK31 or QPSK at the same speed, on the
// air from 0.3 s for `seconds`.
kalvitest::BusyBandCase BesideOne(double offset, bool qpsk, double baud, double seconds)
{
    kalvitest::BusyBandCase c;
    c.qpsk = true;
    c.baud = baud;
    kalvitest::BandStation other;
    other.offset = offset;
    other.qpsk = qpsk;
    other.start = 0.3;
    other.seconds = seconds;
    other.text = kalvitest::kBandTexts[0];
    c.others.push_back(other);
    return c;
}

// Seconds into a busy band at which the wanted over ends: a second of
// silence, then 40 idle bits, the text and 40 idle bits.
double WantedOverEnd(double baud)
{
    return 1.0 + static_cast<double>(kalvitest::VariCodeBits(kalvitest::kWantedText).size() + 80) / baud;
}

} // namespace

TEST(RxQpskCapture, ASignalUpTo25HzOffIsCapturedAndReadToTheEnd)
{
    // It used to read only within 1-3 Hz: further off the text stayed
    // garbage to the end whatever its length.
    struct Case {
        int mode;
        double speed, offset;
        double cut; // seconds of the transmission missed: 0 starts at its idle
    };
    const Case cases[] = {
        {10, 31.25, 2.0, 0.0},  {10, 31.25, 4.0, 0.0}, {10, 31.25, -10.0, 0.0}, {10, 31.25, 25.0, 0.0},
        {9, 31.25, -25.0, 0.0}, {9, 31.25, 15.0, 0.0}, {10, 31.25, 10.0, 4.0},  {9, 31.25, -4.0, 4.0},
        {10, 62.5, -20.0, 0.0}, {9, 125.0, 12.0, 0.0}, {10, 125.0, -3.0, 2.0},
    };
    const std::string text = kSentence + kSentence + kSentence;
    for (const Case &c : cases) {
        SignalShape s;
        s.carrier = 1000.0 + c.offset;
        s.baud = c.speed;
        s.leadSeconds = 0.5;
        std::vector<double> audio = kalvitest::QpskSignal(text, c.mode == 9, s);
        audio.erase(audio.begin(), audio.begin() + static_cast<long>(c.cut * kalvitest::kRate));
        double carrier = 0.0;
        const std::string got = Receive(c.mode, c.speed, audio, 1, &carrier);
        const std::string where = std::to_string(c.mode) + " " + std::to_string(c.speed) + " Bd " +
                                  std::to_string(c.offset) + " Hz from " + std::to_string(c.cut) + " s";
        // The last sentence whole; at 31.25 Bd from the idle all of it but
        // for a character or two while it pulls in (at 125 Bd the preamble
        // is over before the spectrum has shown where the signal is).
        EXPECT_NE(got.find(kSentence.substr(0, kSentence.size() - 1)), std::string::npos)
            << where << ": " << got;
        if (c.cut == 0.0 && c.speed < 32.0) {
            EXPECT_LE(AlignedCer(text, got), 0.02) << where << ": " << got;
        }
        EXPECT_NEAR(carrier, 1000.0 + c.offset, 0.5) << where;
    }
}

TEST(RxQpskCapture, WithTheAfcOnANoisySignalOnFrequencyReadsAsWithItOff)
{
    // Pooled over four files at -10 dB, the AFC used to cost several per
    // cent (its carrier wandered off the signal in bursts) where it read
    // clean with the AFC off.
    const std::string text = kSentence + kSentence + kSentence;
    double on = 0.0, off = 0.0;
    for (unsigned seed : {1u, 3u, 5u, 7u}) {
        SignalShape s;
        s.carrier = 1000.0;
        s.leadSeconds = 0.5;
        std::vector<double> audio = kalvitest::QpskSignal(text, false, s);
        const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
        kalvitest::AddNoise(audio, kalvitest::MeanSquare(audio, lead, audio.size() - lead), -10.0, seed);
        on += AlignedCer(text, Receive(10, 31.25, audio, 1)) / 4.0;
        off += AlignedCer(text, Receive(10, 31.25, audio, 0)) / 4.0;
    }
    EXPECT_LE(on, off + 0.005);
    EXPECT_LE(on, 0.01);
}

TEST(RxQpskCapture, NoiseBesideASignalBeingReadNeverMovesTheCarrier)
{
    // A two-minute over on frequency, read at -10 and -8 dB: the spectrum
    // capture used to agree, two blocks in a row, on a stretch of noise
    // 8-10 Hz beside the signal and throw the carrier there in the middle
    // of the text (a burst of errors on one file in four).
    const std::string text =
        "vvv vvv vvv de ea4xyz\n" + kSentence + kSentence + kSentence + kSentence +
        "Name Juan, QTH Madrid, rig 100 W into a dipole. Thanks for the QSO, 73 and good DX! ";
    struct Case {
        double snr;
        unsigned seed;
    };
    const Case cases[] = {{-10.0, 2065u}, {-8.0, 2097u}, {-8.0, 2099u},
                          {-8.0, 2101u},  {-9.0, 2085u}, {-12.5, 7011u}};
    for (const Case &c : cases) {
        const std::vector<double> audio = NoisyOver(text, c.snr, c.seed);
        CRxStandalone rx;
        rx.Open(10, 1750.0, 31.25, 170.0, 1);
        double worst = 0.0;
        for (size_t i = 0; i < audio.size(); i += CRxStandalone::kBlockSize) {
            rx.Feed(audio.data() + i, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - i));
            worst = std::max(worst, std::fabs(rx.m_Rx.m_pDem->m_Carrier - 1750.0));
        }
        const double on = AlignedCer(text, rx.TakeText());
        const double off = AlignedCer(text, Receive(10, 31.25, audio, 0));
        EXPECT_LT(worst, 2.0) << c.snr << " dB, seed " << c.seed;
        EXPECT_LE(on, off + 0.005) << c.snr << " dB, seed " << c.seed;
    }
}

TEST(RxQpskCapture, OnceCaughtASignalInNoiseStaysCaughtAsItsIdleTurnsIntoData)
{
    // At 0 dB the spectrum's centre wanders as the idle turns into data:
    // it used to move a carrier just caught 20 Hz off by 5 Hz the wrong
    // way, and the first words were lost while it came back.
    const std::string text = kSentence + kSentence;
    for (const auto &[offset, seed] : {std::pair{-20.0, 513u}, {20.0, 513u}, {-15.0, 77u}, {12.0, 78u}}) {
        SignalShape s;
        s.carrier = 1000.0 + offset;
        s.leadSeconds = 0.5;
        std::vector<double> audio = kalvitest::QpskSignal(text, false, s);
        const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
        kalvitest::AddNoise(audio, kalvitest::MeanSquare(audio, lead, audio.size() - lead), 0.0, seed);
        CRxStandalone rx;
        rx.Open(10, 1000.0, 31.25, 170.0, 1);
        bool caught = false;
        double worst = 0.0;
        for (size_t i = 0; i < audio.size(); i += CRxStandalone::kBlockSize) {
            rx.Feed(audio.data() + i, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - i));
            const double error = std::fabs(rx.m_Rx.m_pDem->m_Carrier - s.carrier);
            caught = caught || error < 2.0;
            if (caught)
                worst = std::max(worst, error);
        }
        EXPECT_TRUE(caught) << offset << " Hz, seed " << seed;
        EXPECT_LT(worst, 2.5) << offset << " Hz, seed " << seed;
        EXPECT_LE(AlignedCer(text, rx.TakeText()), 0.01) << offset << " Hz, seed " << seed;
    }
}

TEST(RxQpskCapture, ASignalFourToSixHzOffIsReadFromItsFirstWord)
{
    // Between an eighth and a sixth of the symbol rate off, the decoder's
    // frequency measurement reads the error on the wrong side and the
    // spectrum capture waited for more: the first words were lost.
    const std::string text = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";
    struct Case {
        int mode;
        double speed, offset;
    };
    const Case cases[] = {{10, 31.25, 4.0},  {10, 31.25, 4.5},  {10, 31.25, 5.0},  {10, 31.25, 5.5},
                          {10, 31.25, -4.0}, {10, 31.25, -4.5}, {10, 31.25, -5.0}, {9, 31.25, 4.5},
                          {9, 31.25, -4.5},  {9, 31.25, 5.5}};
    for (const Case &c : cases) {
        for (double lead : {0.5, 0.8}) {
            SignalShape s;
            s.carrier = 1000.0 + c.offset;
            s.baud = c.speed;
            s.leadSeconds = lead;
            const std::string got = Receive(c.mode, c.speed, kalvitest::QpskSignal(text, c.mode == 9, s), 1);
            EXPECT_NE(got.find(text), std::string::npos)
                << c.mode << " " << c.speed << " Bd " << c.offset << " Hz, lead " << lead << " s: " << got;
        }
    }
}

TEST(RxQpskCapture, NothingPrintableComesOutBeforeTheFirstCharacterSent)
{
    // The trellis used to frame a stray word ("o", "·") out of the silence
    // before a clean signal and its first symbols.
    const std::string text = "CQ CQ DE EA4XYZ PSE K\n";
    for (int mode : {10, 9}) {
        for (double carrier : {1000.0, 1500.0, 1750.0}) {
            for (double lead : {0.2, 0.5}) {
                for (int ours : {1, 0}) {
                    SignalShape s;
                    s.carrier = carrier;
                    s.leadSeconds = lead;
                    std::vector<double> audio = ours ? kalvitest::Transmit(mode, text, 170.0, s)
                                                     : kalvitest::QpskSignal(text, mode == 9, s);
                    for (double &x : audio)
                        x = std::trunc(x);
                    CRxStandalone rx;
                    rx.Open(mode, carrier, 31.25, 170.0, 1);
                    rx.Feed(audio.data(), audio.size());
                    const std::string got = rx.TakeText();
                    EXPECT_EQ(got.substr(0, text.size()), text) << mode << " " << carrier << " Hz, " << lead
                                                                << " s, " << (ours ? "ours" : "standard");
                }
            }
        }
    }
}

TEST(RxQpskCapture, AWeakSignalClickedOffFrequencyReadsAsOnFrequencyOncePulledIn)
{
    // At -10 dB a signal 10 Hz off settled a quarter of the symbol rate
    // from the carrier, where the decoder's frequency measurement folds
    // over, and was read as garbage for its first two sentences or more.
    const std::string sentence = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\n";
    const std::string over = sentence + sentence + sentence;
    struct Case {
        double offset; // Hz
        unsigned seed;
    };
    const Case cases[] = {{-10.0, 41}, {-10.0, 42}, {10.0, 43}, {10.0, 44}, {-25.0, 45}, {25.0, 46}};
    for (const Case &c : cases) {
        for (int squelch : {0, 300}) {
            SignalShape s;
            s.carrier = 1000.0 + c.offset;
            s.leadSeconds = s.tailSeconds = 0.0;
            std::vector<double> audio = kalvitest::QpskSignal(over, false, s);
            const double power = kalvitest::MeanSquare(audio, 0, audio.size());
            audio.insert(audio.begin(), static_cast<size_t>(kalvitest::kRate), 0.0);
            audio.insert(audio.end(), static_cast<size_t>(kalvitest::kRate), 0.0);
            kalvitest::AddNoise(audio, power, -10.0, c.seed);
            CRxStandalone rx;
            rx.m_Rx.m_SQLevel = squelch;
            rx.Open(10, 1000.0, 31.25, 170.0, 1);
            rx.Feed(audio.data(), audio.size());
            const std::string got = rx.TakeText();
            EXPECT_LE(AlignedCer(sentence + sentence, got), 0.03)
                << c.offset << " Hz, seed " << c.seed << ", squelch " << squelch << ": " << got;
        }
    }
}

TEST(RxQpskCapture, AWeakSignalOnFrequencyReadsWithTheAfcOnAsWithItOff)
{
    // Files where the AFC on read worse than off: a burst of wrong
    // characters at -10 dB, and several per cent more at -14 dB, where the
    // carrier followed the noisy measurement of a settled weak signal as
    // fast as a clear one's and wandered off its phase; and one at -14 dB
    // lost for the rest of the over when two blocks of noise agreed on a
    // signal six hertz beside it and the capture moved the carrier there.
    const std::string text =
        "vvv vvv vvv vvv vvv vvv vvv de ea4xyz\n"
        "The quick brown fox jumps over the lazy dog 0123456789. CQ CQ DE EA4XYZ EA4XYZ PSE K. "
        "Name Juan, QTH Madrid, rig 100 W into a dipole. Thanks for the QSO, 73 and good DX! "
        "RST 599 599. The quick brown fox jumps over the lazy dog again, 9876543210. "
        "QRZ? de EA4XYZ, hw cpy? BTU. Sri, QRM here; pse rpt ur call. Tnx fer call. SK\n 73 73 73\n";
    struct Case {
        double snr;
        unsigned seed;
    };
    const Case cases[] = {{-10.0, 30008u}, {-14.0, 30006u}, {-14.0, 30000u}, {-14.0, 12018u}};
    for (const Case &c : cases) {
        const std::vector<double> audio = NoisyOver(text, c.snr, c.seed);
        CRxStandalone on, off;
        on.Open(10, 1750.0, 31.25, 170.0, 1);
        off.Open(10, 1750.0, 31.25, 170.0, 0);
        on.Feed(audio.data(), audio.size());
        off.Feed(audio.data(), audio.size());
        const std::string onText = on.TakeText();
        EXPECT_LE(AlignedCer(text, onText), AlignedCer(text, off.TakeText()) + 0.01)
            << c.snr << " dB, seed " << c.seed << ": " << onText;
    }
}

TEST(RxQpskCapture, AFastQpskSignalAFewHertzOffIsReadFromItsFirstCall)
{
    // A recording that starts with the signal comes while the AFC still
    // waits after the receiver started: the carrier stayed where it was
    // clicked, and at 125 Bd about 8 Hz off (a sixteenth of the symbol
    // rate) the decoder's symbols garbled the call for as long as it
    // waited; at 62.5 Bd 4 Hz off lost it in every recording.
    const std::string call = "CQ CQ DE EA0ABC EA0ABC";
    const std::string text =
        call + " EA0ABC PSE K\nThe quick brown fox jumps over the lazy dog 0123456789.\n";
    struct Case {
        double baud;
        double snr; // dB in 2500 Hz; above 90 clean
        int squelch;
        std::vector<double> offsets;
    };
    const std::vector<double> wide = {0.0, 4.0, -4.0, 8.0, -8.0, 10.0, -10.0, 12.0, -12.0};
    const std::vector<double> narrow = {4.0, -4.0, 6.0, -6.0};
    const Case cases[] = {{125.0, 99.0, 0, wide},  {125.0, 99.0, 300, wide},  {125.0, 3.0, 0, wide},
                          {62.5, 99.0, 0, narrow}, {62.5, 99.0, 300, narrow}, {62.5, 3.0, 300, narrow}};
    for (const Case &c : cases) {
        for (double offset : c.offsets) {
            for (int k = 0; k < 4; k++) {
                SignalShape s;
                s.carrier = 1000.0 + offset;
                s.baud = c.baud;
                s.leadSeconds = s.tailSeconds = 0.0;
                std::vector<double> audio = kalvitest::QpskSignal(text, false, s);
                const double power = kalvitest::MeanSquare(audio, 0, audio.size());
                audio.insert(audio.begin(), static_cast<size_t>((0.3 + 0.137 * k) * kalvitest::kRate), 0.0);
                audio.insert(audio.end(), static_cast<size_t>(kalvitest::kRate), 0.0);
                if (c.snr < 90.0)
                    kalvitest::AddNoise(audio, power, c.snr, 7300u + static_cast<unsigned>(k));
                CRxStandalone rx;
                rx.m_Rx.m_SQLevel = c.squelch;
                rx.Open(10, 1000.0, c.baud, 170.0, 1);
                rx.Feed(audio.data(), audio.size());
                const std::string got = rx.TakeText();
                EXPECT_NE(got.find(call), std::string::npos)
                    << c.baud << " Bd, " << c.snr << " dB, squelch " << c.squelch << ", " << offset
                    << " Hz, recording " << k << ": " << got;
            }
        }
    }
}

TEST(RxQpskCapture, AStationFortyHertzAwayNeverTakesTheCarrier)
{
    // A QPSK31 station at -5 dB clicked beside an equal QPSK31 or BPSK31
    // station 40-45 Hz away that was on the air first: the capture read the
    // other's near side (one line of its idle) as a signal 25 Hz off, or
    // turned the carrier a quarter of the symbol rate at a time towards it,
    // and the carrier sat between the two, reading neither, until the
    // other's over ended. Read as kalvi-rx reads (squelch open) and as the
    // window does (squelch at its default), each pooled over the recordings:
    // as a lone QPSK31 station reads (within 1 %).
    struct Case {
        double offset;
        bool qpsk;
        unsigned seed;
    };
    const Case cases[] = {
        {40.0, true, 9201u}, {-40.0, true, 9200u}, {45.0, false, 9202u}, {-45.0, false, 9203u}};
    double cer[2] = {0.0, 0.0}; // kalvi-rx, the window
    for (const Case &k : cases) {
        const kalvitest::BusyBandCase c = BesideOne(k.offset, k.qpsk, 31.25, 50.0);
        const std::vector<double> audio = kalvitest::BusyBand(c, k.seed);
        for (int window : {0, 1}) {
            CRxStandalone rx;
            rx.m_Rx.m_SQLevel = window ? 300 : 0;
            rx.Open(10, c.clicked, 31.25, 170.0, 1);
            const double end = WantedOverEnd(31.25);
            double farthest = 0.0, nearest = 1e9;
            for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
                rx.Feed(audio.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
                const double carrier = rx.m_Rx.m_pDem->m_Carrier;
                if (static_cast<double>(at) / kalvitest::kRate < end)
                    farthest = std::max(farthest, std::fabs(carrier - c.clicked));
                nearest = std::min(nearest, std::fabs(carrier - c.clicked - k.offset));
            }
            const std::vector<double> flush(2 * static_cast<size_t>(kalvitest::kRate), 0.0);
            rx.Feed(flush.data(), flush.size());
            const std::string got = rx.TakeText();
            const std::string what = std::to_string(k.offset) + " Hz " + (k.qpsk ? "QPSK31" : "BPSK31") +
                                     (window ? ", the window" : ", kalvi-rx") + ": [" + got + "]";
            cer[window] += AlignedCer(kalvitest::kWantedText, got) / std::size(cases);
            EXPECT_FALSE(kalvitest::BandTextPrinted(got)) << what;
            EXPECT_LT(farthest, 3.0) << what;
            EXPECT_GT(nearest, 15.0) << what;
        }
    }
    EXPECT_LE(cer[0], 0.01) << "kalvi-rx";
    EXPECT_LE(cer[1], 0.01) << "the window";
}

TEST(RxQpskCapture, Qpsk63BesideABpsk31StationReadsWithTheAfcOnAsWithItOff)
{
    // QPSK63 at -5 dB beside an equal BPSK31 station 45-50 Hz away, inside
    // its own width: the band's centre, read over both signals, lay 10-25
    // Hz towards the other station, and the AFC moved the carrier there in
    // the middle of the over (60 % of it lost where the AFC off lost 20 %).
    // The other station lies inside 0.7 of QPSK63's symbol rate, and the
    // symbols' low-pass let it through: the AFC off too lost 14-28 % here.
    // The other station, on the air before the over, stood beyond the
    // capture's reach; as the over started the capture read both spectra as
    // one signal between them and moved the carrier 23 Hz towards it (seed
    // 9201 50 Hz below: 79 % lost where the AFC off lost 11 %).
    // As kalvi-rx reads (squelch open) and as the window does, each pooled
    // over the recordings: at most a tenth of the over lost, AFC on or off,
    // and the AFC on within 2 % of the AFC off.
    struct Case {
        double offset;
        unsigned seed;
    };
    const Case cases[] = {{45.0, 9201u}, {45.0, 9202u}, {-45.0, 9202u}, {-50.0, 9202u}, {-50.0, 9201u}};
    double cer[2][2] = {{0.0, 0.0}, {0.0, 0.0}}; // [kalvi-rx, the window][AFC off, on]
    for (const Case &k : cases) {
        const kalvitest::BusyBandCase c = BesideOne(k.offset, false, 62.5, 30.0);
        const std::vector<double> audio = kalvitest::BusyBand(c, k.seed);
        const double end = WantedOverEnd(c.baud);
        for (int window : {0, 1}) {
            std::string text[2];
            double farthest = 0.0;
            for (int afc : {0, 1}) {
                CRxStandalone rx;
                rx.m_Rx.m_SQLevel = window ? 300 : 0;
                rx.Open(10, c.clicked, c.baud, 170.0, afc);
                for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
                    rx.Feed(audio.data() + at,
                            std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
                    if (afc && static_cast<double>(at) / kalvitest::kRate < end)
                        farthest = std::max(farthest, std::fabs(rx.m_Rx.m_pDem->m_Carrier - c.clicked));
                }
                const std::vector<double> flush(2 * static_cast<size_t>(kalvitest::kRate), 0.0);
                rx.Feed(flush.data(), flush.size());
                text[afc] = rx.TakeText();
                cer[window][afc] += AlignedCer(kalvitest::kWantedText, text[afc]) / std::size(cases);
            }
            const std::string what = std::to_string(k.offset) + " Hz, seed " + std::to_string(k.seed) +
                                     (window ? ", the window" : ", kalvi-rx") + ": [" + text[1] + "]";
            EXPECT_LT(farthest, 3.0) << what;
            EXPECT_FALSE(kalvitest::BandTextPrinted(text[0])) << what << ", AFC off: [" << text[0] << "]";
            EXPECT_FALSE(kalvitest::BandTextPrinted(text[1])) << what;
        }
    }
    for (int window : {0, 1}) {
        const char *who = window ? "the window" : "kalvi-rx";
        EXPECT_LE(cer[window][0], 0.10) << who << ", AFC off";
        EXPECT_LE(cer[window][1], 0.10) << who << ", AFC on";
        EXPECT_LE(cer[window][1], cer[window][0] + 0.02) << who << ": AFC off " << cer[window][0];
    }
}

TEST(RxQpskCapture, Qpsk63ComingOnBesideABpsk31StationKeepsItsSymbolClock)
{
    // QPSK63 at -5 dB clicked on frequency, the AFC off, beside equal BPSK31
    // stations on the air before the over, as kalvi-rx reads (squelch open):
    // the clock was measured on the other stations' symbols before the over,
    // and the timing's slip onto the station as it came on was averaged in
    // as a clock error of 27000-37000 ppm; the symbols then slipped through
    // the whole over (two recordings of four lost nearly half of it beside
    // a station 50 Hz below and another 55 Hz above). Pooled over four
    // recordings a band, at most 3 % is lost, and the clock read at the
    // over's end stays within 2000 ppm of the sender's, which is exact.
    const std::vector<double> bands[] = {{-50.0}, {-50.0, 55.0}};
    for (const std::vector<double> &band : bands) {
        kalvitest::BusyBandCase c = BesideOne(band[0], false, 62.5, 30.0);
        for (size_t i = 1; i < band.size(); i++) {
            kalvitest::BandStation other = c.others[0];
            other.offset = band[i];
            other.start = 0.3 + 0.37 * static_cast<double>(i);
            other.text = kalvitest::kBandTexts[i];
            c.others.push_back(other);
        }
        const double end = WantedOverEnd(c.baud);
        double cer = 0.0;
        int recordings = 0;
        for (unsigned seed : {9600u, 9601u, 9602u, 9603u}) {
            const std::vector<double> audio = kalvitest::BusyBand(c, seed);
            CRxStandalone rx;
            rx.Open(10, c.clicked, c.baud, 170.0, 0);
            int clock = 0;
            for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
                rx.Feed(audio.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
                if (static_cast<double>(at) / kalvitest::kRate < end)
                    clock = rx.m_Rx.m_pDem->m_DecPSK.GetClockError();
            }
            const std::vector<double> flush(2 * static_cast<size_t>(kalvitest::kRate), 0.0);
            rx.Feed(flush.data(), flush.size());
            const std::string text = rx.TakeText();
            cer += AlignedCer(kalvitest::kWantedText, text);
            recordings++;
            EXPECT_LT(std::abs(clock), 2000)
                << band.size() << " stations, seed " << seed << ": [" << text << "]";
            EXPECT_FALSE(kalvitest::BandTextPrinted(text)) << "seed " << seed << ": [" << text << "]";
        }
        EXPECT_LE(cer / recordings, 0.03) << band.size() << " stations";
    }
}

TEST(RxQpskCapture, NoiseAloneAtTheDefaultSquelchPrintsNothing)
{
    // Noise opens the squelch now and then for a block or two, and the
    // words the decoder framed out of it meanwhile were printed: QPSK31 and
    // QPSK63 a character or two in five minutes, QPSK125 up to a dozen.
    // Read as the window reads (the squelch at its default).
    struct Case {
        double baud;
        unsigned seed;
        double seconds; // up to the first stray word of that seed
    };
    const Case cases[] = {{31.25, 9u, 40.0}, {62.5, 11u, 30.0}, {62.5, 9u, 40.0}, {125.0, 8u, 75.0}};
    for (const Case &c : cases) {
        std::vector<double> noise(static_cast<size_t>(c.seconds * kalvitest::kRate), 0.0);
        kalvitest::AddNoise(noise, 8000.0 * 8000.0 / 2.0, -7.0, c.seed);
        CRxStandalone rx;
        rx.m_Rx.m_SQLevel = 300;
        rx.Open(10, 1000.0, c.baud, 170.0, 1);
        rx.Feed(noise.data(), noise.size());
        const std::vector<double> flush(2 * static_cast<size_t>(kalvitest::kRate), 0.0);
        rx.Feed(flush.data(), flush.size());
        const std::string got = rx.TakeText();
        EXPECT_EQ(got, "") << c.baud << " Bd, seed " << c.seed;
    }
}

TEST(RxQpskCapture, AQpsk31SignalHalfItsSymbolRateOffIsPulledIn)
{
    // Half the symbol rate off (15.6 Hz) the decoder reads a signal as well
    // as one on the carrier (the code reads a half turn as none): taken for
    // the clicked station being read, the band-centre step was held off and
    // the over printed as garbage (76 % CER at -5 dB).
    const std::string text = "vvv vvv vvv de ea4xyz\n" + kSentence + kSentence + kSentence;
    for (unsigned seed : {12300u, 12301u}) {
        SignalShape s;
        s.carrier = 1750.0 + 15.625;
        s.leadSeconds = 1.0;
        std::vector<double> audio = kalvitest::Transmit(10, text, 170.0, s);
        const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
        const size_t end = audio.size() - static_cast<size_t>(s.tailSeconds * kalvitest::kRate);
        kalvitest::AddNoise(audio, kalvitest::MeanSquare(audio, lead, end), -5.0, seed);
        CRxStandalone rx;
        rx.Open(10, 1750.0, 31.25, 170.0, 1);
        rx.Feed(audio.data(), audio.size());
        const std::vector<double> flush(2 * static_cast<size_t>(kalvitest::kRate), 0.0);
        rx.Feed(flush.data(), flush.size());
        const std::string got = rx.TakeText();
        EXPECT_LE(AlignedCer(kSentence + kSentence, got), 0.01) << "seed " << seed << ": " << got;
    }
}
