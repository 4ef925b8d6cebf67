// The work of one keystroke in the callsign field of a real main window
// (offscreen) over a generated log of 100 000 contacts: the entity lookup,
// the "Contacto Actual" labels, the duplicate mark and the call list, with
// the list's layout and the window's repaint that follow in the event loop.
// The operator types into this field hundreds of times an hour; each
// keystroke should stay well under 5 ms.
//
//   build/bin/bench_entrypanel [contacts] [MASTER.SCP]
//
// Callsigns come from the Super Check Partial list of hamradio-files; a
// third of the log is Spanish ("EA..."), as a Spanish station's log is, so
// the first two letters of a Spanish call list tens of thousands of rows.
#include "logcore/callsign_lookup.h"
#include "logcore/log_grid.h"
#include "logcore/reference_tables.h"
#include "mainwindow/entry_panel.h"
#include "mainwindow/main_window.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace
{

using Reloj = std::chrono::steady_clock;

double Ms(Reloj::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Blank lines and lines starting with '#' are skipped. A file that cannot be opened gives an empty
// list, which main reports as an error.
QStringList LeerIndicativos(const QString &ruta)
{
    QStringList calls;
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return calls;
    while (!f.atEnd()) {
        const QString l = QString::fromLatin1(f.readLine()).trimmed();
        if (!l.isEmpty() && !l.startsWith(QLatin1Char('#')))
            calls << l;
    }
    return calls;
}

// sendEvent runs the handlers before it returns, so a caller that stops the clock right after this
// function has timed the handlers alone; work they post waits for the next processEvents. The key
// code is taken from the upper-case letter because Qt's letter keys use those values, while the
// event text keeps the character as given.
void Tecla(QWidget *w, QChar c)
{
    const int key = c.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Takes the vector by value because it sorts it, and callers still need theirs in the order
// measured. The rank is rounded to the nearest element without interpolation: for 400 values and p
// = 0.99, 0.99 * 399 + 0.5 = 395.51, so element 395 is returned. An empty vector gives 0.
double Percentil(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application and the window, so it is destroyed after them and the folder
    // outlives everything that may write in it. ORV_HOME has to be set before the form is built.
    QTemporaryDir home;
    qputenv("ORV_HOME", home.path().toLocal8Bit()); // config.ini of the run goes here
    QApplication app(argc, argv);

    const int contactos = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const QString scp =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/usr/share/hamradio-files/MASTER.SCP");
    const QStringList calls = LeerIndicativos(scp);
    QStringList espanoles;
    for (const QString &c : calls)
        if (c.startsWith(QLatin1String("EA")))
            espanoles << c;
    // Both lists must hold something, since elegir takes a remainder by the list's size and an
    // empty list would mean a division by zero.
    if (calls.isEmpty() || espanoles.isEmpty()) {
        std::fprintf(stderr, "No se pueden leer indicativos de %s\n", qPrintable(scp));
        return 1;
    }
    const auto tablas = TReferenceTables::LoadFromFolder(QCoreApplication::applicationDirPath());
    if (tablas->Entidades().size() < 2) {
        std::fprintf(stderr, "Falta dxfile.dat junto al programa\n");
        return 1;
    }
    InstalarTablasReferencia(tablas);

    TForm1 form;
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();

    // The log: numbered contacts on the panel's bands and modes.
    std::mt19937 rnd(1234);
    const QStringList bandas = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M", "2M"};
    const QStringList modos = {"SSB", "CW", "FT8", "FT4", "RTTY"};
    // Picks one entry with the shared generator. Its seed is fixed, so the same call file and
    // contact count give the same log and the same typed calls on every run; adding or moving a
    // draw changes all that follow.
    const auto elegir = [&](const QStringList &l) { return l.at(int(rnd() % unsigned(l.size()))); };
    std::vector<QString> registrados;
    const auto t0 = Reloj::now();
    {
        TStringGrid &g = form.StringGrid1;
        // Lives until the closing brace, which comes before carga is read, so whatever its
        // destructor does counts as load time.
        GridUpdate u(g);
        // Two rows more than contacts: row 0 is left alone here, rows 1 to contactos hold the log
        // and the last one takes the ">>" mark. With 100000 contacts that makes 100002 rows.
        g.SetRowCount(contactos + 2);
        for (int r = 1; r <= contactos; ++r) {
            // The other two thirds are drawn from the whole list, which includes the Spanish calls
            // too, so their real share is somewhat above a third.
            const QString call = rnd() % 3 == 0 ? elegir(espanoles) : elegir(calls);
            g.SetCell(kColNumeral, r, QStringLiteral("%1").arg(r, 5, 10, QLatin1Char('0')));
            g.SetCell(kColDistintivo, r, call);
            g.SetCell(kColUtc, r, QStringLiteral("12:00"));
            g.SetCell(kColFecha, r, QStringLiteral("2024/01/01"));
            g.SetCell(kColBanda, r, elegir(bandas));
            g.SetCell(kColModo, r, elegir(modos));
            g.SetCell(kColFrecuencia, r, QStringLiteral("14.074"));
            // Keeps a sample of calls known to be in the log, for typing later: 100000 contacts
            // give 1030 of them.
            if (r % 97 == 0)
                registrados.push_back(call);
        }
        g.SetCell(kColNumeral, contactos + 1, QStringLiteral(">>"));
    }
    const double carga = Ms(Reloj::now() - t0);
    // Runs after carga is taken, so the events left by the load count neither there nor in the
    // first keystroke.
    QApplication::processEvents();

    // Calls typed: half of them logged (some Spanish), half new.
    std::vector<QString> tecleados;
    for (int i = 0; i < 150; ++i)
        tecleados.push_back(registrados[size_t(rnd() % registrados.size())]);
    // These calls and the next 150 come straight from the lists without being checked against the
    // log, so some of them may be logged as well.
    for (int i = 0; i < 100; ++i)
        tecleados.push_back(elegir(espanoles));
    for (int i = 0; i < 150; ++i)
        tecleados.push_back(elegir(calls));

    // todas holds the whole cost of each key, manejador the part spent inside the key handlers,
    // and segunda repeats the whole cost for the second character of each call.
    std::vector<double> todas, segunda, manejador;
    int dupes = 0;
    qsizetype listaMayor = 0;
    form.Edit1->setFocus();
    for (const QString &call : tecleados) {
        // Emptying the field and draining its events happens before the clock starts, so the first
        // key of a call does not pay for removing the previous one.
        form.Edit1->clear();
        QApplication::processEvents();
        for (qsizetype i = 0; i < call.size(); ++i) {
            const auto t = Reloj::now();
            Tecla(form.Edit1, call.at(i));
            const auto t2 = Reloj::now();
            // Layout and repaint work queued by the key runs here. The total is taken from t after
            // this call, while t2 marks the point where the handlers had finished.
            QApplication::processEvents();
            const double ms = Ms(Reloj::now() - t);
            todas.push_back(ms);
            manejador.push_back(Ms(t2 - t));
            if (i == 1)
                segunda.push_back(ms);
            listaMayor = std::max(listaMayor, qsizetype(form.ListBox1->count()));
        }
        // Looked at once per call, after its last character, so a mark shown for a shorter prefix
        // is not counted.
        if (form.SpeedButton1->text() == QLatin1String("DUPE!"))
            ++dupes;
    }

    // The pieces of a keystroke on their own, over the same calls.
    std::vector<double> busqueda, etiquetas, indice, lista;
    {
        // An index separate from the window's own, over the same grid. The first query's result is
        // dropped; it is made outside the timers so that building the index does not distort the
        // first sample.
        TIndiceIndicativos idx(&form.StringGrid1);
        idx.Comprobar(QStringLiteral("EA"), QString(), QString()); // builds it
        for (const QString &call : tecleados) {
            // Here i is a prefix length, not a position as in the typing loop: "EA1AB" is looked
            // up as "E", "EA", "EA1" and so on.
            for (qsizetype i = 1; i <= call.size(); ++i) {
                const QString parte = call.left(i);
                auto t = Reloj::now();
                const TContactoActual c = damedatos(parte, QStringLiteral("20M"));
                busqueda.push_back(Ms(Reloj::now() - t));
                t = Reloj::now();
                form.MostrarContactoActual(c);
                etiquetas.push_back(Ms(Reloj::now() - t));
                // One-letter prefixes are measured for the lookup and the labels but not for the
                // index or the list, so a call of six characters adds six samples to the first two
                // series and five to the others.
                if (i < 2)
                    continue;
                t = Reloj::now();
                const TIndiceIndicativos::Resultado r =
                    idx.Comprobar(parte, QStringLiteral("20M"), QStringLiteral("CW"));
                indice.push_back(Ms(Reloj::now() - t));
                t = Reloj::now();
                // Collecting the texts is timed together with filling the list. The views own no
                // characters, so the strings behind them must stay alive and unchanged until
                // PonerTextos has returned.
                std::vector<QStringView> textos;
                textos.reserve(r.filas.size());
                for (int f : r.filas)
                    textos.push_back(idx.Texto(f));
                form.ListBox1->PonerTextos(textos);
                lista.push_back(Ms(Reloj::now() - t));
            }
        }
    }
    // Needs at least one sample: Percentil accepts an empty vector, but max_element would then
    // return the end iterator, which must not be dereferenced.
    const auto linea = [](const char *que, const std::vector<double> &v) {
        std::printf("  %-34s mediana %.3f ms, p99 %.3f ms, maximo %.3f ms\n", que, Percentil(v, 0.5),
                    Percentil(v, 0.99), *std::max_element(v.begin(), v.end()));
    };

    double suma = 0;
    for (double v : todas)
        suma += v;
    std::printf(
        "Libro de %d contactos (cargado y indexado en %.0f ms), %zu indicativos tecleados, %zu pulsaciones\n",
        contactos, carga, tecleados.size(), todas.size());
    std::printf("Por pulsacion: media %.3f ms, mediana %.3f ms, p99 %.3f ms, maximo %.3f ms\n",
                suma / double(todas.size()), Percentil(todas, 0.5), Percentil(todas, 0.99),
                *std::max_element(todas.begin(), todas.end()));
    std::printf(
        "Segunda letra (la lista mas larga, hasta %lld indicativos): mediana %.3f ms, maximo %.3f ms\n",
        static_cast<long long>(listaMayor), Percentil(segunda, 0.5),
        *std::max_element(segunda.begin(), segunda.end()));
    std::printf("Solo el manejador de la tecla: mediana %.3f ms, p99 %.3f ms, maximo %.3f ms\n",
                Percentil(manejador, 0.5), Percentil(manejador, 0.99),
                *std::max_element(manejador.begin(), manejador.end()));
    // These series come from direct calls with no event processing between them, so they leave out
    // layout and repaint and need not add up to the per-key figures above.
    std::printf("Desglose (sin bucle de eventos):\n");
    linea("entidad, distancia y rumbos", busqueda);
    linea("etiquetas de Contacto Actual", etiquetas);
    linea("marca DUPE! (indice)", indice);
    linea("lista de indicativos", lista);
    std::printf("DUPE! en %d de %zu indicativos completos\n", dupes, tecleados.size());
    return 0;
}
