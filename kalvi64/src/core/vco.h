// CVCO: numerically controlled oscillator on the process-wide sine table.
// Frequencies in Hz; the phase is a table position (0 <= phase < size), a
// free-running step and a deviation factor are in table steps per sample
// and per unit of input. Do returns the sine (-1..+1) after advancing.
#pragma once

class CVCO
{
  public:
    CVCO();

    void SetGain(double hz);       // deviation factor: hz of shift per unit of input
    void SetSampleFreq(double fs); // Hz
    void SetFreeFreq(double hz);   // free-running frequency; below 1 Hz the phase restarts
    void InitPhase() { m_z = 0.0; }
    double Do();          // advance by the free-running step
    double Do(double d);  // advance by the step plus d times the deviation factor
    double DoCos() const; // cosine at the current phase, without advancing

    double m_c1 = 0.0;          // deviation factor
    double m_c2 = 0.0;          // free-running step
    double m_z = 0.0;           // phase
    double m_FreeFreq = 2000.0; // Hz
    double m_SampleFreq;        // Hz
    int m_TableSize;
    double m_TableCOS; // quarter-table offset of the cosine

  private:
    void Step();
    double Wrapped(double phase) const;
};
