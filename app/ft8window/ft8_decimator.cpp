/*
 * Designs the low-pass taps once in the constructor, then convolves them with a ring of past
 * inputs, doing the sum only for every fourth input. Ring, write position and phase persist
 * between calls, so one object serves one continuous stream until Reiniciar clears them.
 */
#include "ft8window/ft8_decimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr double kFrecuenciaEntrada = 48000.0;
constexpr double kCorte = 5000.0;

} // namespace

TDecimador4::TDecimador4() : coef_(kCoeficientes), historia_(2 * kCoeficientes, 0.0f)
{
    const double fc = kCorte / kFrecuenciaEntrada;
    const double centro = (kCoeficientes - 1) / 2.0;
    double suma = 0;
    std::vector<double> h(kCoeficientes);
    for (int i = 0; i < kCoeficientes; ++i) {
        const double x = i - centro;
        // With 96 taps the centre is 47.5, so x is never 0; an odd count would need that branch to
        // avoid 0/0.
        const double sinc =
            x == 0 ? 2 * fc : std::sin(2 * std::numbers::pi * fc * x) / (std::numbers::pi * x);
        const double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * i / (kCoeficientes - 1)) +
                         0.08 * std::cos(4 * std::numbers::pi * i / (kCoeficientes - 1));
        h[size_t(i)] = sinc * w;
        suma += h[size_t(i)];
    }
    for (int i = 0; i < kCoeficientes; ++i)
        coef_[size_t(i)] = float(h[size_t(i)] / suma);
}

void TDecimador4::Reiniciar()
{
    std::fill(historia_.begin(), historia_.end(), 0.0f);
    pos_ = 0;
    fase_ = 0;
}

void TDecimador4::Procesar(const int16_t *entrada, int n, std::vector<int16_t> &salida)
{
    for (int i = 0; i < n; ++i) {
        // Each input is written twice, so the last kCoeficientes inputs are
        // always one contiguous run starting at pos_ + 1.
        const float x = entrada[i];
        historia_[size_t(pos_)] = x;
        historia_[size_t(pos_ + kCoeficientes)] = x;
        pos_ = (pos_ + 1) % kCoeficientes;
        if (++fase_ < kFactor)
            continue;
        fase_ = 0;
        // pos_ has already advanced to the oldest input: after a write at 0 and 96, the window is
        // 1 to 96.
        const float *ventana = historia_.data() + pos_;
        float acc = 0;
        for (int k = 0; k < kCoeficientes; ++k)
            acc += coef_[size_t(k)] * ventana[k];
        // Filter overshoot can exceed 16 bits, so the clamp must precede the narrowing.
        salida.push_back(int16_t(std::clamp(std::lrint(acc), -32768L, 32767L)));
    }
}
