// What the waterfall costs the user-interface thread: one 100 ms block
// (1200 samples of noise and a few tones) fed to AlimentarMuro at the
// largest FFT (16384 points), FT8 with one slot over a 97-pixel picture,
// so a row (one FFT and the column levels) comes every 1856 samples. The
// target is under 2 ms per block, including the blocks that make a row.
// Also the size of a full batch of 80 reception reports.
//   bench_ft8muro
#include "ft8window/ft8_cascada.h"
#include "ft8window/ft8_informes.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

int main()
{
    TMuroAgua muro;
    qint64 ms = 1704110400000; // 2024-01-01 12:00 UTC
    muro.ahoraMs = [&ms] { return ms; };
    muro.periodo = [] { return 15.0; };
    muro.CambiarCalidad(2);
    muro.Redimensionar(900, 97);
    muro.FijarRanuras(1);

    std::mt19937 gen(7);
    std::normal_distribution<double> ruido(0, 800);
    std::vector<int16_t> bloque(1200);
    const int bloques = 3000;
    std::vector<double> tiempos;
    tiempos.reserve(bloques);
    int filas = 0;
    long n = 0;
    for (int b = 0; b < bloques; ++b) {
        for (int16_t &s : bloque) {
            const double t = double(n++) / 12000;
            const double v =
                ruido(gen) + 2000 * std::sin(2 * M_PI * 1000 * t) + 500 * std::sin(2 * M_PI * 1750 * t);
            s = int16_t(std::clamp(v, -32768.0, 32767.0));
        }
        ms += 100;
        QElapsedTimer t;
        t.start();
        filas += muro.Alimentar(bloque.data(), int(bloque.size())) ? 1 : 0;
        tiempos.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(tiempos.begin(), tiempos.end());
    double suma = 0;
    for (double v : tiempos)
        suma += v;
    std::printf("AlimentarMuro, N = %d, hop %d, %d blocks of 100 ms (%d with a row)\n", muro.N(),
                muro.Salto(), bloques, filas);
    std::printf("  mean %.3f ms  median %.3f ms  p99 %.3f ms  max %.3f ms  (target under 2 ms)\n",
                suma / bloques, tiempos[size_t(bloques / 2)], tiempos[size_t(bloques * 99 / 100)],
                tiempos.back());

    // 80 reports with typical callsigns and locators.
    std::vector<TMIRVeport> lote;
    for (int i = 0; i < 80; ++i)
        lote.push_back({QStringLiteral("EA%1ABC").arg(i % 10), QStringLiteral("IN53"), 14075000, -10,
                        QDateTime::currentDateTimeUtc(), QStringLiteral("FT8")});
    TCabeceraInformes c;
    c.miCall = QStringLiteral("EA1ABC");
    c.miGrid = QStringLiteral("IN53");
    c.plantillas = true;
    int bytes = 0;
    for (const TMIRVeport &r : lote)
        bytes += LongitudRegistroInforme(r);
    std::printf("80 reports: %d bytes of records (%.1f per report); one datagram at most %d bytes\n", bytes,
                bytes / 80.0, kMaximoDatagrama);
    return 0;
}
