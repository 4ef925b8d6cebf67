// A slave that linked just before its master died and never learnt its
// peers (it was stopped, SIGSTOP, right after linking) finds the station
// promoted meanwhile: the new master announces itself to the stations it
// knows, and the slave goes there once it runs again, so the LAN does not
// split in two halves that log apart.
#include "station_process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{

using nodetest::Estacion;
using nodetest::MensajeLog;

bool Enlazada(const Estacion &e, const Estacion &maestro, int ms = 30000)
{
    return nodetest::Esperar(
        [&] { return e.TrazaContactos().contains("conectado al master " + maestro.ip + " "); }, ms);
}

TEST(MaestroAnunciado, ASlaveThatNeverLearntItsPeersFollowsTheStationPromotedWhileItWasStopped)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion a, b, c;
    ASSERT_TRUE(nodetest::PrepararTres(nodetest::RedPropia(), a, b, c));
    ASSERT_TRUE(a.Arrancar(nodetest::kArgsMaestro));
    ASSERT_TRUE(a.Escucha(52008, 30000));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(b));
    ASSERT_TRUE(Enlazada(b, a)) << nodetest::Informe(b);
    orvtest::Senal(b.p, SIGSTOP);

    // C links after B, so the master names B to C but never C to B.
    ASSERT_TRUE(nodetest::ArrancarEsclavo(c));
    ASSERT_TRUE(Enlazada(c, a)) << nodetest::Informe(c);
    ASSERT_TRUE(nodetest::Esperar(
        [&] { return orvtest::ReadAll(c.home.file("config.ini")).contains(b.ip.toLatin1()); }, 20000))
        << nodetest::Informe(c);

    // The master dies and C takes over while B is stopped.
    a.Parar(SIGKILL);
    c.Parar();
    ASSERT_TRUE(c.Arrancar(nodetest::kArgsMaestro));
    ASSERT_TRUE(c.Escucha(52008, 30000)) << nodetest::Informe(c);
    EXPECT_FALSE(orvtest::ReadAll(b.home.file("config.ini")).contains(c.ip.toLatin1()));
    orvtest::Senal(b.p, SIGCONT);

    EXPECT_TRUE(Enlazada(b, c)) << nodetest::Informe(b);
    ASSERT_TRUE(b.EnviarTexto(MensajeLog("EA6BBB"), 200));
    ASSERT_TRUE(c.EnviarTexto(MensajeLog("EA6CCC"), 200));
    for (const char *call : {"EA6BBB", "EA6CCC"})
        EXPECT_TRUE(nodetest::EnTodas({&b, &c}, call, 1)) << call << "\n" << nodetest::Informe(b);

    for (Estacion *e : {&b, &c}) {
        e->Parar();
        EXPECT_EQ(e->p.exitCode(), 0);
    }
    EXPECT_EQ(b.Contactos(), c.Contactos());
}

} // namespace
