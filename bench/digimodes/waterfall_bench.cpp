// Cost of one waterfall row plus one paint of the view at 1920 x 300
// pixels, with the spectrum of the real modem library running on silence.
// One row per 20 ms is the budget; the figure should stay well under 1 ms.
#include "digimodes/kalvi64_ctl.h"
#include "digimodes/klv_views.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        TKalvi k;
        k.Engine()->SetSoundFiles(QString(), QString());
        k.SetbActive(true);
        for (int i = 0; i < 50 && k.FFTCount() <= 0; i++)
            k.Engine()->DispatchPending();
        if (k.FFTCount() <= 0) {
            std::fprintf(stderr, "el módem no ha dado espectro\n");
            return 1;
        }
        qint64 now = 0;
        TXKlvView::SetClockForTests([&now] { return now; });
        TXKlvView v;
        v.resize(1920, 300);
        v.SetwType(1);
        v.SetwCursorFreq(1500);
        k.AddNotchFreq(1200);
        QImage target(v.size(), QImage::Format_RGB32);
        const int rounds = 500;
        QElapsedTimer t;
        qint64 rowNs = 0, paintNs = 0;
        for (int i = 0; i < rounds; i++) {
            now += 20;
            t.start();
            v.Draw(k.dwHandle());
            rowNs += t.nsecsElapsed();
            t.start();
            v.render(&target);
            paintNs += t.nsecsElapsed();
        }
        std::printf("espectro de %d valores, vista de 1920 x 300\n", k.FFTCount());
        std::printf("fila de cascada: %.3f ms\n", rowNs / 1e6 / rounds);
        std::printf("pintado:         %.3f ms\n", paintNs / 1e6 / rounds);
        std::printf("total por fila:  %.3f ms (presupuesto 20 ms, objetivo < 1 ms)\n",
                    (rowNs + paintNs) / 1e6 / rounds);
        k.SetbActive(false);
    } catch (const EKalvi64Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
