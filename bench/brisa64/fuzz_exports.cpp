// Fuzz target for every export of one codec build: random audio (alone or
// over a real transmission) in random pieces, random output sizes, random
// texts and sizes for the encoders. Every buffer is allocated at exactly the
// size the call is told, so AddressSanitizer sees any write past it.
//
// With clang and -DORV_LIBFUZZER=ON this is a libFuzzer target:
//   build-fuzz/bin/fuzz_brisa64_exports -max_total_time=60
// Otherwise (any compiler, best with -DORV_SANITIZE=ON) main() below feeds it
// random inputs for the given number of seconds:
//   build-asan/bin/fuzz_brisa64_exports 60 [SEED]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "brisa64.h"
#include "build_config.h"

namespace
{

// Reads the fuzz input front to back; past its end everything reads 0.
class Input
{
  public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        return v;
    }
    int32_t range(int32_t lo, int32_t hi)
    {
        return lo + static_cast<int32_t>(u32() % static_cast<uint32_t>(hi - lo + 1));
    }
    std::string text(size_t max)
    {
        const size_t n = byte() % (max + 1);
        std::string s;
        for (size_t i = 0; i < n; ++i) {
            // Mostly characters of the message alphabets, some of anything.
            const uint8_t b = byte();
            static const char alphabet[] = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-./?<>#";
            s.push_back(b < 200 ? alphabet[b % (sizeof alphabet - 1)] : static_cast<char>(b));
        }
        return s;
    }
    const uint8_t *rest(size_t *n)
    {
        *n = size_ - pos_;
        return data_ + pos_;
    }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

void fuzz_decode(Input &in)
{
    const int32_t protocol = in.range(-2, 2);
    ft8d_decoder *h = ft8d_create(protocol);
    if (!h)
        return;
    const bool ft8 = protocol != 0;
    const int slot_samples = ft8 ? 180000 : 90000;

    std::vector<int16_t> audio;
    const uint8_t mode = in.byte() % 4;
    if (mode == 0) {
        // A real transmission under the fuzz bytes, so that candidates
        // decode and the subtraction and second pass run.
        const std::string msg = in.text(20);
        const int32_t freq = in.range(0, 3200);
        std::vector<int16_t> tx(ft8 ? 151680 : 60480);
        const int32_t n =
            ft8d_encode(msg.c_str(), protocol, tx.data(), static_cast<int32_t>(tx.size()), freq);
        audio.assign(static_cast<size_t>(in.range(1000, slot_samples + 5000)), 0);
        const int32_t start = in.range(-30000, 40000);
        const int shift = in.byte() % 4;
        for (int32_t i = 0; i < n; ++i) {
            const int64_t at = static_cast<int64_t>(start) + i;
            if (at >= 0 && at < static_cast<int64_t>(audio.size()))
                audio[static_cast<size_t>(at)] = static_cast<int16_t>(tx[static_cast<size_t>(i)] >> shift);
        }
        size_t nrest = 0;
        const uint8_t *rest = in.rest(&nrest);
        for (size_t i = 0; nrest > 0 && i < audio.size(); ++i)
            audio[i] = static_cast<int16_t>(audio[i] + static_cast<int8_t>(rest[i % nrest]) * 64);
    } else {
        // The input itself as audio, possibly repeated to a whole slot.
        size_t nrest = 0;
        const uint8_t *rest = in.rest(&nrest);
        const size_t samples = mode == 1 ? static_cast<size_t>(slot_samples) : nrest / 2;
        audio.resize(samples);
        for (size_t i = 0; nrest >= 2 && i < samples; ++i) {
            const size_t j = (2 * i) % (nrest - 1);
            audio[i] = static_cast<int16_t>(rest[j] | (rest[j + 1] << 8));
        }
    }

    // Random piece sizes, including refused ones.
    size_t at = 0;
    uint32_t step_seed = static_cast<uint32_t>(audio.size()) * 2654435761u;
    while (at < audio.size()) {
        step_seed = step_seed * 1103515245u + 12345u;
        const size_t piece = 1 + (step_seed >> 8) % 5000;
        const size_t n = std::min(piece, audio.size() - at);
        ft8d_process(h, audio.data() + at, static_cast<int32_t>(n));
        at += n;
    }
    ft8d_process(h, audio.data(), 0);
    ft8d_process(h, nullptr, 10);
    ft8d_process(h, audio.data(), -7);

#if !BRISA64_DEEP
    ft8d_set_sic(static_cast<int32_t>(in.u32()));
#endif
    for (int call = 0; call < 2; ++call) {
        const int32_t outsize = in.range(-3, 400);
        std::vector<char> out(outsize > 0 ? static_cast<size_t>(outsize) : 1);
        const int32_t lines = ft8d_decode(h, outsize > 0 ? out.data() : nullptr, outsize);
        if (outsize > 0 && (std::strlen(out.data()) >= static_cast<size_t>(outsize) || lines < 0))
            std::abort();
    }
    ft8d_reset(h);
    ft8d_process(h, audio.data(), static_cast<int32_t>(std::min<size_t>(audio.size(), 5000)));
    char small[64];
    ft8d_decode(h, small, sizeof small);
    ft8d_destroy(h);
}

void fuzz_encode(Input &in)
{
    const int32_t protocol = in.range(-1, 1);
    const int32_t needed = protocol ? 151680 : 60480;
    // Mostly the exact length, sometimes less, sometimes nonsense.
    int32_t maxsamples = needed;
    switch (in.byte() % 4) {
    case 0:
        maxsamples = in.range(-5, needed - 1);
        break;
    case 1:
        maxsamples = needed + in.range(0, 10);
        break;
    default:
        break;
    }
    const int32_t freq = in.range(-20000, 20000);
    std::vector<int16_t> buf(maxsamples > 0 ? static_cast<size_t>(maxsamples) : 1);
    int16_t *out = maxsamples > 0 ? buf.data() : nullptr;
    const std::string a = in.text(40), b = in.text(16), c = in.text(8);
    int32_t r = ft8d_encode(a.c_str(), protocol, out, maxsamples, freq);
    if (r != -1 && r != needed)
        std::abort();
    r = ft8d_encode_free(b.c_str(), protocol, out, maxsamples, freq);
    if (r != -1 && r != needed)
        std::abort();
#if !BRISA64_DEEP
    r = ft8d_encode_nonstd(a.c_str(), b.c_str(), c.c_str(), protocol, out, maxsamples, freq);
    if (r != -1 && r != needed)
        std::abort();
    ft8d_encode_nonstd(nullptr, b.c_str(), c.c_str(), protocol, out, maxsamples, freq);
#endif
    ft8d_encode(nullptr, protocol, out, maxsamples, freq);
    ft8d_encode_free(a.c_str(), protocol, nullptr, maxsamples, freq);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    if (ft8d_sample_rate() != 12000 || std::strcmp(ft8d_version(), BRISA64_VERSION) != 0)
        std::abort();
    ft8d_destroy(nullptr);
    ft8d_reset(nullptr);
    if (ft8d_decode(nullptr, nullptr, 0) != 0)
        std::abort();
    if (in.byte() % 3 == 0)
        fuzz_encode(in);
    else
        fuzz_decode(in);
    return 0;
}

#ifndef ORV_LIBFUZZER
// Plain random-input driver: runs for the given seconds and prints what it did.
int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
    const auto start = std::chrono::steady_clock::now();
    long runs = 0;
    std::vector<uint8_t> data;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        data.resize(rng() % 6000);
        for (auto &b : data)
            b = static_cast<uint8_t>(rng());
        LLVMFuzzerTestOneInput(data.data(), data.size());
        ++runs;
    }
    std::printf("%ld inputs in %.0f s, no fault\n", runs, seconds);
    return 0;
}
#endif
