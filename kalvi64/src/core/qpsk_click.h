// CQpskAtClick: a second reader of a QPSK31 channel with its carrier fixed
// where the channel was set, as the same receiver with its frequency
// control off reads it: the channel's band-pass and the QPSK decoder, both
// at the click and never moved. It tells how well the station at the click
// reads there, whatever the carrier's own decoder has been led to by its
// tracking and the capture. It prints nothing itself: it frames the words
// the channel's squelch lets through, holding them as the channel does, and
// keeps them only while the channel's own decoder has given out nothing,
// for the channel to take over its reading (see CDEMFSK::ReadQpskAtClick).
// Frequencies in Hz.
#pragma once

#include "core/dec_psk.h"
#include "core/fir2.h"

class CQpskAtClick
{
  public:
    // Starts reading at hz (0: reads nothing) at the demodulator's rate,
    // with its band-pass of `taps` and the given sideband.
    void Start(double hz, double sampleFreq, double speed, int taps, int mirror);
    void Stop() { m_Hz = 0.0; }
    double Freq() const { return m_Hz; }
    // One sample of the channel's input, with the channel's squelch and its
    // hold of unread words; `keepWords` false lets go of what it framed.
    void Do(double d, int squelch, int clockTracking, int holdUnread, bool keepWords);
    const CDecPSK &Decoder() const { return m_Dec; }

  private:
    double m_Hz = 0.0;
    CFIR2 m_BPF;
    CDecPSK m_Dec;
};
