// CRxEngine: what a receive channel and its demodulator ask of the engine
// that owns them: the speed change that the modulator and the host follow,
// the scope sizing, and a few engine settings. A channel without an engine
// runs on its own; CRxStandalone (rx_standalone.h) is the engine of a
// single channel fed from a recording.
#pragma once

class CFIR2;
class CFFT;

class CRxEngine
{
  public:
    virtual ~CRxEngine() = default;

    // A mode change chose a new speed for the channel (baud; in the MFSK
    // modes the symbol rate of the MFSK type).
    virtual void SetSpeed(int channel, double baud) = 0;
    // The scope of the channel collects 'length' symbols.
    virtual void InitCollect(int channel, int length) = 0;

    virtual double DemSampleFreq() const = 0; // demodulator rate, Hz
    virtual int UpperCarrier() const = 0;     // highest receive carrier, Hz
    virtual int AtcSpeed() const = 0;         // bit decoders' clock-tracking speed
    virtual int AtcLimit() const = 0;         // and limit, ppm
    virtual int CollectLength() const = 0;    // scope trace length, samples
    virtual int CenterMFSK() const = 0;       // the MFSK carrier is the centre of the tones
    virtual int MetricSqMFSK() const = 0;     // the MFSK squelch reads the decoder's metric
    virtual CFFT *Spectrum() = 0;             // the engine's spectrum, or null
    // The main channel's band-pass, whose delay line the sub-channels read,
    // and its tap count; null (and 64 taps) while channel 0 is off.
    virtual const CFIR2 *MainBPF(int *taps) = 0;
};
