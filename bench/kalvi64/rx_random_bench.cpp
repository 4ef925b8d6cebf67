// Off-click table over geometries drawn at random ("random").
//
// Each recording is drawn from its seed: the mode of the wanted station
// (BPSK31, QPSK31, QPSK63, RTTY 45.45 Bd / 170 Hz, MFSK16, in turn), its
// frequency, level in noise (-4 to +6 dB in 2500 Hz), preamble, start and
// the sender's clock; one or two other stations (BPSK31 or QPSK31) 25-120
// Hz from it either side (from the nearer tone of an RTTY or MFSK
// station), -3 to +12 dB over it, each with its own text, carrier phase and
// start (before the over or in it; on the air until the recording ends).
// The recording is read through the modem library (a WAV file, one block a
// dispatch, four seconds of silence after it) as the digital modes window
// and orvtool kalvi-rx read (the library's default squelch, AFC on) and
// with the squelch open (kalvi-rx --sq 0), clicked on the station and
// clicked off it: at least 2 Hz and at most the mode's pull (25 Hz; RTTY 35 Hz)
// either way, always nearer the station than any other station by 5 Hz
// or more. Printed per mode and reader: the share of off-clicks that read
// as the click on the station did (CER at most 2 points over it), the CER
// of the rest, the CER of both clicks, and the recordings that printed a
// word of another station's text; then every such word, with its
// recording. The seeds start far above any the tests use, so the table
// judges on recordings nothing was tuned to.
// With --near the geometries are the close ones a click must hold
// against: BPSK31, QPSK31 and MFSK16 stations beside one or two others
// 25-50 Hz away, as strong to 10 dB stronger, on the air before the over
// or coming on 3-15 s into it; each reading is also compared with the same
// reader's with the AFC off clicked on the station (the count of readings
// more than 2 points worse than it, clicked on and off), and off-clicks
// fall on either side, 4-20 Hz off (the station still the nearer signal
// by 5 Hz). A PSK over is sent with no idle before its text one time in
// five; one MFSK16 recording in three has a PSK station among its tones;
// one PSK recording in five is a weak station (-6 to -2 dB in 2500 Hz)
// between two stations 6-10 dB stronger, 40-50 Hz away on either side.
// --mode NAME reads only that mode's recordings (the seeds stay those of
// the whole table, so a recording is the same whichever modes are read).
#include "rx_random_bench.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kalvi64.h"
#include "rx_aligned_cer.h"
#include "rx_bench_common.h"
#include "rx_signal.h"
#include "rx_signal_busy.h"
#include "rx_signal_mfsk.h"
#include "rx_signal_qpsk.h"

