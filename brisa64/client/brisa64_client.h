// A small C++ client of the FT8/FT4 codec libraries for the programs that
// load them at run time: binds the exports of one build by name (both builds
// export the same names, so both can be loaded side by side) and turns the
// decoder's text lines into typed records. No Qt, no exceptions.
#pragma once

#include <string>
#include <vector>

#include "brisa64.h"

namespace brisa64
{

// The exports of one codec library, bound by name.
struct Codec {
    void *handle = nullptr;
    ft8d_sample_rate_fn sample_rate = nullptr;
    ft8d_create_fn create = nullptr;
    ft8d_destroy_fn destroy = nullptr;
    ft8d_reset_fn reset = nullptr;
    ft8d_process_fn process = nullptr;
    ft8d_decode_fn decode = nullptr;
    ft8d_encode_fn encode = nullptr;
    ft8d_encode_fn encode_free = nullptr;
    ft8d_encode_nonstd_fn encode_nonstd = nullptr; // the full build only
    ft8d_set_sic_fn set_sic = nullptr;             // the full build only
    ft8d_version_fn version = nullptr;

    Codec() = default;
    Codec(const Codec &) = delete;
    Codec &operator=(const Codec &) = delete;
    ~Codec();
    // Loads the library at path and binds its exports; false with a Spanish
    // message when the file or one of the nine common exports is missing.
    bool Load(const std::string &path, std::string *error);
    bool Loaded() const { return handle != nullptr; }
};

// One decoded message as the decoder writes it: SNR in dB, time offset in
// seconds from the first sample fed, audio frequency of the lowest tone in
// Hz, and the message text.
struct DecodedLine {
    float snr = 0, dt = 0, freq = 0;
    std::string text;
};

// Splits the decoder's output into records. A line that does not hold three
// numbers and a text, TAB-separated, is skipped rather than guessed at.
std::vector<DecodedLine> ParseDecodes(const std::string &text);

// Feeds a whole slot of audio into a fresh handle of the codec and returns
// the decoder's text ("" when nothing decodes); *lines receives the line
// count when given.
std::string DecodeAudio(const Codec &codec, bool ft8, const std::vector<int16_t> &audio,
                        int *lines = nullptr);

} // namespace brisa64
