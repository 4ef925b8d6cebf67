/*
 * Turns slot indexes into times and parity texts, and scales and measures blocks of 16-bit
 * samples; the functions share no state.
 */
#include "ft8window/ft8_slot_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

QDateTime InicioDeRanura(qint64 k, int periodoMs)
{
    return QDateTime::fromMSecsSinceEpoch(k * periodoMs, Qt::UTC);
}

QString TextoParidad(const QDateTime &t, bool ft8)
{
    // Half a millisecond in whole microseconds keeps the sum exact.
    const qint64 us = t.toMSecsSinceEpoch() * 1000 + 500;
    const bool impar = (us / (qint64(PeriodoRanuraMs(ft8)) * 1000)) % 2 != 0;
    QString texto;
    if (ft8)
        texto = impar ? QStringLiteral("TX 15/45") : QStringLiteral("TX 00/30");
    else
        texto = impar ? QStringLiteral("TX 7,5") : QStringLiteral("TX 00");
    return texto + (impar ? QStringLiteral(" I") : QStringLiteral(" P"));
}

void AplicarGananciaRX(int16_t *muestras, int n, int ganancia)
{
    if (ganancia == 100)
        return;
    for (int i = 0; i < n; ++i) {
        // At 200 percent a sample of -20000 gives -40000, which the clamp holds at -32768 instead
        // of letting it wrap.
        const long v = std::lrint(double(int(muestras[i]) * ganancia) / 100.0);
        muestras[i] = int16_t(std::clamp(v, -32768L, 32767L));
    }
}

int NivelBloque(const int16_t *muestras, int n)
{
    int pico = 0;
    // Widening to int before abs lets -32768 count as 32768, so the level can reach 100; a peak of
    // 32767 gives 99 and an empty block 0.
    for (int i = 0; i < n; ++i)
        pico = std::max(pico, std::abs(int(muestras[i])));
    return pico * 100 / 32768;
}
