// Times the full contest recount (the one every add runs) on a generated
// contest log of 100 000 contacts: seven bands, a mix of Spanish stations
// with registrations and DX stations with call areas, a few contacts whose
// DXCC cell is blank and is looked up in the prefix table. The target is
// under 100 ms a recount.
//   bench_contest_scoring [CONTACTS] [ROUNDS]
#include "logbooks/contest_scoring.h"
#include "logcore/callsign_lookup.h"
#include "logcore/reference_tables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// Builds one contest log in memory from a fixed seed, then has RecalcularConcurso score that same
// log round after round and prints the median, best and worst time. Generation lies outside the
// timed part, and the rounds share the grid, the contest fields and the entity callback. The
// callback resolves calls through a three-entity table written in main. The last round's points
// and multipliers are printed after the times, so a change in the result shows up beside a change
// in speed.
const char *const kBands[] = {"160M", "80M", "40M", "20M", "15M", "10M", "2M"};
const char *const kProvincias[] = {"M", "B", "V", "SE", "Z", "TF", "GC", "PM", "BI", "C"};

void GenerateLog(TStringGrid &grid, int contacts)
{
    // The draws are taken in sequence from a fixed seed, so every run gets the same log. Adding,
    // removing or reordering a draw changes the contacts that follow, and earlier timings and
    // points no longer compare.
    QRandomGenerator rng(20240501);
    GridUpdate update(grid);
    PrepararRejillaLog(grid);
    grid.SetRowCount(contacts + 2);
    for (int i = 1; i <= contacts; ++i) {
        GridRow row(kLogColumns);
        // Kinds 0 to 4 are Spanish, 5 to 7 American and 8 to 9 German, roughly 50, 30 and 20
        // percent. Only kind 0 leaves the DXCC cell blank, about 10 000 contacts of the default
        // 100 000.
        const int kind = int(rng.bounded(10));
        row[kColNumeral] = QString::number(i).rightJustified(5, u'0');
        row[kColFecha] = QStringLiteral("2024/05/01");
        row[kColBanda] = QString::fromLatin1(kBands[rng.bounded(7)]);
        if (kind < 5) {
            row[kColDistintivo] = QStringLiteral("EA%1X%2").arg(rng.bounded(10)).arg(rng.bounded(2000));
            row[kColRstR] = QStringLiteral("59 ") + QString::fromLatin1(kProvincias[rng.bounded(10)]);
            row[kColDxcc] = kind == 0 ? QString() : QStringLiteral("281");
        } else if (kind < 8) {
            row[kColDistintivo] = QStringLiteral("W%1AB%2").arg(rng.bounded(10)).arg(rng.bounded(3000));
            row[kColRstR] = QStringLiteral("599 %1").arg(rng.bounded(1000), 3, 10, QLatin1Char('0'));
            row[kColDxcc] = QStringLiteral("291");
        } else {
            row[kColDistintivo] = QStringLiteral("DL%1ZZ%2").arg(rng.bounded(10)).arg(rng.bounded(3000));
            row[kColRstR] = QStringLiteral("59");
            row[kColDxcc] = QString::number(rng.bounded(340));
        }
        grid.SetRowCells(i, row);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int contacts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    // At least one round is forced, because front(), back() and the median index below need a
    // filled vector; atoi gives 0 for text that is not a number.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    TReferenceTables tablas;
    tablas.SetEntitiesText(QStringLiteral("Spain:14:37:EU:40.37:3.7:-1.0:281:EA;\n"
                                          "United States:5:8:NA:37.53:91.67:5.0:291:W;\n"
                                          "Germany:14:28:EU:51.0:-10.0:-1.0:230:DL;"));
    const TEntidadDeIndicativo entidadDe = [&tablas](const QString &c) {
        return DatosDeIndicativo(tablas, c).dxcc;
    };

    TStringGrid log;
    GenerateLog(log, contacts);
    TCamposConcurso campos;
    campos.puntosea = QStringLiteral("2");
    campos.puntosdx = QStringLiteral("1");
    campos.multidx = QStringLiteral("1");
    campos.multimatricula = QStringLiteral("1");
    campos.distritos = 1;

    std::vector<double> ms;
    ResultadoConcurso r;
    for (int i = 0; i < rounds; ++i) {
        TablaPuntos tabla;
        QElapsedTimer t;
        t.start();
        r = RecalcularConcurso(log, {}, campos, entidadDe, tabla);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // After sorting, the ends are the best and worst times. With 10 rounds the median index is 5,
    // the sixth fastest, not an average of the middle two.
    std::sort(ms.begin(), ms.end());
    std::printf("contactos: %d  rondas: %d\n", contacts, rounds);
    std::printf("recuento completo: mediana %.1f ms, mejor %.1f ms, peor %.1f ms (objetivo < 100 ms)\n",
                ms[ms.size() / 2], ms.front(), ms.back());
    std::printf("%s (puntos %lld, multiplicadores %lld)\n", qPrintable(r.texto), r.puntos, r.multiplicador);
    return 0;
}
