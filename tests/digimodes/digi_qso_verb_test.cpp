// orvtool digi-qso: the whole program offscreen with the digital modes
// window on silent engines, a log book created when missing, the actions
// run in order and every message printed.
#include "digi_qso_process.h"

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
    // Reports go to a collector on loopback.
    QUdpSocket collector;
    ASSERT_TRUE(digitest::PrepararDigiQso(home, collector));
    QProcess p;
    digitest::IniciarDigiQso(p, home,
                             {QStringLiteral("CBMode=1"), QStringLiteral("Frecuencia=14080.000 RTTY"),
                              QStringLiteral("Recibe=CQ DE EA4ABC K\\r"), QStringLiteral("Doble=EA4ABC"),
                              QStringLiteral("Edit7=5"), QStringLiteral("Frecuencia=1.2 FOO")});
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
