// Run-time binding of the codec's exports and the decode-line parser.
#include "brisa64_client.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace brisa64
{

namespace
{

// Loads a codec library, passes audio through its functions and parses the text that comes back.
// Codec::Load has to succeed first, since DecodeAudio returns an empty string while Loaded() is
// false. DecodeAudio creates, feeds, reads and destroys one decoder per call, so no handle
// outlives it. Its text has the form ParseDecodes takes.
template <typename F> bool Bind(void *handle, const char *name, F &fn)
{
    fn = reinterpret_cast<F>(dlsym(handle, name));
    return fn != nullptr;
}

bool Fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

// A whole field as a number; "12abc" or "" is not one.
bool ParseFloat(const std::string &field, float &value)
{
    if (field.empty())
        return false;
    char *end = nullptr;
    // strtof sets errno only on a range error, so an old value must be cleared first.
    errno = 0;
    value = std::strtof(field.c_str(), &end);
    // Trailing blanks are accepted: "12 " parses as 12.
    while (end && *end == ' ')
        ++end;
    return errno == 0 && end && *end == '\0' && end != field.c_str();
}

} // namespace

Codec::~Codec()
{
    if (handle)
        dlclose(handle);
}

bool Codec::Load(const std::string &path, std::string *error)
{
    // The old library is closed first, so a failed reload leaves the codec unloaded.
    if (handle) {
        dlclose(handle);
        handle = nullptr;
    }
    // RTLD_LOCAL keeps the identical export names of two builds from clashing.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *why = dlerror();
        return Fail(error, "no se puede cargar " + path + ": " + (why ? why : "?"));
    }
    const bool ok = Bind(h, "ft8d_sample_rate", sample_rate) && Bind(h, "ft8d_create", create) &&
                    Bind(h, "ft8d_destroy", destroy) && Bind(h, "ft8d_reset", reset) &&
                    Bind(h, "ft8d_process", process) && Bind(h, "ft8d_decode", decode) &&
                    Bind(h, "ft8d_encode", encode) && Bind(h, "ft8d_encode_free", encode_free) &&
                    Bind(h, "ft8d_version", version);
    if (!ok) {
        dlclose(h);
        return Fail(error, path + ": faltan funciones del códec");
    }
    // Optional exports: the results are ignored, and a missing one leaves its pointer null for
    // callers to test.
    Bind(h, "ft8d_encode_nonstd", encode_nonstd);
    Bind(h, "ft8d_set_sic", set_sic);
    // Set last, so Loaded() implies that all required exports are bound.
    handle = h;
    return true;
}

std::vector<DecodedLine> ParseDecodes(const std::string &text)
{
    std::vector<DecodedLine> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string snr, dt, freq;
        DecodedLine d;
        if (!std::getline(fields, snr, '\t') || !std::getline(fields, dt, '\t') ||
            !std::getline(fields, freq, '\t'))
            continue;
        // Reads to the end of the line, so a TAB inside the message stays in the text.
        std::getline(fields, d.text);
        if (!ParseFloat(snr, d.snr) || !ParseFloat(dt, d.dt) || !ParseFloat(freq, d.freq) || d.text.empty())
            continue;
        result.push_back(std::move(d));
    }
    return result;
}

std::string DecodeAudio(const Codec &codec, bool ft8, const std::vector<int16_t> &audio, int *lines)
{
    if (lines)
        *lines = 0;
    if (!codec.Loaded())
        return {};
    ft8d_decoder *h = codec.create(ft8 ? 1 : 0);
    if (!h)
        return {};
    // 3000 samples go in as 1200, 1200 and 600.
    for (size_t pos = 0; pos < audio.size(); pos += 1200) {
        const size_t count = std::min<size_t>(1200, audio.size() - pos);
        codec.process(h, audio.data() + pos, static_cast<int32_t>(count));
    }
    std::string out(32768, '\0');
    const int n = codec.decode(h, out.data(), static_cast<int32_t>(out.size()));
    codec.destroy(h);
    if (lines)
        *lines = n;
    // Trims the buffer to the decoder's terminating NUL.
    out.resize(std::strlen(out.c_str()));
    return out;
}

} // namespace brisa64
