// WAV files, simulated slots and the codec loader.
#include "ftsim.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ftsim
{

namespace
{

void put_u32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_u16(std::string &s, uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

uint32_t get_u32(const unsigned char *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t get_u16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

// In-place radix-2 FFT (size a power of two); inverse without the 1/n.
void fft(std::vector<std::complex<double>> &a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    const double pi = std::acos(-1.0);
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = 2 * pi / static_cast<double>(len) * (inverse ? 1 : -1);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

constexpr int kFadingTones = 32;

// The complex gain of one fading path at each of n samples, kFadingTones
// times its mean power: a sum of randomly shifted complex tones whose
// Doppler spectrum is Gaussian, spread Hz wide (two standard deviations).
std::vector<std::complex<double>> path_gain(size_t n, float spread, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> doppler(0.0, spread / 2.0);
    std::uniform_real_distribution<double> phase(0.0, 2 * std::acos(-1.0));
    double f[kFadingTones], p[kFadingTones];
    for (int k = 0; k < kFadingTones; ++k) {
        f[k] = 2 * std::acos(-1.0) * doppler(rng) / kSampleRate;
        p[k] = phase(rng);
    }
    std::vector<std::complex<double>> g(n);
    for (size_t i = 0; i < n; ++i) {
        std::complex<double> sum = 0.0;
        for (int k = 0; k < kFadingTones; ++k)
            sum += std::polar(1.0, f[k] * static_cast<double>(i) + p[k]);
        g[i] = sum;
    }
    return g;
}

// Passes a real transmission through a fading channel: with no delay, one
// Rayleigh path; with a delay, two paths of equal mean power fading on
// their own, the second delay_ms later (the transmission grows by that
// much). Each path is the analytic signal, delayed, times its gain.
void apply_fading(std::vector<double> &x, float spread, float delay_ms, uint64_t seed)
{
    const double delay = std::max(0.0, static_cast<double>(delay_ms) * 1e-3 * kSampleRate);
    const bool two_paths = delay > 0.0;
    if (two_paths)
        x.resize(x.size() + static_cast<size_t>(std::ceil(delay)), 0.0);
    size_t n = 1;
    while (n < x.size())
        n <<= 1;
    std::vector<std::complex<double>> spectrum(n);
    for (size_t i = 0; i < x.size(); ++i)
        spectrum[i] = x[i];
    fft(spectrum, false);
    for (size_t k = 1; k < n / 2; ++k)
        spectrum[k] *= 2.0;
    for (size_t k = n / 2 + 1; k < n; ++k)
        spectrum[k] = 0.0;
    std::vector<std::complex<double>> z = spectrum;
    fft(z, true);
    const auto g = path_gain(x.size(), spread, seed);
    const double unit = std::sqrt(static_cast<double>(kFadingTones));
    if (!two_paths) {
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (g[i] * z[i] / static_cast<double>(n)).real() / unit;
        return;
    }
    // The later path: the spectrum turned by the delay's phase (a delay of
    // any fraction of a sample), on a gain of its own.
    const double pi = std::acos(-1.0);
    for (size_t k = 0; k <= n / 2; ++k)
        spectrum[k] *= std::polar(1.0, -2 * pi * static_cast<double>(k) * delay / static_cast<double>(n));
    fft(spectrum, true);
    const auto g2 = path_gain(x.size(), spread, seed ^ 0xD1B54A32D192ED03ull);
    const double half = std::sqrt(0.5) / unit;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = ((g[i] * z[i] + g2[i] * spectrum[i]) / static_cast<double>(n)).real() * half;
}

} // namespace

bool ReadWav(const std::string &path, std::vector<int16_t> &samples, int &sample_rate, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, "no se puede abrir " + path);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    if (data.size() < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return fail(error, path + ": no es un fichero WAV");
    size_t pos = 12;
    bool have_fmt = false;
    while (pos + 8 <= data.size()) {
        const uint32_t size = get_u32(p + pos + 4);
        const size_t body = pos + 8;
        if (size > data.size() - body)
            return fail(error, path + ": fichero WAV truncado");
        if (std::memcmp(p + pos, "fmt ", 4) == 0) {
            if (size < 16)
                return fail(error, path + ": cabecera WAV no válida");
            const uint16_t format = get_u16(p + body);
            const uint16_t channels = get_u16(p + body + 2);
            sample_rate = static_cast<int>(get_u32(p + body + 4));
            const uint16_t bits = get_u16(p + body + 14);
            if (format != 1 || channels != 1 || bits != 16)
                return fail(error, path + ": se necesita PCM de 16 bits mono");
            have_fmt = true;
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            if (!have_fmt)
                return fail(error, path + ": falta la cabecera de formato");
            samples.resize(size / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>(get_u16(p + body + 2 * i));
            return true;
        }
        pos = body + size + (size & 1);
    }
    return fail(error, path + ": no hay datos de audio");
}

bool WriteWav(const std::string &path, const std::vector<int16_t> &samples, int sample_rate,
              std::string *error)
{
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::string s = "RIFF";
    put_u32(s, 36 + bytes);
    s += "WAVEfmt ";
    put_u32(s, 16);
    put_u16(s, 1);
    put_u16(s, 1);
    put_u32(s, static_cast<uint32_t>(sample_rate));
    put_u32(s, static_cast<uint32_t>(sample_rate) * 2);
    put_u16(s, 2);
    put_u16(s, 16);
    s += "data";
    put_u32(s, bytes);
    for (int16_t v : samples)
        put_u16(s, static_cast<uint16_t>(v));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(s.data(), static_cast<std::streamsize>(s.size())))
        return fail(error, "no se puede escribir " + path);
    return true;
}

std::string ExecutableFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool RenderSlot(const Slot &slot, ft8d_encode_fn encode, std::vector<int16_t> &audio, std::string *error)
{
    const float seconds = slot.seconds > 0 ? slot.seconds : (slot.ft8 ? 15.0f : 7.5f);
    const size_t n = static_cast<size_t>(seconds * kSampleRate);
    std::vector<double> mix(n, 0.0);
    const int tx_len = slot.ft8 ? 151680 : 60480;
    std::vector<int16_t> tx(static_cast<size_t>(tx_len));
    // Power of the noise inside 2500 Hz of the 6000 Hz it spreads over.
    const double noise_power_2500 = static_cast<double>(slot.noise_rms) * slot.noise_rms * 2500.0 / 6000.0;
    for (const Signal &sig : slot.transmissions) {
        const int got = encode(sig.text.c_str(), slot.ft8 ? 1 : 0, tx.data(), tx_len,
                               static_cast<int32_t>(std::lround(sig.freq)));
        if (got != tx_len)
            return fail(error, "no se puede codificar \"" + sig.text + "\"");
        // The encoder's constant envelope peaks at 0.9 of full scale.
        const double amplitude = std::sqrt(2.0 * noise_power_2500 * std::pow(10.0, sig.snr_db / 10.0));
        const double gain = amplitude / (0.9 * 32767.0);
        std::vector<double> wave(tx.begin(), tx.end());
        if (sig.spread > 0)
            apply_fading(wave, sig.spread, sig.delay_ms,
                         slot.seed ^ (0x9E3779B97F4A7C15ull * (&sig - slot.transmissions.data() + 1)));
        const long start = std::lround(static_cast<double>(sig.dt) * kSampleRate);
        for (long i = 0; i < static_cast<long>(wave.size()); ++i) {
            const long at = start + i;
            if (at >= 0 && at < static_cast<long>(n))
                mix[static_cast<size_t>(at)] += gain * wave[static_cast<size_t>(i)];
        }
    }
    if (slot.noise) {
        std::mt19937_64 rng(slot.seed);
        std::normal_distribution<double> gauss(0.0, slot.noise_rms);
        for (double &v : mix)
            v += gauss(rng);
    }
    double peak = 0.0;
    for (double v : mix)
        peak = std::max(peak, std::fabs(v));
    const double scale = peak > 32000.0 ? 32000.0 / peak : 1.0;
    audio.resize(n);
    for (size_t i = 0; i < n; ++i)
        audio[i] = static_cast<int16_t>(std::lround(mix[i] * scale));
    return true;
}

std::string RandomMessage(std::mt19937_64 &rng)
{
    auto letter = [&] { return static_cast<char>('A' + rng() % 26); };
    auto digit = [&] { return static_cast<char>('0' + rng() % 10); };
    auto call = [&] {
        // No leading Q: "Q" and a letter is how the "3X" prefix travels.
        std::string c{static_cast<char>('A' + rng() % 16), letter(), digit(), letter(), letter()};
        if (rng() % 2)
            c.push_back(letter());
        return c;
    };
    std::string tail;
    switch (rng() % 4) {
    case 0:
        tail = {static_cast<char>('A' + rng() % 18), static_cast<char>('A' + rng() % 18), digit(), digit()};
        break;
    case 1: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%+03d", static_cast<int>(rng() % 50) - 30);
        tail = buf;
        break;
    }
    case 2:
        tail = "RR73";
        break;
    default:
        tail = "73";
    }
    return call() + " " + call() + " " + tail;
}

namespace
{

// A standard callsign of one of the shapes on the air: K1AB, K1ABC, KA1BC,
// KA1BCD, 3D2AB, 9A1ABC, 603HHD.
std::string random_call(std::mt19937_64 &rng)
{
    auto letter = [&] { return static_cast<char>('A' + rng() % 26); };
    auto digit = [&] { return static_cast<char>('0' + rng() % 10); };
    // No leading Q: "Q" and a letter is how the "3X" prefix travels.
    auto first = [&] { return static_cast<char>('A' + rng() % 16); };
    std::string c;
    switch (rng() % 5) {
    case 0:
        c = {first(), digit()};
        break;
    case 1:
        c = {first(), letter(), digit()};
        break;
    case 2:
        c = {digit(), letter(), digit()};
        break;
    case 3:
        c = {first(), digit(), digit()};
        break;
    default:
        c = {digit(), digit(), digit()};
        c[0] = static_cast<char>('1' + rng() % 9);
    }
    const int tail = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < tail && c.size() < 6; ++i)
        c.push_back(letter());
    return c;
}

std::string random_grid(std::mt19937_64 &rng)
{
    return {static_cast<char>('A' + rng() % 18), static_cast<char>('A' + rng() % 18),
            static_cast<char>('0' + rng() % 10), static_cast<char>('0' + rng() % 10)};
}

std::string random_report(std::mt19937_64 &rng, bool with_r)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s%+03d", with_r ? "R" : "", static_cast<int>(rng() % 51) - 30);
    return buf;
}

} // namespace

std::string RandomAnyMessage(std::mt19937_64 &rng)
{
    switch (rng() % 8) {
    case 0:
    case 1: {
        // Standard, a suffix on one or both callsigns (never /P with /R).
        std::string a = random_call(rng), b = random_call(rng);
        const char *suffix = rng() % 2 ? "/R" : "/P";
        switch (rng() % 4) {
        case 0:
            a += suffix;
            break;
        case 1:
            b += suffix;
            break;
        case 2:
            a += suffix;
            b += suffix;
            break;
        default:
            break;
        }
        std::string tail;
        switch (rng() % 6) {
        case 0:
            tail = random_grid(rng);
            break;
        case 1:
            tail = random_report(rng, false);
            break;
        case 2:
            tail = random_report(rng, true);
            break;
        case 3:
            tail = "RRR";
            break;
        case 4:
            tail = "RR73";
            break;
        default:
            tail = "73";
        }
        return a + " " + b + " " + tail;
    }
    case 2: {
        // CQ, plain or with a target.
        static const char *const kTargets[] = {"", "DX ", "NA ", "EU ", "TEST ", "POTA ", "123 "};
        std::string c = random_call(rng);
        if (rng() % 4 == 0)
            c += "/P";
        return std::string("CQ ") + kTargets[rng() % 7] + c + " " + random_grid(rng);
    }
    case 3:
        return RandomMessage(rng);
    case 4: {
        // A nonstandard callsign with a standard one, hashed either way.
        static const char *const kPrefixes[] = {"PJ4/", "EA8/", "VP2E/", "KH6/", "F/"};
        const std::string full = std::string(kPrefixes[rng() % 5]) + random_call(rng);
        const std::string other = random_call(rng);
        static const char *const kTails[] = {"", " RRR", " RR73", " 73"};
        const char *tail = kTails[rng() % 4];
        // The standard one goes as the hash; the receiver prints it in
        // brackets.
        if (rng() % 2)
            return other + " " + full + tail;
        return full + " <" + other + ">" + tail;
    }
    case 5: {
        static const char *const kPrefixes[] = {"PJ4/", "EA8/", "VP2E/", "KH6/", "F/"};
        return "CQ " + std::string(kPrefixes[rng() % 5]) + random_call(rng);
    }
    case 6: {
        // Free text: one word or four and more of the free-text alphabet,
        // at most 13 characters. Two or three words can read as callsigns
        // and a third field ("9/Y8 CCIO7 NT" goes out as two hashed
        // callsigns and a report), which the receiver prints otherwise.
        static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-./?";
        auto word = [&](size_t letters) {
            std::string w;
            for (size_t i = 0; i < letters; ++i)
                w.push_back(kChars[rng() % (sizeof kChars - 1)]);
            return w;
        };
        if (rng() % 2)
            return word(1 + rng() % 13);
        const size_t words = 4 + rng() % 2;
        std::string t = word(1 + rng() % 2);
        for (size_t i = 1; i < words; ++i)
            t += " " + word(1);
        return t;
    }
    default: {
        // A standard pair with R and a report or RR73, as a QSO ends.
        const std::string a = random_call(rng), b = random_call(rng);
        return a + " " + b + (rng() % 2 ? " " + random_report(rng, true) : std::string(" RR73"));
    }
    }
}

bool SameMessage(const std::string &sent, const std::string &decoded)
{
    auto words = [](const std::string &text) {
        std::vector<std::string> w;
        std::istringstream in(text);
        for (std::string word; in >> word;)
            w.push_back(word);
        return w;
    };
    auto bare = [](const std::string &word) {
        return word.size() > 2 && word.front() == '<' && word.back() == '>' ? word.substr(1, word.size() - 2)
                                                                            : word;
    };
    // A hash not in the receiver's table: "<...>", or its value "<#3036A0>".
    auto unresolved = [](const std::string &word) {
        return word == "<...>" || (word.size() > 3 && word.compare(0, 2, "<#") == 0 && word.back() == '>');
    };
    const auto a = words(sent), b = words(decoded);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!unresolved(b[i]) && bare(a[i]) != bare(b[i]))
            return false;
    return true;
}

} // namespace ftsim
