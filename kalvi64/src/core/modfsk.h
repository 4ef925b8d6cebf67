// CMODFSK: the transmit audio of an engine, one sample per call at the
// output rate, for every channel mode (GMSK, FSK, FSK-W, BPSK, RTTY, MFSK,
// QPSK), Morse keying for the identification and a plain carrier for
// tuning. It owns the transmit encoder, which gives the symbol of every
// sample. Samples are about -1..+1; the engine scales them.
//
// CAMPCONT: an amplitude ramp on the first quarter of the sine table. A new
// key restarts it: key 1 rises from 0 to 1, key 0 falls from 1 to 0, each
// over length / step samples; a finished ramp returns the key itself.
#pragma once

#include "core/dsp_types.h"
#include "core/encode.h"
#include "core/fir2.h"
#include "core/vco.h"

class CAMPCONT
{
  public:
    CAMPCONT();

    void SetMax(int n); // the ramp lasts n samples
    void Reset();       // finished, key 0
    double Do(int key);

    int m_Max;     // ramp length in table entries (a quarter of the table)
    double m_Pos;  // position in the ramp
    double m_Step; // table entries per sample
    int m_Key = 0; // current key
    int m_Quarter; // a quarter of the table: where the falling ramp starts
};

class CMODFSK
{
  public:
    static constexpr int kCurveLength = 2550;
    static constexpr int kOutputTaps = 24;

    CMODFSK();
    CMODFSK(const CMODFSK &) = delete;
    CMODFSK &operator=(const CMODFSK &) = delete;

    // Applies mode, speed, shift, rate, MFSK type and carrier.
    void Create();
    void SetCarrierFreq(double hz);
    void SetMFSKType(int type);
    void SetCWSpeed(int speed);
    // Start of a transmission.
    void Reset();
    double Do();
    double DoCarrier();

    // The transition tables of one mode group, as Create builds them.
    void CreateGMSK();
    void CreatePSK();
    void CreateRTTY();

    // Curves from one symbol value to the next, indexed by the sample number
    // inside the symbol: A + to -, B - to +, C 0 to +, D 0 to -.
    int m_LastSym = 0;
    double m_Shaping = 0.0;
    const double *m_pCurve = nullptr;
    double m_tA[kCurveLength] = {};
    double m_tB[kCurveLength] = {};
    double m_tC[kCurveLength] = {};
    double m_tD[kCurveLength] = {};
    CFIR2 m_OutFilter;
    CAMPCONT m_KeyRamp; // Morse keying
    CAMPCONT m_TxRamp;  // rise at the start of every transmission
    int m_TxKey = 1;    // the transmit ramp's key: 1 on air, 0 fades out
    int m_Mode = 0;
    CENCODE m_Encode;
    CVCO m_VCO;         // carrier, with the deviation as its gain
    int m_CWSpeed = 20; // Morse speed
    double m_Speed = 31.25;
    double m_RTTYShift = 170.0;
    double m_CarrierFreq = 1750.0;
    double m_SampleFreq;
    int m_MFSKType = 0;
    int m_MFSK = 0;
    int m_MFSKTones = 16;
    double m_MFSKSpacing = 15.625;
    double m_MFSKBW = 234.375;
    double m_MFSKInv = 0.0625; // 1 / tones
    int m_QPSK = 0;
    CLX m_Phasor{1.0, 0.0};
    CLX m_PrevPhasor{1.0, 0.0};
    int m_Mirror = 0;          // qpsk-L turns the quarter steps the other way
    unsigned m_QPSKReg = 0;    // convolutional encoder of the QPSK bits
    int m_TreatCenterMFSK = 0; // the carrier is the middle of the MFSK tones

  private:
    void MakeGaussian();
    void MakeCosine();
    void MakeRaisedCosine();
    void MakeSteps();
    double DoQPSK();
    double DoShaped(int s);
};
