// CQpskProbes: QPSK31 readers with their carriers fixed at places about the
// click, each as the receiver with its frequency control off reads there
// (a CQpskAtClick apiece). Among neighbours the block spectrum may never
// place a station clicked a few hertz off (it reads it and a stronger
// neighbour as one hump, or none), while a fixed carrier within a couple of
// hertz of the station reads its text as well as one on it. They print
// nothing; each counts the blocks in a row it has read text. Frequencies
// in Hz.
#pragma once

#include <memory>
#include <vector>

#include "core/qpsk_click.h"

class CQpskProbes
{
  public:
    // Readers at click + k * step for k = +-1 .. +-count, at the
    // demodulator's rate, with its band-pass of `taps` and the given sideband.
    void Start(double click, double step, int count, double sampleFreq, double speed, int taps, int mirror);
    void Stop();
    // The readers are done with (the station was found): they stop, and
    // stay stopped until the click moves.
    void Finish() { m_Probes.clear(), m_Runs.clear(); }
    double Click() const { return m_Click; }
    // One sample of the channel's input.
    void Do(double d, int clockTracking);
    size_t Size() const { return m_Probes.size(); }
    double Freq(size_t i) const { return m_Probes[i]->Freq(); }
    const CDecPSK &Decoder(size_t i) const { return m_Probes[i]->Decoder(); }
    // Once a block: each reader's run of blocks in a row reading text, its
    // code's path costing at most `cost` (as CDecPSK::ReadCost weighs it).
    void BlockRead(double cost);
    int Run(size_t i) const { return m_Runs[i]; }
    // Blocks in a row the channel has read text at the carrier or at the
    // click (counted by the caller).
    int m_Settled = 0;

  private:
    double m_Click = 0.0;
    std::vector<std::unique_ptr<CQpskAtClick>> m_Probes;
    std::vector<int> m_Runs;
};
