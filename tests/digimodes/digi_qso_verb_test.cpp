// orvtool digi-qso: the whole program offscreen with the digital modes
// window on silent engines, a log book created when missing, the actions
// run in order and every message printed.
#include "orv_test.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace
{

TEST(DigiQsoVerb, CreatesTheBookRunsTheActionsAndReports)
{
    orvtest::TempHome home;
    for (const char *f : {"dxfile.dat", "divisiones.csv", "dxclist.qdx"})
        QFile::link(QDir(orvtest::BinDir()).filePath(QLatin1String(f)), home.file(QLatin1String(f)));
    // Reports go to a collector on loopback.
    QUdpSocket collector;
    ASSERT_TRUE(collector.bind(QHostAddress::LocalHost, 0));
    orvtest::WriteAll(
        home.file(QStringLiteral("config.ini")),
        QStringLiteral("[section 1]\r\nCallsign=EA1ABC\r\nName=Pepe\r\nLocator=IN73dm\r\n"
                       "Latitud=43.5\r\nLongitud=-5.7\r\nMiravelHost=127.0.0.1\r\nMiravelPuerto=%1\r\n")
            .arg(collector.localPort())
            .toUtf8());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORV_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(DIGI_ORVTOOL),
            {QStringLiteral("digi-qso"), QStringLiteral("PRUEBA"), QStringLiteral("CBMode=1"),
             QStringLiteral("Frecuencia=14080.000 RTTY"), QStringLiteral("Recibe=CQ DE EA4ABC K\\r"),
             QStringLiteral("Doble=EA4ABC"), QStringLiteral("Edit7=5"),
             QStringLiteral("Frecuencia=1.2 FOO")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The unknown preset stops the run with its error; the rest ran.
    EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Frecuencia=1.2 FOO"))) << err.toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("mensaje: No has escrito un Municipio"))) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("contactos: 0\n"))) << out.toStdString();
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("logs/PRUEBA.lbh"))));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("logs/PRUEBA.lbk"))));
    // The window was shown and closed: its settings were written.
    const QByteArray ini = orvtest::ReadAll(home.file(QStringLiteral("config.ini")));
    EXPECT_TRUE(ini.contains("mirvmap=true")) << ini.constData();
    EXPECT_TRUE(ini.contains("DigiAFCLevel=12")) << ini.constData();
}

} // namespace
