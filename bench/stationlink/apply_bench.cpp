// Contacts of a peer station applied to a large log: LOG messages as the
// master receives them from a slave (no guard against double presses),
// each through the dispatcher, the duplicate check and the add transaction
// of a real main window (offscreen), with its background save. Prints rows
// per second and the latency of one message.
//
//   build/bin/bench_stationlink_apply [contacts] [messages]
//
// Defaults: 100 000 contacts, 10 000 messages.
#include "logcore/callsign_lookup.h"
#include "logcore/log_grid.h"
#include "logcore/log_save.h"
#include "logcore/reference_tables.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "stationlink/link_message.h"
#include "stationlink/receive_pipeline.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

using Reloj = std::chrono::steady_clock;

double Ms(Reloj::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the vector by value, so sorting leaves the caller's order alone. p runs from 0 to 1 and
// the nearest rank is returned without interpolation: for 10 000 values and p = 0.99, 0.99 * 9999
// + 0.5 is 9899.51, so index 9899. An empty vector gives 0.
double Percentil(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

// Prepares the window and its log first, then feeds messages one at a time and lets the event loop
// run after each, as it would between messages in use. Success is judged by rows: the exit code is
// 0 only if the grid grew by exactly one row per message.
int main(int argc, char **argv)
{
    // A platform already chosen in the environment is kept, so the window can also be run on a
    // real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("ORV_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int contactos = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int mensajes = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;

    // The tables come from the program's own directory, since ORV_HOME now points at an empty
    // temporary folder. Fewer than two entities is treated as a missing dxfile.dat.
    const auto tablas = TReferenceTables::LoadFromFolder(QCoreApplication::applicationDirPath());
    if (tablas->Entidades().size() < 2) {
        std::fprintf(stderr, "Falta dxfile.dat junto al programa\n");
        return 1;
    }
    InstalarTablasReferencia(tablas);
    QDir(home.path()).mkdir(QStringLiteral("logs"));

    TForm1 form;
    InstalarEnlaceSincro(form);
    Servicios().SincroInit();
    // The log's path lies in the temporary home, under the logs folder created above, so the
    // benchmark does not name a user's log.
    form.ArchivoLogActual = home.filePath(QStringLiteral("logs/BENCH.lbk"));
    form.ComboBox1->setCurrentText(QStringLiteral("20M"));
    form.ComboBox2->setCurrentText(QStringLiteral("SSB"));
    form.Edit2->setText(QStringLiteral("59"));
    form.Edit3->setText(QStringLiteral("59"));
    form.MaskEdit2->setText(QStringLiteral("2024/01/01"));
    form.MaskEdit1->setText(QStringLiteral("12:00"));
    {
        TStringGrid &g = form.StringGrid1;
        PrepararRejillaLog(g);
        // The update guard lives until the end of this block, so it spans the filling of all rows
        // and is released before events are processed.
        GridUpdate u(g);
        g.SetRowCount(contactos + 2);
        for (int r = 1; r <= contactos; ++r) {
            g.SetCell(kColNumeral, r, QStringLiteral("%1").arg(r, 5, 10, QLatin1Char('0')));
            // Existing calls begin with EA and are on 20M, while incoming ones begin with EB and
            // are on 40M. No message repeats a contact already in the log, so each is expected to
            // add a row.
            g.SetCell(kColDistintivo, r, QStringLiteral("EA%1X").arg(r));
            g.SetCell(kColUtc, r, QStringLiteral("12:00"));
            g.SetCell(kColFecha, r, QStringLiteral("2023/01/01"));
            g.SetCell(kColBanda, r, QStringLiteral("20M"));
            g.SetCell(kColModo, r, QStringLiteral("SSB"));
        }
        g.SetCell(kColNumeral, contactos + 1, QStringLiteral(">>"));
    }
    // Events left over from the setup are handled here so that they do not fall into the measured
    // time.
    QApplication::processEvents();

    TDespachoEnlace *despacho = DespachoPrograma();
    std::vector<double> latencias;
    latencias.reserve(size_t(mensajes));
    const int antes = form.StringGrid1.RowCount();
    const auto t0 = Reloj::now();
    for (int i = 0; i < mensajes; ++i) {
        const QString m =
            InsertarMsgId(MensajeComandoLog(QStringLiteral("Log"), {{"BAND", "40M"},
                                                                    {"CALL", QStringLiteral("EB%1Y").arg(i)},
                                                                    {"FREQ", "7.074"},
                                                                    {"MODE", "FT8"},
                                                                    {"QSO_DATE", "20240306"},
                                                                    {"TIME_ON", "1200"},
                                                                    {"RST_SENT", "-10"},
                                                                    {"RST_RCVD", "-12"},
                                                                    {"COMMENT", "bench"}}),
                          NuevoMsgId());
        // The latency covers only RecibirMensaje. Building the message and processing events count
        // towards the total instead, so rows per second can be lower than the median latency
        // suggests.
        const auto t = Reloj::now();
        despacho->RecibirMensaje(m, omMaster, nullptr, false);
        latencias.push_back(Ms(Reloj::now() - t));
        QApplication::processEvents();
    }
    const double total = Ms(Reloj::now() - t0);
    const int filas = form.StringGrid1.RowCount() - antes;
    // The total is already taken, so this wait does not affect it. It gives pending saves time to
    // finish before the window and the temporary folder are destroyed.
    EsperarGuardadosPendientes(600000);
    std::printf("Contactos de otra estación aplicados a un log de %d contactos\n", contactos);
    std::printf("  mensajes %d, filas creadas %d, tiempo %.0f ms, %.1f filas/s\n", mensajes, filas, total,
                filas * 1000.0 / std::max(total, 1.0));
    std::printf("  latencia por mensaje: mediana %.3f ms, p99 %.3f ms, maximo %.3f ms\n",
                Percentil(latencias, 0.5), Percentil(latencias, 0.99),
                *std::max_element(latencias.begin(), latencias.end()));
    return filas == mensajes ? 0 : 1;
}
