// Entity lookups per second: 100 000 lookups of real callsigns (the Super
// Check Partial list of hamradio-files) against the dxfile.dat of the
// program folder (ORV_HOME overrides it). The entry panel looks a call up
// on every keystroke, so one lookup should stay well under 2 microseconds.
//
//   build/bin/bench_lookup [MASTER.SCP]
#include "logcore/callsign_lookup.h"
#include "platform/program_folder.h"

#include <QFile>
#include <QStringList>

#include <chrono>
#include <cstdio>

int main(int argc, char **argv)
{
    const QString scpPath =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/usr/share/hamradio-files/MASTER.SCP");
    QFile scp(scpPath);
    if (!scp.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "No se puede leer %s\n", qPrintable(scpPath));
        return 1;
    }
    QStringList calls;
    while (!scp.atEnd()) {
        const QString line = QString::fromLatin1(scp.readLine()).trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            calls << line;
    }
    const auto tables = TReferenceTables::LoadFromFolder(orv::ProgramFolder());
    if (tables->Entidades().size() < 2 || calls.isEmpty()) {
        std::fprintf(stderr, "Faltan dxfile.dat en %s o indicativos\n", qPrintable(orv::ProgramFolder()));
        return 1;
    }

    constexpr int kLookups = 100000;
    const TReferenceTables &t = *tables;
    size_t found = 0;
    // One pass to warm the caches, then the timed runs; the best run counts.
    double best = 1e30;
    for (int run = 0; run < 6; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLookups; ++i) {
            const datosindi d = DatosDeIndicativo(t, calls.at(i % calls.size()));
            found += d.nombre.isEmpty() ? 0 : 1;
        }
        const std::chrono::duration<double, std::micro> us = std::chrono::steady_clock::now() - start;
        if (run > 0)
            best = std::min(best, us.count() / kLookups);
    }
    std::printf("%d busquedas de %lld indicativos en %zu prefijos: %.3f us por busqueda (%zu con entidad)\n",
                kLookups, static_cast<long long>(calls.size()), t.Entidades().size(), best, found / 6);
    return 0;
}
