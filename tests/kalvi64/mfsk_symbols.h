// MFSK at the symbol level, for tests that drive the MFSK decoder directly
// and fast: the tone sequence of a text as the transmit encoder codes it,
// and the tone amplitudes an ideal tone bank gives sample by sample (each
// tone's share of the last symbol length of samples, with its phase and
// optional noise), at a few samples per symbol.
#pragma once

#include <complex>
#include <random>
#include <string>
#include <vector>

#include "core/dsp_types.h"

namespace kalvitest
{

// Symbol values (0 = the idle tone) of an MFSK type carrying the text with
// idle bits around it. 'skew' raw code bits enter before the code, so that
// the code pairs fall the other way across the 3-bit groups of 8 tones.
std::vector<int> MfskTones(int type, const std::string &text, int skew = 0, int idleBits = 120);

class ToneBankFeed
{
  public:
    // samplesPerSymbol: the receiver's symbol length; ppm stretches the
    // sender's symbols against it.
    ToneBankFeed(int tones, int samplesPerSymbol, double ppm = 0.0, unsigned seed = 1);

    // The symbol values to send; reversed: mfsk-L (symbol v on tone T-1-v).
    void Send(const std::vector<int> &symbols, bool reversed = false);
    // Amplitudes of the next sample, or null when everything is sent.
    const CLX *Next();
    // Complex Gaussian noise of this deviation on every tone, per sample.
    double m_Noise = 0.0;
    // Phase turn of the sending tone per symbol, radians (a frequency error).
    double m_TurnPerSymbol = 0.0;
    // Tone amplitude (1.0: a full symbol of the tone).
    double m_Amplitude = 1.0;
    // Each symbol's phase drawn at random within +-this, radians: turns from
    // one symbol to the next that point every way, as noise's do, on tones
    // standing clearly out of it.
    double m_PhaseJitter = 0.0;

  private:
    int m_Tones;
    int m_Len;
    double m_SenderLen;
    std::vector<int> m_Queue;
    size_t m_Sent = 0;
    double m_Time = 0.0;       // samples
    std::vector<int> m_Window; // tone of each of the last m_Len samples
    int m_Pos = 0;
    std::vector<int> m_Count; // samples of each tone in the window
    CLX m_Out[16];
    std::mt19937 m_Gen;
    std::vector<double> m_Gauss;       // a table of unit normal values, read from a random place per sample
    std::vector<double> m_SymbolPhase; // drawn phases of the symbols so far
};

} // namespace kalvitest
