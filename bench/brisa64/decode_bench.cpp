// Receive benchmarks of both codec builds, run by hand (never in CI):
//   brisa64_decode_bench sensitivity [--trials N] [--seed S] [--from DB] [--to DB] [--only ft8|ft4]
//                                    [--spread HZ] [--delay MS]
//   brisa64_decode_bench crowded [--slots N] [--signals N[,N...]] [--seed S]
//   brisa64_decode_bench noise [--slots N] [--seed S] [--only ft8|ft4]
//   brisa64_decode_bench fading [--files N] [--first I] [--seed S] [--only ft8|ft4]
//                               [--from DB] [--to DB]
//   brisa64_decode_bench snr [--trials N] [--seed S] [--from DB] [--to DB] [--step DB] [--only ft8|ft4]
//   brisa64_decode_bench time [--repeat N] [--only ft8|ft4]
// Start offsets are random over -0.5..+1.5 s (FT8) or -0.5..+1.0 s (FT4)
// from the nominal start half a second into the audio, frequencies over
// 200..2900 Hz. sensitivity also counts the lines of any message other than
// the one sent: false decodes beside a real signal.
// Signals come from the codec's own encoder plus white Gaussian noise
// (ftsim); SNR is referred to 2500 Hz. The libraries are loaded from this
// program's folder, as the station program loads them.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ftsim.h"

