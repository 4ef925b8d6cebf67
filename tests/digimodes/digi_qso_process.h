// `orvtool digi-qso` as the tests run it: a program folder of its own with
// the reference tables, reception reports sent to a collector on loopback,
// and the whole program offscreen.
#pragma once

#include "orv_test.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUdpSocket>

namespace digitest
{

// Links the reference tables into `home` and writes the station's settings
// with `colector` (bound here to a free loopback port) as the report
// collector. False when the collector could not bind.
inline bool PrepararDigiQso(const orvtest::TempHome &home, QUdpSocket &colector)
{
    for (const char *f : {"dxfile.dat", "divisiones.csv", "dxclist.qdx"})
        QFile::link(QDir(orvtest::BinDir()).filePath(QLatin1String(f)), home.file(QLatin1String(f)));
    if (!colector.bind(QHostAddress::LocalHost, 0))
        return false;
    return orvtest::WriteAll(
        home.file(QStringLiteral("config.ini")),
        QStringLiteral("[section 1]\r\nCallsign=EA1ABC\r\nName=Pepe\r\nLocator=IN73dm\r\n"
                       "Latitud=43.5\r\nLongitud=-5.7\r\nMiravelHost=127.0.0.1\r\nMiravelPuerto=%1\r\n")
            .arg(colector.localPort())
            .toUtf8());
}

// Starts `orvtool digi-qso PRUEBA acciones...` in `home`, offscreen.
inline void IniciarDigiQso(QProcess &p, const orvtest::TempHome &home, const QStringList &acciones)
{
    p.setProcessEnvironment(orvtest::EntornoPrograma(home.path()));
    p.start(QStringLiteral(DIGI_ORVTOOL),
            QStringList{QStringLiteral("digi-qso"), QStringLiteral("PRUEBA")} + acciones);
}

} // namespace digitest
