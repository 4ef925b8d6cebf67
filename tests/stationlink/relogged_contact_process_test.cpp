// Three real stations and contacts deleted and logged again: by another
// program at the master, at one slave after another slave's program deleted
// it, at the master while a slave was down, and at a slave after the master
// that saw the deletion died. Each stays on every station, once and with its
// new report, through slave restarts (each a resync that merges the
// master's log book), a promotion and the old master coming back as a
// slave.
#include "station_process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{

using nodetest::Estacion;
using nodetest::MensajeBorrar;
using nodetest::MensajeLog;

// A resync ended on `e` after the `antes` it had ended, and its outbox is
// empty: whatever its merge sent the master was taken there.
bool Resincronizada(const Estacion &e, int antes)
{
    return nodetest::Esperar([&] { return e.Resyncs() > antes && e.BuzonVacio(); }, 90000);
}

class RegistradoDeNuevo : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(nodetest::Programa()));
        ASSERT_TRUE(nodetest::ArrancarTres(a, b, c));
    }
    // Another program logs `call` at `en` and the contact reaches every
    // station running; then the same for its deletion, from `borra`.
    void LogYBorrado(Estacion &en, Estacion &borra, const QString &call)
    {
        ASSERT_TRUE(en.EnviarTexto(MensajeLog(call), 200));
        ASSERT_TRUE(nodetest::EnTodas({&a, &b, &c}, call, 1)) << nodetest::Informe(borra);
        ASSERT_TRUE(borra.EnviarTexto(MensajeBorrar(call), 200));
        ASSERT_TRUE(nodetest::EnTodas({&a, &b, &c}, call, 0)) << nodetest::Informe(borra);
    }
    Estacion a, b, c;
};

TEST_F(RegistradoDeNuevo, StaysOnEveryStationThroughRestartsAPromotionAndTheOldMasterBack)
{
    const QStringList llamadas{"EA3XYZ", "EA3XYB", "EA3XYC", "EA3XYD"};
    ASSERT_NO_FATAL_FAILURE(LogYBorrado(a, a, "EA3XYZ"));
    ASSERT_NO_FATAL_FAILURE(LogYBorrado(b, c, "EA3XYB"));
    ASSERT_NO_FATAL_FAILURE(LogYBorrado(a, a, "EA3XYC"));
    ASSERT_NO_FATAL_FAILURE(LogYBorrado(a, a, "EA3XYD"));

    // Logged again with a new report, seconds later: at the master, at the
    // slave that logged it first, and at the master while C is down.
    ASSERT_TRUE(a.EnviarTexto(MensajeLog("EA3XYZ", "57"), 3000));
    ASSERT_TRUE(b.EnviarTexto(MensajeLog("EA3XYB", "57")));
    ASSERT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA3XYB", 1, kColRstE, "57")) << nodetest::Informe(c);
    c.Parar();
    ASSERT_TRUE(a.EnviarTexto(MensajeLog("EA3XYC", "57")));
    for (const char *call : {"EA3XYZ", "EA3XYC"})
        ASSERT_TRUE(nodetest::EnTodas({&a, &b}, call, 1, kColRstE, "57")) << nodetest::Informe(b);

    // Both slaves start again; each merges the master's log book.
    const int rb = b.Resyncs(), rc = c.Resyncs();
    b.Parar();
    for (Estacion *e : {&b, &c})
        ASSERT_TRUE(e->Arrancar(nodetest::kArgsEsclavo));
    ASSERT_TRUE(Resincronizada(b, rb)) << nodetest::Informe(b);
    ASSERT_TRUE(Resincronizada(c, rc)) << nodetest::Informe(c);
    QThread::msleep(2000);
    for (const char *call : {"EA3XYZ", "EA3XYB", "EA3XYC"})
        EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, call, 1, kColRstE, "57")) << call << "\n"
                                                                              << nodetest::Informe(c);

    // The master dies and B takes over; C's program logs EA3XYD again; the
    // old master comes back as B's slave with the tombstone it made.
    a.Parar(SIGKILL);
    b.Parar();
    ASSERT_TRUE(b.Arrancar(nodetest::kArgsMaestro));
    ASSERT_TRUE(b.Escucha(52008, 60000)) << nodetest::Informe(b);
    ASSERT_TRUE(c.EnviarTexto(MensajeLog("EA3XYD", "57")));
    ASSERT_TRUE(nodetest::EnTodas({&b, &c}, "EA3XYD", 1, kColRstE, "57", 120000)) << nodetest::Informe(c);
    ASSERT_TRUE(orvtest::WriteAll(a.home.file("config.ini"),
                                  orvtest::ReadAll(a.home.file("config.ini")) + nodetest::HaciaMaestro(b)));
    const int ra = a.Resyncs();
    ASSERT_TRUE(a.Arrancar(nodetest::kArgsEsclavo));
    ASSERT_TRUE(Resincronizada(a, ra)) << nodetest::Informe(a);
    QThread::msleep(2000);
    for (const QString &call : llamadas)
        EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, call, 1, kColRstE, "57")) << call.toStdString() << "\n"
                                                                              << nodetest::Informe(a);

    for (Estacion *e : {&a, &b, &c}) {
        e->Parar();
        EXPECT_EQ(e->p.exitCode(), 0);
    }
    EXPECT_EQ(a.Contactos(), b.Contactos());
    EXPECT_EQ(b.Contactos(), c.Contactos());
    EXPECT_EQ(b.Contactos().size(), llamadas.size());
}

} // namespace
