// FT8/FT4 test signals and recordings for tests, benchmarks and orvtool:
// 16-bit mono WAV files, slots of encoded messages in white Gaussian noise,
// and run-time loading of the codec libraries (both builds export the same
// names, so a program that uses both loads them side by side).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "brisa64_client.h"

namespace ftsim
{

constexpr int kSampleRate = 12000;

// 16-bit PCM mono WAV. Reading refuses other formats with a message.
bool ReadWav(const std::string &path, std::vector<int16_t> &samples, int &sample_rate, std::string *error);
bool WriteWav(const std::string &path, const std::vector<int16_t> &samples, int sample_rate,
              std::string *error);

// The codec loader and the decode-line parser are the codec client's.
using brisa64::Codec;
using brisa64::DecodeAudio;
using brisa64::DecodedLine;
using brisa64::ParseDecodes;

// Folder of the running executable (where the program keeps its libraries).
std::string ExecutableFolder();

// One transmission in a simulated slot.
struct Signal {
    std::string text;  // message, packed as ft8d_encode does
    float snr_db = 0;  // signal-to-noise ratio in 2500 Hz
    float dt = 0;      // start of the first symbol, seconds from the first sample
    float freq = 1000; // audio frequency of tone 0, Hz (rounded to whole Hz)
    float spread = 0;  // Doppler spread, Hz (Rayleigh fading of that width); 0 = steady
    // Delay spread, ms: with a Doppler spread, the signal arrives over two
    // paths of equal mean power, the second this much later, each fading
    // on its own (as sky waves of one and two hops do); 0 = one path.
    float delay_ms = 0;
};

struct Slot {
    bool ft8 = true;
    std::vector<Signal> transmissions;
    uint64_t seed = 1;
    bool noise = true;      // add white Gaussian noise
    float noise_rms = 1000; // of 32768 before any scaling down
    float seconds = 0;      // slot length; 0 = 15 s FT8, 7.5 s FT4
};

// Renders the slot: each signal from encode, scaled to its SNR against the
// noise, delayed or cut at the slot's start, summed, plus noise; scaled down
// as a whole if the sum would clip. False with a message when a text cannot
// be encoded.
bool RenderSlot(const Slot &slot, ft8d_encode_fn encode, std::vector<int16_t> &audio, std::string *error);

// A random standard message (two callsigns of the pattern LLDLL(L) and a
// grid, report or acknowledgement) for sensitivity runs.
std::string RandomMessage(std::mt19937_64 &rng);

// A random message of any form the encoder packs: standard ones with
// callsigns of every shape, /R and /P, CQ with and without a target, reports
// with R, RRR, RR73 and 73; a nonstandard callsign with a hashed one or
// after CQ; free text.
std::string RandomAnyMessage(std::mt19937_64 &rng);

// Whether a decoded text is the message sent as text: word by word the
// same, a hashed callsign printed in brackets ("<K1ABC>") or unresolved
// ("<...>", "<#3036A0>") standing for the callsign sent.
bool SameMessage(const std::string &sent, const std::string &decoded);

} // namespace ftsim