namespace kalvibench
{
namespace
{

constexpr double kRate = kalvitest::kRate;
// Seeds of the table's recordings start here: the tests and the other
// tables draw theirs below 100000.
constexpr unsigned kFirstSeed = 5000000u;
// Those of the close neighbours' table (--near): above every range the
// random table was run on.
constexpr unsigned kFirstSeedNear = 8200000u;
// An off-click reads as the click on the station when its CER is at most
// this much over the on-click's.
constexpr double kAsOnClick = 0.02;
// The station is nearer the click than any other station by at least this.
constexpr double kNearerBy = 5.0;
constexpr double kMfskSpan = 15 * 15.625; // lowest to highest tone, Hz
constexpr double kRttyHalfShift = 85.0;

struct RandomMode {
    const char *name;
    int mode;     // KalviMode
    double speed; // baud (0: the mode's own)
    double pull;  // Hz: how far a click is pulled onto the station
    double below; // Hz from where the station is clicked to its lowest tone
    double above; // and to its highest
};
const RandomMode kModes[] = {
    {"BPSK31", 3, 0.0, 25.0, 0.0, 0.0},       {"QPSK31", 10, 31.25, 25.0, 0.0, 0.0},
    {"QPSK63", 10, 62.5, 25.0, 0.0, 0.0},     {"RTTY", 6, 0.0, 35.0, kRttyHalfShift, kRttyHalfShift},
    {"MFSK16", 8, 0.0, 25.0, 0.0, kMfskSpan},
};

const std::string kOtherTexts[] = {
    "cq cq de dl2abc dl2abc test k ", "f5xyz de g4kkk ur 599 tu hans berlin ",
    "qrz? i2zzz i2zzz 5nn 001 ",      "ok3hh ok3hh ok3hh pse k ",
    "sp9wxy de ha5kkk tnx fer qso ",  "w1aw de ve3kkk name pierre qth ottawa ",
};

struct Other {
    bool qpsk = false;
    double offset = 0.0; // Hz from where the station is clicked (its carrier, middle or lowest tone)
    double level = 0.0;  // dB over the station
    double start = 0.0;  // s into the recording
    int text = 0;        // of kOtherTexts
};

struct Geometry {
    int mode = 0; // of kModes
    unsigned seed = 0;
    double station = 0.0; // Hz
    double snr = 0.0;
    double lead = 0.0; // s before the over
    int preamble = 0;  // idle bits
    double ppm = 0.0;
    std::vector<Other> others;
    int onClick = 0, offClick = 0; // Hz
};

struct Reading {
    double cerOn = 0.0, cerOff = 0.0;
    double cerAfcOff = 0.0; // the AFC off, clicked on the station
    std::vector<std::string> wordsOn, wordsOff;
};

struct Reader {
    const char *name;
    int squelch; // below 0: the library's default
};
const Reader kReaders[] = {{"window", -1}, {"sq open", 0}};
constexpr int kReaderCount = static_cast<int>(std::size(kReaders));

const std::string &WantedText(const Geometry &g)
{
    return kModes[g.mode].mode == 6 ? kalvitest::kRttyWantedText : kalvitest::kWantedText;
}

Geometry Draw(int mode, unsigned seed, bool near)
{
    std::mt19937 rng(seed);
    const auto uni = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    const RandomMode &m = kModes[mode];
    Geometry g;
    g.mode = mode;
    g.seed = seed;
    g.station = uni(800.0, 2000.0 - m.above);
    g.snr = uni(-4.0, 6.0);
    g.lead = uni(1.0, 3.0);
    g.preamble = static_cast<int>(uni(16.0, 48.0));
    g.ppm = uni(-200.0, 200.0);
    const int count = rng() % 2 ? 2 : 1;
    // The harder shapes of the close table, drawn from a second stream so
    // that the first draws as it always did.
    std::mt19937 shape(seed ^ 0x5a17u);
    const bool psk = m.mode == 3 || m.mode == 10;
    const bool between = near && psk && shape() % 5 == 0;
    const bool among = near && m.mode == 8 && shape() % 3 == 0;
    if (near && psk && shape() % 5 == 0)
        g.preamble = 0;
    if (between)
        g.snr = std::uniform_real_distribution<double>(-6.0, -2.0)(shape);
    for (int i = 0; i < (between ? 2 : count); i++) {
        Other o;
        o.qpsk = rng() % 4 == 0;
        const bool up = between ? i == 0 : rng() % 2 != 0;
        const double away = near ? uni(25.0, 50.0) : uni(25.0, 120.0);
        o.offset = up ? m.above + away : -m.below - away;
        o.level = near ? uni(0.0, 10.0) : uni(-3.0, 12.0);
        if (between) {
            o.offset = (up ? 1.0 : -1.0) * std::uniform_real_distribution<double>(40.0, 50.0)(shape);
            o.level = std::uniform_real_distribution<double>(6.0, 10.0)(shape);
        }
        if (among && i == 0) {
            // Between two of its tones, as a PSK station sits on a busy band.
            o.qpsk = false;
            o.offset = 15.625 * std::uniform_int_distribution<int>(1, 14)(shape) + 7.8;
            o.level = std::uniform_real_distribution<double>(0.0, 8.0)(shape);
        }
        // Before the over or within its first part.
        o.start = near ? (rng() % 2 ? uni(0.0, g.lead) : uni(g.lead + 3.0, g.lead + 15.0))
                       : uni(0.0, g.lead + 12.0);
        o.text = static_cast<int>(rng() % std::size(kOtherTexts));
        g.others.push_back(o);
    }
    g.onClick = static_cast<int>(std::lround(g.station));
    for (int tries = 0;; tries++) {
        const double away = near ? uni(4.0, 20.0) : uni(2.0, m.pull);
        const int click = static_cast<int>(std::lround(g.station + (rng() % 2 ? away : -away)));
        const double off = std::fabs(click - g.station);
        bool nearer = off >= 2.0 && off <= m.pull;
        for (const Other &o : g.others)
            nearer = nearer && std::fabs(g.station + o.offset - click) >= off + kNearerBy;
        if (nearer || tries > 1000) {
            g.offClick = click;
            break;
        }
    }
    return g;
}

std::vector<double> Record(const Geometry &g)
{
    const RandomMode &m = kModes[g.mode];
    std::mt19937 rng(g.seed ^ 0x0ff5u);
    const auto phase = [&] { return std::uniform_real_distribution<double>(0.0, 2 * std::numbers::pi)(rng); };
    kalvitest::SignalShape w;
    w.carrier = g.station;
    w.amplitude = 1500.0;
    w.leadSeconds = g.lead;
    w.tailSeconds = 1.5;
    w.preambleBits = g.preamble;
    w.clockPpm = g.ppm;
    w.startPhase = phase();
    w.baud = m.speed > 0.0 ? m.speed : 31.25;
    std::vector<double> audio;
    if (m.mode == 3) {
        audio = kalvitest::BpskSignal(WantedText(g), w);
    } else if (m.mode == 10) {
        audio = kalvitest::QpskSignal(WantedText(g), false, w);
    } else if (m.mode == 6) {
        w.baud = 45.45;
        audio = kalvitest::ItaRttySignal(WantedText(g), false, w, 2 + g.preamble / 4);
    } else {
        w.postambleBits = 120;
        audio = kalvitest::Mfsk16Signal(WantedText(g), w);
    }
    const double power = kalvitest::OverPower(audio, w);
    const double seconds = static_cast<double>(audio.size()) / kRate;
    for (const Other &o : g.others) {
        kalvitest::SignalShape n;
        n.carrier = g.station + o.offset;
        n.leadSeconds = o.start;
        n.tailSeconds = 0.0;
        n.startPhase = phase();
        n.clockPpm = std::uniform_real_distribution<double>(-100.0, 100.0)(rng);
        n.preambleBits = 32;
        std::string text;
        std::vector<double> other;
        do {
            text += kOtherTexts[o.text];
            other = o.qpsk ? kalvitest::QpskSignal(text, false, n) : kalvitest::BpskSignal(text, n);
        } while (static_cast<double>(other.size()) / kRate < seconds);
        other.resize(audio.size());
        const size_t from = static_cast<size_t>(o.start * kRate);
        const double own = kalvitest::MeanSquare(other, from, other.size());
        const double gain = std::sqrt(power / own * std::pow(10.0, o.level / 10.0));
        for (size_t i = 0; i < audio.size(); i++)
            audio[i] += gain * other[i];
    }
    kalvitest::AddNoise(audio, power, g.snr, g.seed);
    return audio;
}

// What the library's main channel prints from the file, clicked at `click`
// Hz, as orvtool kalvi-rx drives it.
std::string LibraryReads(const std::string &wav, size_t frames, const RandomMode &m, int click, int squelch,
                         int afc = 1)
{
    void *p = Kalvi64_Create();
    if (!p)
        return {};
    std::string text;
    TKalviCallbacks cb{};
    cb.ctx = &text;
    cb.rxchar = [](void *ctx, int channel, const char *t, int) {
        if (channel == 0)
            *static_cast<std::string *>(ctx) += t;
    };
    Kalvi64_SetCallbacks(p, &cb);
    Kalvi64_SetSoundFiles(p, wav.c_str(), "");
    Kalvi64_SetMode(p, 0, m.mode);
    if (m.speed > 0.0)
        Kalvi64_SetSpeed(p, 0, m.speed);
    Kalvi64_SetRxCarrier(p, 0, click);
    Kalvi64_SetAFC(p, 0, afc);
    if (squelch >= 0)
        Kalvi64_SetSQLevel(p, 0, squelch);
    Kalvi64_SetActive(p, 1);
    const size_t blocks = (frames + 4 * static_cast<size_t>(kRate) + 2047) / 2048;
    for (size_t i = 0; i < blocks; i++)
        Kalvi64_Dispatch(p);
    Kalvi64_SetActive(p, 0);
    Kalvi64_Destroy(p);
    return text;
}

std::string Lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> Words(const std::string &text)
{
    std::vector<std::string> words;
    std::string w;
    for (const char c : Lower(text) + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '?' || c == '/') {
            w += c;
        } else if (!w.empty()) {
            words.push_back(w);
            w.clear();
        }
    }
    return words;
}

// The other stations' words of four characters or more that the wanted
// text does not hold, found whole in what was printed.
std::vector<std::string> OthersWords(const Geometry &g, const std::string &got)
{
    const std::vector<std::string> wanted = Words(WantedText(g));
    std::set<std::string> theirs;
    for (const Other &o : g.others)
        for (const std::string &w : Words(kOtherTexts[o.text]))
            if (w.size() >= 4 && std::find(wanted.begin(), wanted.end(), w) == wanted.end())
                theirs.insert(w);
    std::vector<std::string> found;
    for (const std::string &w : Words(got))
        if (theirs.count(w) && std::find(found.begin(), found.end(), w) == found.end())
            found.push_back(w);
    return found;
}

std::string Describe(const Geometry &g)
{
    char b[256];
    std::snprintf(b, sizeof b, "seed %u, station %.1f Hz at %+.1f dB from %.1f s%s, click %+d Hz;", g.seed,
                  g.station, g.snr, g.lead, g.preamble ? "" : " (no idle)", g.offClick - g.onClick);
    std::string s = b;
    for (const Other &o : g.others) {
        std::snprintf(b, sizeof b, " %s %+.0f Hz %+.1f dB from %.1f s;", o.qpsk ? "QPSK31" : "BPSK31",
                      o.offset, o.level, o.start);
        s += b;
    }
    return s;
}

std::string Joined(const std::vector<std::string> &words)
{
    std::string s;
    for (const std::string &w : words)
        s += (s.empty() ? "\"" : " \"") + w + "\"";
    return s;
}

void Usage()
{
    std::fprintf(stderr, "uso: bench_kalvi64_rx random [--per-mode N] [--first-seed S] [--threads T] "
                         "[--verbose] [--one SEED] [--near] [--mode NAME]\n");
}

} // namespace

