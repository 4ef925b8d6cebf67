// CClickReader: a second, plain reader of a BPSK channel with its carrier
// fixed where the channel was set, as a receiver with its frequency
// control off reads it. It says whether a BPSK signal stands there: the
// input is mixed down at the click and low-passed (three boxcars a symbol
// long: a station 25 Hz away falls 38 dB, 45-50 Hz away further), and
// the square of what comes out takes BPSK's phase reversals off (the
// filter keeps the signal's two phases opposite, whatever its symbols),
// so a signal there leaves a steady line at twice its offset, data or
// idle, while noise and the neighbours' leftovers turn at random or far
// faster. Frequencies in Hz.
#pragma once

#include <complex>
#include <vector>

class CClickReader
{
  public:
    // Starts reading at hz (0: reads nothing) at the demodulator's rate.
    void Start(double hz, double sampleFreq, double speed);
    // One sample of the channel's input.
    void Do(double d);
    // Over the last second and a half: how steady the squared line is
    // (0-1: a clean signal near 1, noise a fifth or so) at the best offset
    // within `reach` of the click, and that offset. Nothing read yet:
    // quality 0.
    // `line`: how much of what comes out before squaring stands as one
    // steady line at that offset (0-1): an unmodulated line (the line of
    // an idle a symbol rate wide, a station 15 Hz from the click) squares
    // to a steady line too, but BPSK's reversals leave its mean near 0.
    // `centre`: the centre of power of what comes out, Hz from the click:
    // a signal at the click is as strong either side of its middle, a
    // station 15-20 Hz off shows only its near side (whose square shows a
    // line a few hertz from the click too).
    // `sides` false leaves out the refusal of a line with lines a symbol
    // rate either side of it standing out (a station 15-20 Hz off shows
    // one), which also refuses an idle at the click and, in a crowd, a
    // station whose neighbours' products stand there.
    void Measure(double reach, double &quality, double &offset, double &line, double &centre,
                 bool sides = true) const;
    // How steady the squared line stands (0-1) at `offset` Hz from the
    // click over the last second and a half, whatever stands beside it.
    double QualityAt(double offset) const;

    double Freq() const { return m_Hz; }
    // Reads nothing until started again.
    void Stop() { m_Hz = 0.0; }

    // What the capture made of the readings: blocks in a row that read a
    // signal, blocks the carrier is still kept by it, and where it was
    // read (Hz, 0 for none).
    int m_ReadRun = 0;
    int m_KeepBlocks = 0;
    double m_ReadAt = 0.0;
    // While none reads there: the line a station coming on at the click
    // rises to, where it stands (Hz, 0 for none) and how steady (0-1).
    double m_EarlyAt = 0.0;
    double m_EarlyQuality = 0.0;
    int m_EarlyRun = 0; // blocks in a row it stood as steady as a signal that reads, at one place

  private:
    struct Boxcar {
        std::vector<std::complex<double>> ring;
        std::complex<double> sum{};
        size_t at = 0;
        std::complex<double> Do(std::complex<double> x);
    };

    double m_Hz = 0.0;
    double m_Speed = 31.25;
    double m_Rate = 0.0; // of the squared samples kept
    std::complex<double> m_Turn{1.0, 0.0};
    std::complex<double> m_Step{1.0, 0.0};
    Boxcar m_Box[3];
    int m_Decimate = 1;
    int m_Count = 0;
    std::vector<std::complex<double>> m_Squared; // the last ones, a ring
    std::vector<std::complex<double>> m_Plain;   // and the same before squaring
    std::vector<std::complex<double>> m_Wide;    // squared behind the first boxcar alone
    size_t m_Next = 0;
    size_t m_Filled = 0;
};
