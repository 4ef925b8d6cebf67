// A slave set up by hand, as an old master made into one by writing
// MasterIP into its config.ini: without RemoteLog it shares whichever log
// book its master has open, so it links, its contacts reach the master and
// the master's reach it, and its resync fetches the master's book. A slave
// started with "--rol esclavo" that something still stops says what on its
// error output: no MasterIP, or a master with another book open.
#include "station_process.h"

#include <gtest/gtest.h>

namespace
{

using nodetest::Estacion;
using nodetest::MensajeLog;

// The error output of `e` holds `texto` within `ms`.
bool DiceEnError(Estacion &e, QByteArray &err, const QByteArray &texto, int ms = 30000)
{
    return nodetest::Esperar(
        [&] {
            err += e.p.readAllStandardError();
            return err.contains(texto);
        },
        ms);
}

TEST(EsclavoConfiguradoAMano, LinksWithoutRemoteLogAndSaysWhatStillStopsIt)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro, esclavo, sinMaestro, otroLog;
    ASSERT_TRUE(maestro.Preparar(red + "2"));
    const QByteArray haciaMaestro = "MasterIP=" + maestro.ip.toLatin1() + "\r\n";
    ASSERT_TRUE(esclavo.Preparar(red + "3", haciaMaestro));
    ASSERT_TRUE(sinMaestro.Preparar(red + "4"));
    ASSERT_TRUE(otroLog.Preparar(red + "5", haciaMaestro + "RemoteLog=OTRO\r\n"));
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro));
    ASSERT_TRUE(maestro.Escucha(52008, 30000));
    for (Estacion *e : {&esclavo, &sinMaestro, &otroLog})
        ASSERT_TRUE(nodetest::ArrancarEsclavo(*e));
    ASSERT_TRUE(esclavo.Escucha(52001, 30000));

    ASSERT_TRUE(esclavo.EnviarTexto(MensajeLog("EA5MAN"), 200));
    ASSERT_TRUE(maestro.EnviarTexto(MensajeLog("EA5MAS"), 200));
    for (const char *call : {"EA5MAN", "EA5MAS"})
        EXPECT_TRUE(nodetest::EnTodas({&maestro, &esclavo}, call, 1)) << call << "\n"
                                                                      << nodetest::Informe(esclavo);
    EXPECT_TRUE(nodetest::Esperar([&] { return esclavo.Resyncs() > 0; }, 30000))
        << nodetest::Informe(esclavo);
    EXPECT_TRUE(esclavo.TrazaContactos().contains("log=NODO")) << nodetest::Informe(esclavo);

    QByteArray err;
    EXPECT_TRUE(DiceEnError(sinMaestro, err, "config.ini no tiene MasterIP")) << err.toStdString();
    err.clear();
    EXPECT_TRUE(DiceEnError(otroLog, err, "El maestro no tiene abierto el log \"OTRO\""))
        << err.toStdString();
    err.clear();
    esclavo.Parar();
    EXPECT_EQ(esclavo.p.exitCode(), 0);
    err = esclavo.p.readAllStandardError();
    // A slave that links has nothing to say but, once, that the link runs
    // on the default password.
    EXPECT_EQ(err.count("OrvDesktop:"), 1) << err.toStdString();
    EXPECT_EQ(err.count("OrvDesktop: el enlace usa la contraseña por defecto"), 1) << err.toStdString();
    for (Estacion *e : {&maestro, &sinMaestro, &otroLog}) {
        e->Parar();
        EXPECT_EQ(e->p.exitCode(), 0);
    }
    EXPECT_EQ(maestro.Contactos(), esclavo.Contactos());
}

} // namespace
