// Candidate refinement and symbol-exact demodulation on the slot's audio.
//
// The monitor keeps the audio it was fed. On the first refinement of a
// decode call the whole slot is transformed once; each candidate is then
// mixed down around its frequency and decimated to a few dozen samples per
// symbol, its start and frequency are refined by maximising the correlation
// with the Costas blocks, and every symbol's tones are measured over a
// window of exactly that symbol.
#pragma once

#include <complex>
#include <cstdint>

struct baseband_state;

// The audio store and transforms for a protocol (1 FT8, 0 FT4) with the
// standard block size, empty; null when memory runs out. A store given
// back by baseband_free may be handed out again (one handle at a time).
baseband_state *baseband_create(int protocol);
void baseband_free(baseband_state *bb);
// Forgets the fed audio.
void baseband_reset(baseband_state *bb);
// Stores block number `index` (block_size samples).
void baseband_store(baseband_state *bb, int index, const float *block);
// Blocks of audio held.
int baseband_blocks(const baseband_state *bb);
// Low-rate samples per symbol of the demodulation (its time resolution).
int baseband_samples_per_symbol(const baseband_state *bb);

// Interference cancellation works on a copy of the held audio, so that the
// handle's own audio never changes: baseband_begin_cleaning copies the held
// audio (baseband_blocks() blocks of the standard block size) into a working
// buffer and returns it, for decoded signals to be subtracted from. After
// each change of that buffer, baseband_use_cleaned makes refinement and
// demodulation read it (transformed again, positions tried or decoded
// before forgotten); baseband_use_fed returns them to the held audio.
float *baseband_begin_cleaning(baseband_state *bb);
void baseband_use_cleaned(baseband_state *bb);
void baseband_use_fed(baseband_state *bb);

// Refined position of one signal.
struct refined_position {
    float time = 0;  // start of the first channel symbol, s from the first sample
    float freq = 0;  // audio frequency of tone 0, Hz
    float sync = 0;  // Costas power over the mean power of the other tones
    int present = 0; // channel symbols whose window lies inside the audio
};

// Refines a coarse position (time and frequency as above); false when no
// audio is held.
bool baseband_refine(baseband_state *bb, float time, float freq, refined_position *pos);

// Refines a refined position further, in finer steps, on the energy of the
// whole transmission (the Costas tone of each Costas symbol and the
// strongest tone of every other symbol): it follows the signal over all its
// symbols rather than the Costas blocks alone.
void baseband_polish(baseband_state *bb, refined_position *pos);

// Complex tone amplitudes of every channel symbol at a refined position:
// tones values per symbol, symbol after symbol; present[s] is false for a
// symbol outside the audio (its values are zero).
void baseband_symbols(baseband_state *bb, const refined_position &pos, std::complex<float> *values,
                      bool *present);

// The same for one tone per symbol (tone[s] of symbol s), e.g. to follow
// chosen tones while the position moves: values[s] (zero outside the audio).
void baseband_symbol_tones(baseband_state *bb, const refined_position &pos, const uint8_t *tone,
                           std::complex<float> *values);

// Noise power of one tone value of baseband_symbols for a transmission
// with tone 0 at freq: from the slot's spectrum in the band around it
// (within a few hundred hertz, the transmission's own tones and their
// skirts left out, inside 200..3000 Hz), taken where the other signals
// there leave it free. 0 when no audio is held.
float baseband_tone_noise(baseband_state *bb, float freq);

// Positions tried during the current pass, so that candidates that refine
// to the same signal are decoded once.
void baseband_begin_pass(baseband_state *bb);
// True when pos lies within a fraction of a symbol and of a tone spacing of
// a position tried before in this pass; otherwise records it and returns
// false.
bool baseband_seen(baseband_state *bb, const refined_position &pos);
// True when the coarse position is that of a signal decoded in this pass.
bool baseband_near_decoded(const baseband_state *bb, float time, float freq);
void baseband_mark_decoded(baseband_state *bb, const refined_position &pos);
// Signals decoded since baseband_begin_call, whatever the pass or the audio
// read: baseband_band_heard is true when a signal at freq (tone 0, Hz)
// would share a tone, or come within a tone spacing of one, with any of
// them.
void baseband_begin_call(baseband_state *bb);
bool baseband_band_heard(const baseband_state *bb, float freq);