namespace
{

struct Build {
    const char *name;
    ftsim::Codec codec;
};

bool load(Build &b, const char *file)
{
    std::string err;
    if (!b.codec.Load(ftsim::ExecutableFolder() + "/" + file, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return false;
    }
    return true;
}

int arg_int(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

// Renders a slot with Brisa64's encoder; false (with the message printed)
// when a text cannot be encoded.
bool render(const ftsim::Slot &slot, const Build *builds, std::vector<int16_t> &audio)
{
    std::string err;
    if (ftsim::RenderSlot(slot, builds[0].codec.encode, audio, &err))
        return true;
    std::fprintf(stderr, "%s\n", err.c_str());
    return false;
}

const char *arg_str(int argc, char **argv, const char *name, const char *fallback)
{
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

// Whether --only (ft8, ft4 or empty) leaves the protocol out.
bool left_out(const std::string &only, bool ft8)
{
    return (only == "ft8" && !ft8) || (only == "ft4" && ft8);
}

bool contains(const std::string &decodes, const std::string &text)
{
    for (const auto &d : ftsim::ParseDecodes(decodes))
        if (d.text == text)
            return true;
    return false;
}

ftsim::Signal random_signal(std::mt19937_64 &rng, bool ft8, float snr)
{
    // Offsets as heard on the air: the nominal start is 0.5 s into the audio.
    std::uniform_real_distribution<float> dt(0.0f, ft8 ? 2.0f : 1.5f);
    std::uniform_real_distribution<float> freq(200.0f, 2900.0f);
    return {ftsim::RandomMessage(rng), snr, dt(rng), freq(rng), 0.0f};
}

// The draws of one point of a sweep over SNR, the same for every build.
std::mt19937_64 point_rng(uint64_t seed, int snr, bool ft8)
{
    return std::mt19937_64(seed * 1000003u + static_cast<uint64_t>(snr + 100) * 7919u + (ft8 ? 1 : 2));
}

// One station alone in a slot of such a point.
ftsim::Slot lone_station(std::mt19937_64 &rng, bool ft8, int snr, float spread, float delay_ms = 0.0f)
{
    ftsim::Slot slot;
    slot.ft8 = ft8;
    slot.seed = rng();
    slot.transmissions.push_back(random_signal(rng, ft8, static_cast<float>(snr)));
    slot.transmissions[0].spread = spread;
    slot.transmissions[0].delay_ms = delay_ms;
    return slot;
}

int sensitivity(int argc, char **argv, Build *builds)
{
    const int trials = arg_int(argc, argv, "--trials", 50);
    const uint64_t seed = static_cast<uint64_t>(arg_int(argc, argv, "--seed", 1));
    const int from = arg_int(argc, argv, "--from", -26);
    const int to = arg_int(argc, argv, "--to", -14);
    const float spread = static_cast<float>(std::atof(arg_str(argc, argv, "--spread", "0")));
    const float delay = static_cast<float>(std::atof(arg_str(argc, argv, "--delay", "0")));
    std::printf("Decode probability against SNR (2500 Hz), %d trials per point, random dt and frequency, "
                "Doppler spread %.1f Hz, %s\n",
                trials, spread,
                spread > 0 && delay > 0
                    ? ("two paths " + std::to_string(delay).substr(0, 4) + " ms apart").c_str()
                    : "one path");
    const std::string only = arg_str(argc, argv, "--only", "");
    for (bool ft8 : {true, false}) {
        if (left_out(only, ft8))
            continue;
        for (int b = 0; b < 2; ++b) {
            std::printf("\n%s %s\n  SNR dB  decoded  probability  other messages\n", ft8 ? "FT8" : "FT4",
                        builds[b].name);
            double prev_p = -1, prev_snr = 0, half = 0;
            bool have_half = false;
            for (int snr = from; snr <= to; ++snr) {
                std::mt19937_64 rng = point_rng(seed, snr, ft8);
                // Lines of any other message: false decodes beside a real
                // signal, which noise-only slots never show.
                int ok = 0, other = 0;
                for (int t = 0; t < trials; ++t) {
                    const ftsim::Slot slot = lone_station(rng, ft8, snr, spread, delay);
                    std::vector<int16_t> audio;
                    if (!render(slot, builds, audio))
                        return 1;
                    for (const auto &d :
                         ftsim::ParseDecodes(ftsim::DecodeAudio(builds[b].codec, ft8, audio))) {
                        if (d.text == slot.transmissions[0].text)
                            ++ok;
                        else
                            ++other;
                    }
                }
                const double p = static_cast<double>(ok) / trials;
                std::printf("  %+4d    %4d/%-4d %5.2f        %d\n", snr, ok, trials, p, other);
                std::fflush(stdout);
                if (!have_half && prev_p >= 0 && prev_p < 0.5 && p >= 0.5) {
                    half = prev_snr + (0.5 - prev_p) / (p - prev_p);
                    have_half = true;
                }
                prev_p = p;
                prev_snr = snr;
            }
            if (have_half)
                std::printf("  50 %% decodes at %.1f dB\n", half);
            else
                std::printf("  50 %% point outside %d..%d dB\n", from, to);
        }
    }
    return 0;
}

// A busy band: SNR -3..-20 dB, and a fifth of the signals 4..20 Hz from an
// earlier one (above or below) at any offset.
ftsim::Slot crowded_slot(std::mt19937_64 &rng, bool ft8, int count)
{
    ftsim::Slot slot;
    slot.ft8 = ft8;
    slot.seed = rng();
    std::uniform_real_distribution<float> snr(-20.0f, -3.0f);
    std::uniform_real_distribution<float> near(4.0f, 20.0f);
    for (int i = 0; i < count; ++i) {
        ftsim::Signal s = random_signal(rng, ft8, snr(rng));
        if (i > 0 && i % 5 == 0) {
            const float base = slot.transmissions[rng() % slot.transmissions.size()].freq;
            const float f = base + (rng() % 2 ? near(rng) : -near(rng));
            if (f >= 200.0f && f <= 2900.0f)
                s.freq = f;
        }
        slot.transmissions.push_back(s);
    }
    return slot;
}

int count_found(const std::string &decodes, const ftsim::Slot &slot)
{
    int found = 0;
    for (const auto &s : slot.transmissions)
        found += contains(decodes, s.text) ? 1 : 0;
    return found;
}

int crowded_size(int slots, int signals, uint64_t seed, Build *builds)
{
    std::mt19937_64 rng(seed);
    std::printf("Crowded band: %d FT8 signals per slot, SNR -20..-3 dB, a fifth 4..20 Hz from another\n",
                signals);
    std::printf("  slot  Brisa64(pass 1+2)  Brisa64(pass 1 only)  Brisa64x  lines(1+2/1/x)\n");
    int total[3] = {};
    for (int n = 0; n < slots; ++n) {
        const ftsim::Slot slot = crowded_slot(rng, true, signals);
        std::vector<int16_t> audio;
        if (!render(slot, builds, audio))
            return 1;
        int lines[3];
        builds[0].codec.set_sic(1);
        const int sic = count_found(ftsim::DecodeAudio(builds[0].codec, true, audio, &lines[0]), slot);
        builds[0].codec.set_sic(0);
        const int nosic = count_found(ftsim::DecodeAudio(builds[0].codec, true, audio, &lines[1]), slot);
        builds[0].codec.set_sic(1);
        const int deep = count_found(ftsim::DecodeAudio(builds[1].codec, true, audio, &lines[2]), slot);
        total[0] += sic;
        total[1] += nosic;
        total[2] += deep;
        std::printf("  %4d  %17d  %20d  %8d  %d/%d/%d\n", n + 1, sic, nosic, deep, lines[0], lines[1],
                    lines[2]);
    }
    std::printf("  mean  %17.1f  %20.1f  %8.1f   (of %d)\n", total[0] / double(slots),
                total[1] / double(slots), total[2] / double(slots), signals);
    std::printf("  share %16.0f%%  %19.0f%%  %7.0f%%\n", 100.0 * total[0] / (slots * signals),
                100.0 * total[1] / (slots * signals), 100.0 * total[2] / (slots * signals));
    std::fflush(stdout);
    return 0;
}

// --signals takes one size or a list (10,25,40,60), each run over its own
// slots from the same seed.
int crowded(int argc, char **argv, Build *builds)
{
    const int slots = arg_int(argc, argv, "--slots", 10);
    const uint64_t seed = static_cast<uint64_t>(arg_int(argc, argv, "--seed", 7));
    const char *sizes = arg_str(argc, argv, "--signals", "40");
    for (const char *at = sizes; *at;) {
        char *end = nullptr;
        const long signals = std::strtol(at, &end, 10);
        if (end == at || signals < 1 || signals > 200) {
            std::fprintf(stderr, "--signals: número de señales no válido: %s\n", sizes);
            return 2;
        }
        if (at != sizes)
            std::printf("\n");
        if (const int rc = crowded_size(slots, static_cast<int>(signals), seed, builds))
            return rc;
        at = *end == ',' ? end + 1 : end;
    }
    return 0;
}

// Reported less true SNR of lone stations over a range of SNRs: the mean
// and spread (standard deviation) of every decode at each point, and over
// all points, per protocol and build.
int snr_error(int argc, char **argv, Build *builds)
{
    const int trials = arg_int(argc, argv, "--trials", 20);
    const uint64_t seed = static_cast<uint64_t>(arg_int(argc, argv, "--seed", 3));
    const int from = arg_int(argc, argv, "--from", -20);
    const int to = arg_int(argc, argv, "--to", 10);
    const int step = std::max(1, arg_int(argc, argv, "--step", 2));
    const std::string only = arg_str(argc, argv, "--only", "");
    std::printf("Reported less true SNR (2500 Hz), %d slots per point, random dt and frequency\n", trials);
    for (bool ft8 : {true, false}) {
        if (left_out(only, ft8))
            continue;
        for (int b = 0; b < 2; ++b) {
            std::printf("\n%s %s\n  SNR dB  decoded  mean dB  spread dB\n", ft8 ? "FT8" : "FT4",
                        builds[b].name);
            double all_sum = 0, all_sum2 = 0;
            int all_n = 0;
            for (int snr = from; snr <= to; snr += step) {
                std::mt19937_64 rng = point_rng(seed, snr, ft8);
                double sum = 0, sum2 = 0;
                int n = 0;
                for (int t = 0; t < trials; ++t) {
                    const ftsim::Slot slot = lone_station(rng, ft8, snr, 0.0f);
                    std::vector<int16_t> audio;
                    if (!render(slot, builds, audio))
                        return 1;
                    for (const auto &d :
                         ftsim::ParseDecodes(ftsim::DecodeAudio(builds[b].codec, ft8, audio))) {
                        if (d.text != slot.transmissions[0].text)
                            continue;
                        const double e = d.snr - snr;
                        sum += e;
                        sum2 += e * e;
                        ++n;
                    }
                }
                all_sum += sum;
                all_sum2 += sum2;
                all_n += n;
                if (n == 0) {
                    std::printf("  %+4d    %4d/%-4d\n", snr, n, trials);
                    continue;
                }
                const double mean = sum / n;
                std::printf("  %+4d    %4d/%-4d %+6.2f   %5.2f\n", snr, n, trials, mean,
                            std::sqrt(std::max(0.0, sum2 / n - mean * mean)));
                std::fflush(stdout);
            }
            if (all_n > 0) {
                const double mean = all_sum / all_n;
                std::printf("  all     %4d      %+6.2f   %5.2f\n", all_n, mean,
                            std::sqrt(std::max(0.0, all_sum2 / all_n - mean * mean)));
            }
        }
    }
    return 0;
}

// One file of the fading set: a lone station sending a message of any form
// over two fading paths (or one, at no delay), its Doppler spread 0.5..2 Hz
// and its delay 0..2 ms, at from..to dB. Each file's draws come from the
// seed and its index alone, so any range of files can be run apart.
ftsim::Slot fading_file(uint64_t seed, int index, bool ft8, float from, float to)
{
    std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(index) * 2 + (ft8 ? 1 : 0));
    ftsim::Slot slot;
    slot.ft8 = ft8;
    slot.seed = rng();
    std::uniform_real_distribution<float> snr(from, to), spread(0.5f, 2.0f), delay(0.0f, 2.0f);
    ftsim::Signal s = random_signal(rng, ft8, snr(rng));
    s.text = ftsim::RandomAnyMessage(rng);
    s.spread = spread(rng);
    // A quarter of the files on one path, the rest on two.
    s.delay_ms = rng() % 4 == 0 ? 0.0f : delay(rng);
    slot.transmissions.push_back(s);
    return slot;
}

// A receiver hears each file of a set afresh. The callsign table keeps
// what a build packed or decoded for 11 decode calls, and a callsign from
// an earlier file whose 12-bit hash matches one sent only as a hash in
// this file would be shown in its place (a collision of the hash, not a
// decode of anything not sent), so files would depend on which ran
// before them. Eleven decode calls on no audio age the table out.
void forget_calls(Build *builds)
{
    std::string out(256, '\0');
    for (int b = 0; b < 2; ++b) {
        const ftsim::Codec &codec = builds[b].codec;
        ft8d_decoder *h = codec.create(1);
        if (!h)
            continue;
        for (int i = 0; i < 11; ++i)
            codec.decode(h, out.data(), static_cast<int32_t>(out.size()));
        codec.destroy(h);
    }
}

// Messages printed from the fading set that were not sent (false decodes),
// and how many of the sent ones each build decoded.
int fading(int argc, char **argv, Build *builds)
{
    const int files = arg_int(argc, argv, "--files", 2000);
    const int first = arg_int(argc, argv, "--first", 0);
    const uint64_t seed = static_cast<uint64_t>(arg_int(argc, argv, "--seed", 21));
    const float from = static_cast<float>(arg_int(argc, argv, "--from", -21));
    const float to = static_cast<float>(arg_int(argc, argv, "--to", -14));
    const std::string only = arg_str(argc, argv, "--only", "");
    std::printf("Fading set: files %d..%d of seed %llu, Doppler spread 0.5..2 Hz, delay 0..2 ms over two "
                "paths, %.0f..%.0f dB, messages of every form\n",
                first, first + files - 1, static_cast<unsigned long long>(seed), from, to);
    for (bool ft8 : {true, false}) {
        if (left_out(only, ft8))
            continue;
        int decoded[2] = {}, wrong[2] = {}, rendered = 0;
        for (int i = first; i < first + files; ++i) {
            const ftsim::Slot slot = fading_file(seed, i, ft8, from, to);
            std::vector<int16_t> audio;
            std::string err;
            if (!ftsim::RenderSlot(slot, builds[0].codec.encode, audio, &err)) {
                std::printf("  %s file %d: %s\n", ft8 ? "FT8" : "FT4", i, err.c_str());
                continue;
            }
            ++rendered;
            forget_calls(builds);
            const ftsim::Signal &s = slot.transmissions[0];
            for (int b = 0; b < 2; ++b) {
                for (const auto &d : ftsim::ParseDecodes(ftsim::DecodeAudio(builds[b].codec, ft8, audio))) {
                    if (ftsim::SameMessage(s.text, d.text)) {
                        ++decoded[b];
                        continue;
                    }
                    ++wrong[b];
                    // Enough to render the file again as a test's fixture.
                    std::printf(
                        "  FALSE %s %s file %d (slot seed %lluull, %.9g dB, dt %.9g s, %.9g Hz, spread "
                        "%.9g Hz, delay %.9g ms, sent \"%s\"): \"%s\"\n",
                        ft8 ? "FT8" : "FT4", builds[b].name, i, static_cast<unsigned long long>(slot.seed),
                        s.snr_db, s.dt, s.freq, s.spread, s.delay_ms, s.text.c_str(), d.text.c_str());
                }
            }
            std::fflush(stdout);
        }
        std::printf(
            "  %s  files %d  decoded Brisa64 %d  Brisa64x %d  false decodes Brisa64 %d  Brisa64x %d\n",
            ft8 ? "FT8" : "FT4", rendered, decoded[0], decoded[1], wrong[0], wrong[1]);
    }
    return 0;
}

// Lines decoded from slots of white noise alone: every one is false.
int noise_only(int argc, char **argv, Build *builds)
{
    const int slots = arg_int(argc, argv, "--slots", 100);
    std::mt19937_64 rng(static_cast<uint64_t>(arg_int(argc, argv, "--seed", 5)));
    const std::string only = arg_str(argc, argv, "--only", "");
    std::printf("False decodes over %d noise-only slots of each protocol\n", slots);
    for (bool ft8 : {true, false}) {
        // Both protocols' slots are drawn whatever is run, so each slot is
        // the same with or without --only.
        const bool skip = left_out(only, ft8);
        int lines[2] = {};
        for (int n = 0; n < slots; ++n) {
            ftsim::Slot slot;
            slot.ft8 = ft8;
            slot.seed = rng();
            if (skip)
                continue;
            std::vector<int16_t> audio;
            if (!render(slot, builds, audio))
                return 1;
            for (int b = 0; b < 2; ++b) {
                int got = 0;
                const std::string text = ftsim::DecodeAudio(builds[b].codec, ft8, audio, &got);
                lines[b] += got;
                if (got > 0)
                    std::printf("  %s %s slot %d: %s", ft8 ? "FT8" : "FT4", builds[b].name, n, text.c_str());
            }
        }
        if (!skip)
            std::printf("  %s  Brisa64 %d  Brisa64x %d\n", ft8 ? "FT8" : "FT4", lines[0], lines[1]);
    }
    return 0;
}

int timing(int argc, char **argv, Build *builds)
{
    const int repeat = arg_int(argc, argv, "--repeat", 10);
    const std::string only = arg_str(argc, argv, "--only", "");
    std::mt19937_64 rng(11);
    std::printf("Decode time of one slot with 40 signals (feeding the audio and ft8d_decode), one core\n");
    std::fflush(stdout);
    for (bool ft8 : {true, false}) {
        // Both slots are drawn whatever is timed, so each is the same slot
        // with or without --only.
        const ftsim::Slot slot = crowded_slot(rng, ft8, 40);
        if (left_out(only, ft8))
            continue;
        std::vector<int16_t> audio;
        if (!render(slot, builds, audio))
            return 1;
        for (int b = 0; b < 2; ++b) {
            double best = 1e9, sum = 0;
            int lines = 0;
            for (int r = 0; r < repeat; ++r) {
                const auto t0 = std::chrono::steady_clock::now();
                ftsim::DecodeAudio(builds[b].codec, ft8, audio, &lines);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                best = std::min(best, ms);
                sum += ms;
            }
            std::printf("  %s %-8s  best %7.1f ms  mean %7.1f ms  (%d lines)\n", ft8 ? "FT8" : "FT4",
                        builds[b].name, best, sum / repeat, lines);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Build builds[2] = {{"Brisa64", {}}, {"Brisa64x", {}}};
    if (!load(builds[0], "libBrisa64.so") || !load(builds[1], "libBrisa64x.so"))
        return 1;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sensitivity")
        return sensitivity(argc, argv, builds);
    if (mode == "crowded")
        return crowded(argc, argv, builds);
    if (mode == "noise")
        return noise_only(argc, argv, builds);
    if (mode == "time")
        return timing(argc, argv, builds);
    if (mode == "snr")
        return snr_error(argc, argv, builds);
    if (mode == "fading")
        return fading(argc, argv, builds);
    std::fprintf(
        stderr,
        "uso: brisa64_decode_bench sensitivity|crowded|noise|fading|time|snr [--trials N] [--from DB] [--to "
        "DB] [--only ft8|ft4] [--spread HZ] [--delay MS] [--slots N] [--signals N] [--files N] [--first I] "
        "[--repeat N] [--step DB] [--seed S]\n");
    return 2;
}
