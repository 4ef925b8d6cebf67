// CRxStandalone: one receive channel running on its own, fed with samples
// at the library rate (11025 Hz) from a recording, as the engine's receive
// chain feeds its main channel: the samples pass the decimator into the
// channel's demodulator; once per block of 2048 samples the block's
// spectrum gives the channel's levels, squelch, clock-tracking permission
// and frequency control, and with the AFC on the band-pass follows the
// carrier. The squelch level starts at 0 (always open).
// The received characters collect as bytes of the channel's character set
// (double-byte characters as lead byte, trail byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/decm2.h"
#include "core/fft.h"
#include "core/rx_engine.h"
#include "core/rx_set.h"
#include "core/stg_fft.h"

// The code table in memory, generated once per process whichever thread
// comes first (the engine keeps its table file; a standalone channel does
// not write one).
void EnsureVariCodeInMemory();

class CRxStandalone : public CRxEngine
{
  public:
    static constexpr int kBlockSize = 2048;

    CRxStandalone();
    CRxStandalone(const CRxStandalone &) = delete;
    CRxStandalone &operator=(const CRxStandalone &) = delete;

    // Switches channel 0 on in the mode with its carrier (Hz), speed (baud;
    // 0 keeps the mode's own), RTTY shift (Hz) and AFC switch.
    void Open(int mode, double carrier, double speed, double shift, int afc);
    // Samples at 11025 Hz (sample units).
    void Feed(const int16_t *samples, size_t n);
    void Feed(const double *samples, size_t n);
    // The bytes received so far, taken out.
    std::string TakeText();

    CRxSet m_Rx;
    CDECM2 m_Decm;
    CFFT m_FFT;
    StgFFTParams m_Stg;
    double m_Block[kBlockSize] = {};
    double m_Samples[kBlockSize] = {}; // the last block as it came in (the spectrum overwrites m_Block)
    int m_Spectrum[kBlockSize] = {};
    std::string m_Text;
    int m_InBlock = 0; // samples of the current block

    // CRxEngine
    void SetSpeed(int channel, double baud) override;
    void InitCollect(int, int) override {}
    double DemSampleFreq() const override { return SAMPFREQ / 2.0; }
    int UpperCarrier() const override { return 2700; }
    int AtcSpeed() const override { return 0; }
    int AtcLimit() const override { return 25000; }
    int CollectLength() const override { return 0; }
    int CenterMFSK() const override { return 0; }
    int MetricSqMFSK() const override { return 0; }
    CFFT *Spectrum() override { return &m_FFT; }
    const CFIR2 *MainBPF(int *taps) override;

  private:
    void Sample(double x);
    void Block();
    void PutDumpChar(int code);
};