int RandomGeometryTable(int argc, const char *const *argv)
{
    int perMode = 100;
    unsigned firstSeed = kFirstSeed;
    unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    bool verbose = std::getenv("BENCH_VERBOSE") != nullptr;
    long one = -1; // a single recording's seed: its readings printed whole
    bool near = false, seedGiven = false;
    std::string onlyMode;
    for (int i = 0; i < argc; i++) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--per-mode" && more)
            perMode = std::atoi(argv[++i]);
        else if (a == "--first-seed" && more) {
            firstSeed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            seedGiven = true;
        } else if (a == "--threads" && more)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (a == "--verbose")
            verbose = true;
        else if (a == "--near")
            near = true;
        else if (a == "--mode" && more)
            onlyMode = argv[++i];
        else if (a == "--one" && more)
            one = static_cast<long>(std::strtoul(argv[++i], nullptr, 10));
        else {
            Usage();
            return 2;
        }
    }
    if (near && !seedGiven)
        firstSeed = kFirstSeedNear;
    if (perMode < 1) {
        Usage();
        return 2;
    }

    // The library keeps its code table in the host folder: a scratch one,
    // with the recordings.
    char scratch[] = "/tmp/kalvi_random_XXXXXX";
    if (!mkdtemp(scratch)) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("ORV_HOME", scratch, 1);
    // The library's set-up runs once, before the threads.
    Kalvi64_Destroy(Kalvi64_Create());

    // The modes drawn, in turn.
    const std::vector<int> modes = near ? std::vector<int>{0, 1, 4} : std::vector<int>{0, 1, 2, 3, 4};
    const int modeCount = static_cast<int>(modes.size());
    if (one >= 0) {
        // The mode this seed has in a table that starts at firstSeed.
        const unsigned seed = static_cast<unsigned>(one);
        const Geometry g = Draw(modes[(seed - firstSeed) % modes.size()], seed, near);
        const std::vector<double> audio = Record(g);
        const std::string wav = std::string(scratch) + "/one.wav";
        kalvitest::WriteWav11025(wav, audio);
        std::printf("%s %s\n", kModes[g.mode].name, Describe(g).c_str());
        for (const Reader &r : kReaders)
            for (const int click : {g.onClick, g.offClick}) {
                const std::string got = LibraryReads(wav, audio.size(), kModes[g.mode], click, r.squelch);
                std::printf("%-8s click %d Hz, CER %.1f %%: [%s]\n", r.name, click,
                            100.0 * kalvitest::AlignedCer(WantedText(g), got), got.c_str());
            }
        for (const Reader &r : kReaders) {
            const std::string got = LibraryReads(wav, audio.size(), kModes[g.mode], g.onClick, r.squelch, 0);
            std::printf("%-8s AFC off, click %d Hz, CER %.1f %%: [%s]\n", r.name, g.onClick,
                        100.0 * kalvitest::AlignedCer(WantedText(g), got), got.c_str());
        }
        if (std::getenv("BENCH_KEEP_WAV"))
            std::printf("recording: %s\n", wav.c_str());
        else
            std::filesystem::remove_all(scratch);
        return 0;
    }
    const int n = perMode * modeCount;
    std::vector<Geometry> geometry(static_cast<size_t>(n));
    std::vector<Reading> readings(static_cast<size_t>(n) * kReaderCount);
    std::atomic<int> done{0};
    const auto modeRead = [&](int mode) { return onlyMode.empty() || onlyMode == kModes[mode].name; };
    Parallel(n, threads, [&](int i) {
        const unsigned seed = firstSeed + static_cast<unsigned>(i);
        if (!modeRead(modes[static_cast<size_t>(i % modeCount)]))
            return;
        const Geometry g = Draw(modes[static_cast<size_t>(i % modeCount)], seed, near);
        geometry[static_cast<size_t>(i)] = g;
        const std::vector<double> audio = Record(g);
        const std::string wav = std::string(scratch) + "/" + std::to_string(seed) + ".wav";
        kalvitest::WriteWav11025(wav, audio);
        const std::string &wanted = WantedText(g);
        for (int r = 0; r < kReaderCount; r++) {
            Reading &out = readings[static_cast<size_t>(i) * kReaderCount + static_cast<size_t>(r)];
            const std::string on =
                LibraryReads(wav, audio.size(), kModes[g.mode], g.onClick, kReaders[r].squelch);
            const std::string off =
                LibraryReads(wav, audio.size(), kModes[g.mode], g.offClick, kReaders[r].squelch);
            out.cerOn = kalvitest::AlignedCer(wanted, on);
            out.cerOff = kalvitest::AlignedCer(wanted, off);
            out.wordsOn = OthersWords(g, on);
            out.wordsOff = OthersWords(g, off);
            if (near)
                out.cerAfcOff =
                    kalvitest::AlignedCer(wanted, LibraryReads(wav, audio.size(), kModes[g.mode], g.onClick,
                                                               kReaders[r].squelch, 0));
        }
        std::filesystem::remove(wav);
        const int d = ++done;
        if (d % 25 == 0) {
            std::fprintf(stderr, "  %d / %d recordings\n", d, n);
        }
    });
    std::filesystem::remove_all(scratch);

    if (near)
        std::printf(
            "\nClose neighbours over random geometries: %d recordings a mode (seeds %u-%u), the station at "
            "-4 to +6 dB beside one or two BPSK31/QPSK31 stations 25-50 Hz from it, 0 to +10 dB over "
            "it, on the air before the over or coming on 3-15 s into it (a PSK over with no idle one in "
            "five, a "
            "weak PSK station between two 6-10 dB stronger ones 40-50 Hz away one in five, MFSK16 with a "
            "BPSK31 station among its tones one in three); clicked on it and 4-20 Hz off "
            "it either side (the station the nearer signal by %.0f Hz), read through the library as "
            "the window and kalvi-rx (default squelch) and with the squelch open, and each also with "
            "the AFC off clicked on the station, read\n",
            perMode, firstSeed, firstSeed + static_cast<unsigned>(n) - 1, kNearerBy);
    else
        std::printf(
            "\nOff-clicks over random geometries: %d recordings a mode (seeds %u-%u), the station at -4 to "
            "+6 "
            "dB beside one or two BPSK31/QPSK31 stations 25-120 Hz from it, -3 to +12 dB over it; "
            "clicked on it and 2 Hz up to the pull off it (the station the nearer signal by %.0f Hz), "
            "read through the library as the window and kalvi-rx (default squelch) and with the squelch open "
            "read\n",
            perMode, firstSeed, firstSeed + static_cast<unsigned>(n) - 1, kNearerBy);
    std::printf("  %-7s %-9s %16s %10s %8s %8s %22s%s\n", "mode", "reader", "off read as on", "CER rest",
                "CER on", "CER off", "neighbour words off/on", near ? "  AFC off  worse on/off" : "");
    std::vector<std::string> printed, lost;
    for (int mi = 0; mi < modeCount; mi++)
        for (int r = 0; r < kReaderCount; r++) {
            const int m = modes[static_cast<size_t>(mi)];
            if (!modeRead(m))
                continue;
            int count = 0, asOn = 0, wordsOff = 0, wordsOn = 0, worseOn = 0, worseOff = 0;
            double rest = 0.0, on = 0.0, off = 0.0, afcOff = 0.0;
            for (int i = mi; i < n; i += modeCount) {
                const Geometry &g = geometry[static_cast<size_t>(i)];
                const Reading &k = readings[static_cast<size_t>(i) * kReaderCount + static_cast<size_t>(r)];
                count++;
                on += k.cerOn;
                off += k.cerOff;
                afcOff += k.cerAfcOff;
                if (near && k.cerOn > k.cerAfcOff + kAsOnClick) {
                    worseOn++;
                    char b[96];
                    std::snprintf(b, sizeof b, "  %-7s %-9s on %5.1f %% AFC off %5.1f %%: ", kModes[m].name,
                                  kReaders[r].name, 100.0 * k.cerOn, 100.0 * k.cerAfcOff);
                    lost.push_back(b + Describe(g));
                }
                worseOff += near && k.cerOff > k.cerAfcOff + kAsOnClick;
                if (k.cerOff <= k.cerOn + kAsOnClick) {
                    asOn++;
                } else {
                    rest += k.cerOff;
                    char b[96];
                    std::snprintf(b, sizeof b, "  %-7s %-9s off %5.1f %% on %5.1f %%: ", kModes[m].name,
                                  kReaders[r].name, 100.0 * k.cerOff, 100.0 * k.cerOn);
                    lost.push_back(b + Describe(g));
                }
                wordsOff += !k.wordsOff.empty();
                wordsOn += !k.wordsOn.empty();
                for (int which = 0; which < 2; which++) {
                    const std::vector<std::string> &w = which ? k.wordsOn : k.wordsOff;
                    if (w.empty())
                        continue;
                    printed.push_back("  " + std::string(kModes[m].name) + " " + kReaders[r].name +
                                      (which ? " on-click: " : " off-click: ") + Joined(w) + "; " +
                                      Describe(g));
                }
            }
            char share[32];
            std::snprintf(share, sizeof share, "%d/%d (%3.0f %%)", asOn, count, 100.0 * asOn / count);
            char restCell[16];
            if (asOn < count)
                std::snprintf(restCell, sizeof restCell, "%6.1f %%", 100.0 * rest / (count - asOn));
            else
                std::snprintf(restCell, sizeof restCell, "%8s", "-");
            std::printf("  %-7s %-9s %16s %10s %6.1f %% %6.1f %% %18d/%d", kModes[m].name, kReaders[r].name,
                        share, restCell, 100.0 * on / count, 100.0 * off / count, wordsOff, wordsOn);
            if (near)
                std::printf(" %6.1f %% %7d/%d", 100.0 * afcOff / count, worseOn, worseOff);
            std::printf("\n");
        }
    std::printf(
        "(an off-click reads as on when its CER is at most %.0f points over the on-click's; CER rest: "
        "the off-clicks that did not; neighbour words: recordings that printed another station's word%s)\n",
        100.0 * kAsOnClick,
        near ? "; AFC off: the CER of the same reader with the AFC off clicked on the station; worse: the "
               "on- and off-clicks more than 2 points over it"
             : "");
    std::printf("Neighbour words printed:%s\n", printed.empty() ? " none" : "");
    for (const std::string &s : printed)
        std::printf("%s\n", s.c_str());
    if (verbose) {
        std::printf("Off-clicks not read as the click on the station:%s\n", lost.empty() ? " none" : "");
        for (const std::string &s : lost)
            std::printf("%s\n", s.c_str());
    }
    std::fflush(stdout);
    return 0;
}

} // namespace kalvibench
