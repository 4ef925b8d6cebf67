// Spectrogram monitor: turns the audio of one slot into a byte spectrogram,
// one row per symbol period, oversampled in time and frequency, covering the
// audio band where FT8 and FT4 signals are expected.
//
// Units: samples are floats scaled to +-1 at 12000 Hz; bins are 1 / symbol
// period wide (6.25 Hz FT8, 20.833 Hz FT4); a magnitude byte b stands for
// 0.5 * b - 120 dB (0 = -120 dB or less, 255 = +7.5 dB or more).
#pragma once

#include <cstddef>
#include <cstdint>

#include <kiss_fftr.h>

#include "baseband.h"

// Creation parameters.
struct monitor_setup {
    float f_min;         // lowest frequency, Hz (200)
    float f_max;         // highest frequency, Hz (3000)
    int32_t sample_rate; // 12000
    int32_t time_osr;    // time sub-steps per block (2 or 4)
    int32_t freq_osr;    // frequency sub-steps per bin (2)
    int32_t protocol;    // 1 FT8, 0 FT4
    // Keep the fed audio for refinement and demodulation of candidates;
    // false for a spectrogram only.
    bool keep_audio = true;
};

// The byte spectrogram. The byte for block b, time sub-step s, frequency
// sub-step f and bin k (relative to the lowest bin) is at
// ((b * time_osr + s) * freq_osr + f) * num_bins + k.
struct spectrogram {
    int32_t max_blocks = 0; // 93 FT8, 156 FT4
    int32_t num_blocks = 0; // rows filled so far
    int32_t num_bins = 0;   // bins per row: 449 FT8, 136 FT4
    int32_t time_osr = 0;
    int32_t freq_osr = 0;
    int32_t block_stride = 0; // bytes per block: time_osr * freq_osr * num_bins
    int32_t protocol = 1;     // 1 FT8, 0 FT4
    uint8_t *mag = nullptr;   // max_blocks * block_stride bytes

    size_t size() const { return static_cast<size_t>(max_blocks) * static_cast<size_t>(block_stride); }
};

struct monitor_state {
    float symbol_period = 0;          // s: 0.16 FT8, 0.048 FT4
    int32_t min_bin = 0;              // lowest bin (inclusive)
    int32_t max_bin = 0;              // highest bin (exclusive)
    int32_t block_size = 0;           // samples per block: 1920 FT8, 576 FT4
    int32_t subblock_size = 0;        // block_size / time_osr
    int32_t nfft = 0;                 // block_size * freq_osr
    float fft_norm = 0;               // 2 / nfft, folded into the window
    float *window = nullptr;          // nfft analysis weights
    float *last_frame = nullptr;      // the latest nfft samples
    float *timedata = nullptr;        // windowed frame, FFT input
    kiss_fft_cpx *freqdata = nullptr; // nfft / 2 + 1 FFT outputs
    kiss_fftr_cfg fft_cfg = nullptr;
    spectrogram wf;
    // The fed audio for refinement and demodulation of candidates; null
    // for a monitor without the standard rate and block size.
    baseband_state *bb = nullptr;
};

// Fills the monitor and allocates its buffers; false (with nothing left
// allocated) when memory runs out or the setup makes no sense.
bool monitor_init(monitor_state *me, const monitor_setup *setup);
// Frees what monitor_init allocated; safe on a zero-filled or freed monitor.
void monitor_free(monitor_state *me);
// Empties the spectrogram (rows are overwritten from row 0 afterwards); the
// sliding frame keeps its samples.
void monitor_reset(monitor_state *me);
// Adds one block of block_size samples as the next spectrogram row; nothing
// happens once the spectrogram holds all blocks of a slot.
void monitor_process(monitor_state *me, const float *block);
