// What the decode list costs the user-interface thread: rebuilding the
// worked-before index over a log of 100 000 contacts (target under 100 ms)
// and one decode pass of 40 lines into a list that already holds 10 000
// rows, with the lookups, the marks and the column sizing (target under
// 20 ms per pass).
//   bench_ft8list
#include "ft8window/ft8_host.h"
#include "ft8window/ft8_window.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <vector>

namespace
{

// A log grid of generated contacts (call, band, mode, DXCC, continent),
// held as texts like the main window's grid holds them.
struct RejillaGenerada : TAnfitrionFT8 {
    // Indexed by row, then column. Row 0 and the last row stay blank around the contacts, and only
    // columns 1, 4, 5, 8 and 9 are filled.
    std::vector<std::array<QString, 10>> filas;
    // Stays at 1 for the whole run, so the log reports itself as unchanged.
    uint64_t revision = 1;
    explicit RejillaGenerada(int contactos)
    {
        static const char *const bandas[] = {"160M", "80M", "40M", "20M", "15M", "10M", "11M-B"};
        static const char *const modos[] = {"SSB", "CW", "FT8", "FT4", "RTTY"};
        static const char *const continentes[] = {"EU", "NA", "SA", "AS", "AF", "OC"};
        filas.resize(size_t(contactos) + 2);
        for (int f = 1; f <= contactos; ++f) {
            auto &c = filas[size_t(f)];
            // The suffix is the row number in base 36, padded to five digits, which makes each
            // call unique. Row 100000 is 255s in base 36 and 100000 % 9 + 1 is 2, giving
            // "Q2A0255S" once upper-cased.
            c[1] = QStringLiteral("Q%1A%2").arg(f % 9 + 1).arg(f, 5, 36, QLatin1Char('0')).toUpper();
            c[4] = QLatin1String(bandas[f % 7]);
            c[5] = QLatin1String(modos[f % 5]);
            c[8] = QString::number(f % 340);
            c[9] = QLatin1String(continentes[f % 6]);
        }
    }
    int FilasRejilla() const override { return int(filas.size()); }
    QString CeldaRejilla(int col, int fila) const override
    {
        // Any row or column outside the table reads as an empty string instead of indexing past
        // the vectors.
        return fila >= 0 && fila < int(filas.size()) && col >= 0 && col < 10
                   ? filas[size_t(fila)][size_t(col)]
                   : QString();
    }
    uint64_t RevisionRejilla() const override { return revision; }
};

// Builds n tab-separated lines, numbered from base so that successive passes carry different
// calls. With base 40, the first line has k = 40: level -00.0, offset +0.4, frequency 300 + 1480 =
// 1780 and text "CQ Q5B40 FN42". Of 40 lines, 14 are CQ calls.
QString Pasada(int n, int base)
{
    QString t;
    for (int i = 0; i < n; ++i) {
        const int k = base + i;
        t += QStringLiteral("-%1.0\t+0.%2\t %3\t%4\n")
                 .arg(k % 20, 2, 10, QLatin1Char('0'))
                 .arg(k % 9)
                 .arg(300 + (k * 37) % 2500, 4)
                 .arg(i % 3 == 0 ? QStringLiteral("CQ Q%1B%2 FN42").arg(k % 9 + 1).arg(k)
                                 : QStringLiteral("Q1AAA Q%1C%2 -05").arg(k % 9 + 1).arg(k));
    }
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    qputenv("ORV_HOME", carpeta.path().toLocal8Bit());
    // Has to come before the window exists, because setPath does not affect QSettings objects
    // already created.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, carpeta.path());
    orv::DialogRecorder dialogos;
    orv::ManualClock reloj;
    reloj.utc = QDateTime(QDate(2024, 3, 9), QTime(12, 0, 5), Qt::UTC);
    orv::SetClockForTests(&reloj);

    RejillaGenerada log(100000);
    SetAnfitrionFT8(&log);
    {
        TForm59 ventana;
        ventana.show();
        ventana.DxccDeIndicativo = [](const QString &c) { return QString::number(c.size() * 17 % 340); };
        ventana.PaisDeIndicativo = [](const QString &c) { return QStringLiteral("Entidad ") + c.left(2); };
        ventana.ContinenteDeIndicativo = [](const QString &) { return QStringLiteral("EU"); };
        ventana.EditMiCall->setText(QStringLiteral("EA1AB"));

        QElapsedTimer t;
        std::vector<double> indice;
        for (int i = 0; i < 5; ++i) {
            t.start();
            ventana.ReconstruirTrabajados();
            indice.push_back(t.nsecsElapsed() / 1e6);
        }
        // The fastest of the five rebuilds is reported, as the one least disturbed by other load
        // on the machine.
        double mejor = indice[0];
        for (double v : indice)
            mejor = std::min(mejor, v);
        std::printf("ReconstruirTrabajados, 100000 contactos: %.1f ms (mejor de 5; objetivo < 100 ms)\n",
                    mejor);

        const QDateTime inicio(QDate(2024, 3, 9), QTime(12, 0, 0), Qt::UTC);
        int base = 0;
        // Untimed filling of the list. Each pass is stamped one 15-second slot after the previous
        // one: base 80 gives 12:00:30. The timed passes carry on from the same base.
        while (ventana.ModeloLista->rowCount() < 10000) {
            ventana.MostrarDecodes(Pasada(40, base), inicio.addSecs(15 * (base / 40)), 0.1);
            base += 40;
        }
        double total = 0, peor = 0;
        const int pasadas = 20;
        for (int i = 0; i < pasadas; ++i) {
            // Built before the timer starts, so generating the text is not charged to the window.
            const QString texto = Pasada(40, base);
            t.start();
            ventana.MostrarDecodes(texto, inicio.addSecs(15 * (base / 40)), 0.1);
            const double ms = t.nsecsElapsed() / 1e6;
            total += ms;
            peor = std::max(peor, ms);
            base += 40;
        }
        std::printf("MostrarDecodes, 40 lineas con %d filas en la lista: media %.2f ms, peor %.2f ms "
                    "(objetivo < 20 ms)\n",
                    ventana.ModeloLista->rowCount(), total / pasadas, peor);
        ventana.hide();
    }
    // The window has been destroyed at the brace above, so nothing of it can still use the host or
    // the clock when they are withdrawn; both pointers are cleared before the local objects they
    // refer to go away.
    SetAnfitrionFT8(nullptr);
    orv::SetClockForTests(nullptr);
    return 0;
}
