// Decimation of 48000 Hz capture to the codec's 12000 Hz: an anti-alias
// low-pass FIR (Blackman-windowed sinc, 96 taps, cut-off 5000 Hz, unity
// gain in the pass band) followed by keeping every fourth sample. Input
// and output are 16-bit samples; the filter's memory carries over from one
// call to the next, so blocks of any size can be fed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TDecimador4
{
  public:
    static constexpr int kFactor = 4;
    static constexpr int kCoeficientes = 96;

    TDecimador4();
    // Filters n input samples and appends the output samples to `salida`
    // (n / 4 of them, more or less one as the phase carries over).
    void Procesar(const int16_t *entrada, int n, std::vector<int16_t> &salida);
    // Forgets the filter's memory and phase.
    void Reiniciar();

  private:
    std::vector<float> coef_;
    std::vector<float> historia_; // the last kCoeficientes inputs, twice over
    int pos_ = 0;                 // next write position in the first copy
    int fase_ = 0;                // inputs since the last output
};

// Collects samples into blocks of a fixed size: every complete block goes
// to the caller, the rest waits for the next call.
class TEnsambladorBloques
{
  public:
    explicit TEnsambladorBloques(int tamano) : tamano_(tamano) { bloque_.reserve(size_t(tamano)); }
    template <typename F> void Anadir(const int16_t *m, int n, F &&alCompletar)
    {
        for (int i = 0; i < n; ++i) {
            bloque_.push_back(m[i]);
            if (int(bloque_.size()) == tamano_) {
                alCompletar(bloque_);
                bloque_.clear();
            }
        }
    }
    void Vaciar() { bloque_.clear(); }

  private:
    int tamano_;
    std::vector<int16_t> bloque_;
};
