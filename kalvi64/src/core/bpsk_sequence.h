// CBpskSequence: BPSK's symbol decisions for the bit decoder behind it. It
// takes the coherent detector's matched-filtered output (sample units) along the
// carrier loop's axis and across it, finds the symbol centres from where
// the energy of the two peaks, averaged over a few dozen symbols, and
// decides the sequence of signs along the axis with a two-state Viterbi
// search that knows how much of each neighbour the filter leaves on a
// symbol's centre. Out comes a wave held for a symbol, a fixed depth of
// symbols behind the input: the decided sign with the size of that symbol's
// own centre sample. Its sign changes are the phase reversals the decoder
// frames VariCode from; its size lets the decoder weigh each bit against
// the signal's level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// BPSK's matched filter: the symbol's own shape, a raised cosine n samples
// (two symbols) long, at unit gain for a steady carrier. Run as a sliding
// sum and one rotating sum over the last n samples, so its cost does not
// grow with its length.
class CRaisedCosineFilter
{
  public:
    void Create(int n);
    double Do(double x);

  private:
    std::vector<double> m_Line; // the last n samples
    size_t m_At = 0;            // oldest
    double m_Sum = 0.0;
    double m_Re = 0.0, m_Im = 0.0; // sum of x e^(j 2 pi (age + 1/2) / n)
    double m_StepRe = 1.0, m_StepIm = 0.0;
    double m_HalfRe = 1.0, m_HalfIm = 0.0;
    double m_Scale = 0.0;
};

class CBpskSequence
{
  public:
    void Create(double sampleFreq, double speed);
    // One sample of each arm in, the wave out. hunting: the decoder frames
    // no word at the moment. gain: what the front end's level control had
    // multiplied the signal by where this sample was read from.
    // raw: the band-pass output before the level control, where a signal
    // coming on shows as a step in power that no level control hides.
    double Do(double y, double across, bool hunting, double gain = 1.0, double raw = 0.0);
    // The gain the wave's present symbol was read at, as late as the wave.
    double OutGain() const { return m_OutGain; }
    // Non-zero, a number of its own for each signal, while the wave holds
    // the second symbol of a signal that came on out of silence or noise:
    // its sign against the first's is the signal's first bit.
    int SignalStart() const { return m_OutStart; }

    static constexpr int kBins = 16; // positions inside a symbol
    static constexpr int kDepth = 8; // symbols from input to decision
    static constexpr int kRing = 16; // symbol centre samples kept, > kDepth + 1

  private:
    void Decide(double z, double gain);
    void WatchOnset(double raw);

    double m_Period = 176.4;     // samples per symbol
    double m_Pos = 0.0;          // samples into the current symbol
    double m_Centre = 0.0;       // where in a symbol its centre lies, samples
    double m_ToDecision = 0.0;   // samples to the next decision
    double m_Acc[kBins] = {};    // energy at each position, this symbol
    double m_Energy[kBins] = {}; // and averaged
    int m_Symbols = 0;           // symbols averaged so far (capped)
    double m_Metric[2] = {};     // path metrics, state 0: last symbol +1, 1: -1
    uint32_t m_Path[2] = {};     // survivors, newest decision in bit 0 (1 = -1)
    double m_Centres[kRing] = {};
    double m_Gains[kRing] = {}; // and the gain each was read at
    int m_RingW = 0;
    double m_AmpZH = 0.0; // amplitude by least squares: centre sample times model
    double m_AmpHH = 0.0; // model squared
    double m_Out = 0.0;
    double m_OutGain = 1.0;
    bool m_Hunting = true;
    // A signal coming on: power over a few samples against that of the
    // last seconds, the sample count, and where its first symbol's centre
    // lies (samples, as the decisions count them) until it is decided.
    double m_FastPower = 0.0;
    double m_SlowPower = 0.0;
    int64_t m_Samples = 0;
    int64_t m_FirstCentre = -1;
    double m_Quiet = 0.0;  // samples since the power last rose
    uint32_t m_Starts = 0; // one bit a decision, newest in bit 0: a signal's first symbols
    int m_StartCount = 0;
    int m_OutStart = 0;
    bool m_Jumped = false;    // the centre jumped since the last decision
    uint32_t m_Unsettled = 0; // one bit a decision, newest in bit 0: read around a jump
};
