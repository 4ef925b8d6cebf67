// Subtraction of a decoded signal from the byte spectrogram.
#include "subtract.h"

#include <algorithm>

#include "ftx_encode.h"

void ftx_subtract_signal(spectrogram *wf, const sync_candidate *c, const payload77 *message)
{
    const bool ft8 = wf->protocol != 0;
    const int tones = ft8 ? FT8_TONES : FT4_TONES;
    const int num_symbols = ft8 ? FT8_NUM_SYMBOLS : FT4_NUM_SYMBOLS;
    uint8_t seq[FT4_NUM_SYMBOLS > FT8_NUM_SYMBOLS ? FT4_NUM_SYMBOLS : FT8_NUM_SYMBOLS];
    if (ft8)
        ft8_encode(message->payload, seq);
    else
        ft4_encode(message->payload, seq);

    // Tones of the range that lie inside the row.
    const int range = std::min(tones, wf->num_bins - c->freq_offset);
    constexpr int kToneDivisor = 32;
    constexpr int kNeighbourDivisor[4] = {0, 2, 4, 8}; // by distance from the sent tone
    for (int i = 0; i < num_symbols; ++i) {
        const int t = seq[i];
        const int b = c->time_offset + i;
        if (b < 0 || b >= wf->num_blocks || t >= tones || c->freq_offset + t >= wf->num_bins)
            continue;
        for (int s = 0; s < wf->time_osr; ++s) {
            for (int f = 0; f < wf->freq_osr; ++f) {
                const long row_index =
                    ((static_cast<long>(b) * wf->time_osr + s) * wf->freq_osr + f) * wf->num_bins +
                    c->freq_offset;
                uint8_t *row = wf->mag + row_index;
                int mn = 255;
                for (int k = 0; k < range; ++k)
                    mn = std::min(mn, static_cast<int>(row[k]));
                if (row[t] <= mn)
                    continue;
                row[t] = static_cast<uint8_t>(mn + (row[t] - mn) / kToneDivisor);
                for (int d = 1; d <= 3; ++d) {
                    for (int k : {t - d, t + d}) {
                        if (k >= 0 && k < range && row[k] > mn)
                            row[k] = static_cast<uint8_t>(mn + (row[k] - mn) / kNeighbourDivisor[d]);
                    }
                }
            }
        }
    }
}
