// Helpers of the receive-side tests: monitors, synthetic spectrograms with
// painted signals, and simulated slots through the codec libraries.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "candidates.h"
#include "ftx_encode.h"
#include "message.h"
#include "monitor.h"

namespace decodetest
{

// A monitor as the handles make it: 200..3000 Hz, 12000 Hz.
struct Monitor {
    monitor_state m{};
    Monitor(bool ft8, int time_osr)
    {
        const monitor_setup setup{200.0f, 3000.0f, 12000, time_osr, 2, ft8 ? 1 : 0};
        ok = monitor_init(&m, &setup);
    }
    ~Monitor() { monitor_free(&m); }
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;
    bool ok = false;
    spectrogram &wf() { return m.wf; }
};

// Sets every byte of the first `blocks` rows to floor.
inline void FillFloor(spectrogram &wf, int blocks, uint8_t floor)
{
    wf.num_blocks = blocks;
    std::memset(wf.mag, floor, static_cast<size_t>(blocks) * static_cast<size_t>(wf.block_stride));
}

// Tone sequence of a message text in the spectrogram's protocol.
inline std::vector<uint8_t> Tones(const spectrogram &wf, const char *text)
{
    payload77 p{};
    ftx_message_encode(&p, nullptr, text);
    std::vector<uint8_t> tones(wf.protocol ? FT8_NUM_SYMBOLS : FT4_NUM_SYMBOLS);
    if (wf.protocol)
        ft8_encode(p.payload, tones.data());
    else
        ft4_encode(p.payload, tones.data());
    return tones;
}

// Paints a noiseless transmission: the sent tone of each symbol `contrast`
// bytes above what is there, in every sub-step row, from block start_block
// at bin freq_offset.
inline void Paint(spectrogram &wf, const std::vector<uint8_t> &tones, int start_block, int freq_offset,
                  int contrast)
{
    for (size_t i = 0; i < tones.size(); ++i) {
        const int b = start_block + static_cast<int>(i);
        if (b < 0 || b >= wf.num_blocks)
            continue;
        for (int s = 0; s < wf.time_osr * wf.freq_osr; ++s) {
            uint8_t &v =
                wf.mag[static_cast<size_t>(b) * wf.block_stride + static_cast<size_t>(s) * wf.num_bins +
                       static_cast<size_t>(freq_offset + tones[i])];
            v = static_cast<uint8_t>(std::min(255, v + contrast));
        }
    }
}

inline uint8_t ByteAt(const spectrogram &wf, int block, int sub_row, int bin)
{
    return wf.mag[static_cast<size_t>(block) * wf.block_stride + static_cast<size_t>(sub_row) * wf.num_bins +
                  static_cast<size_t>(bin)];
}

// Feeds float samples into the monitor block by block.
inline void Feed(monitor_state &m, const std::vector<float> &audio)
{
    for (size_t at = 0; at + static_cast<size_t>(m.block_size) <= audio.size();
         at += static_cast<size_t>(m.block_size))
        monitor_process(&m, audio.data() + at);
}

} // namespace decodetest
