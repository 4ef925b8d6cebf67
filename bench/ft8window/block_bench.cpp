// What one 100 ms capture block costs the user-interface thread in the
// FT8/FT4 window: receive gain, level meter, waterfall (quality "Alta",
// N = 16384), slot clock, slot audio and the feed of the codec's
// spectrogram, measured over three minutes of simulated FT8 receive with
// the real codec beside the program. The decodes themselves run on their
// threads and are not counted. Target: under 5 ms per block.
//   bench_ft8window [MINUTOS]
#include "ft8window/ft8_decimator.h"
#include "ft8window/ft8_slot_clock.h"
#include "ft8window/ft8_window.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace
{

struct Cifras {
    double media, p99, maximo;
};

Cifras Resumir(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    double suma = 0;
    for (double x : v)
        suma += x;
    return {suma / double(v.size()), v[size_t(double(v.size() - 1) * 0.99)], v.back()};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int minutos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir carpeta;
    qputenv("ORV_HOME", carpeta.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, carpeta.path());
    orv::DialogRecorder dialogos;
    orv::ManualClock reloj;
    reloj.utc = QDateTime(QDate(2024, 3, 9), QTime(12, 0, 5), Qt::UTC);
    orv::SetClockForTests(&reloj);

    TForm59 ventana;
    if (!ventana.FDLL) {
        std::fprintf(stderr, "Falta libBrisa64.so junto al programa\n");
        return 1;
    }
    ventana.ComboBoxCalidadMuro->setCurrentIndex(2); // "Alta": N = 16384
    ventana.IniciarCaptura();

    // Band noise with a few tones, as the sound card would give it.
    std::mt19937 rng(7);
    std::normal_distribution<double> ruido(0, 1500);
    std::vector<int16_t> bloque(1200);
    std::vector<double> ms;
    const int bloques = minutos * 600;
    ms.reserve(size_t(bloques));
    double fase = 0;
    for (int b = 0; b < bloques; ++b) {
        for (int16_t &s : bloque) {
            fase += 2 * std::numbers::pi * 1234.0 / 12000.0;
            s = int16_t(std::clamp(ruido(rng) + 3000 * std::sin(fase), -32768.0, 32767.0));
        }
        reloj.Advance(100);
        QElapsedTimer t;
        t.start();
        ventana.RecibirBloque(bloque.data(), int(bloque.size()));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        // A decode handed over comes back before the next block (its own
        // thread's time is not the UI thread's).
        while (ventana.FDecodeThread) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
    }
    const Cifras c = Resumir(ms);
    std::printf("bloque de 100 ms en el hilo de la ventana (%d bloques, FT8, muro N = 16384):\n", bloques);
    std::printf("  media %.3f ms  p99 %.3f ms  máximo %.3f ms  (objetivo < 5 ms)\n", c.media, c.p99,
                c.maximo);

    // The decimator on the capture thread, for a device opened at 48 kHz.
    TDecimador4 d;
    std::vector<int16_t> entrada(4800), salida;
    for (size_t i = 0; i < entrada.size(); ++i)
        entrada[i] = int16_t(ruido(rng));
    QElapsedTimer t;
    t.start();
    const int vueltas = 2000;
    for (int i = 0; i < vueltas; ++i) {
        salida.clear();
        d.Procesar(entrada.data(), int(entrada.size()), salida);
    }
    std::printf("decimación 48000 -> 12000 Hz de un bloque de 100 ms: %.3f ms\n",
                double(t.nsecsElapsed()) / 1e6 / vueltas);
    ventana.PararCaptura();
    orv::SetClockForTests(nullptr);
    return 0;
}
