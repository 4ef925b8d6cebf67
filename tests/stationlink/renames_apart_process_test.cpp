// Three real stations and calls changed while the stations were apart:
// after a power cut the master runs alone and both slaves run with their
// link off. A call changed at a slave and at the master, the same call
// changed differently at both slaves, a call changed at a slave whose old
// call the master deleted, a call changed at a slave after it edited the
// comment the master edited later, and a call changed at one slave while
// the other edited the comment (with the master changing the call too,
// or not). The slaves join again one after the other
// in both orders, or together, and a power cut strikes during the join:
// every station ends with one contact for each, or none for the deleted
// one, cell by cell the same.
#include "station_process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{

using nodetest::Cambio;
using nodetest::Estacion;

enum class Orden { CPrimero, BPrimero, Juntas };

class RenombresAparte : public ::testing::TestWithParam<Orden>
{
  protected:
    // Started as a slave of A again.
    void ComoEsclava(Estacion &e)
    {
        ASSERT_TRUE(nodetest::Configurar(e, nodetest::HaciaMaestro(a)));
        ASSERT_TRUE(e.Arrancar(nodetest::kArgsEsclavo));
    }
    // Its first merge since it started again, then a power cut, then it
    // starts again as a slave.
    void UneConCorte(std::initializer_list<Estacion *> es)
    {
        QList<int> antes;
        for (Estacion *e : es) {
            antes << e->Resyncs();
            e->Parar();
            ComoEsclava(*e);
        }
        int i = 0;
        for (Estacion *e : es) {
            const int n = antes[i++];
            ASSERT_TRUE(nodetest::Esperar([&] { return e->Resyncs() > n; }, 90000)) << nodetest::Informe(*e);
        }
        antes.clear();
        for (Estacion *e : es) {
            e->Parar(SIGKILL);
            antes << e->Resyncs();
            ComoEsclava(*e);
        }
        i = 0;
        for (Estacion *e : es) {
            const int n = antes[i++];
            ASSERT_TRUE(nodetest::Esperar([&] { return e->Resyncs() > n && e->BuzonVacio(); }, 90000))
                << nodetest::Informe(*e);
        }
    }
    Estacion a, b, c;
};

TEST_P(RenombresAparte, EndAsOneContactOnEveryStation)
{
    ASSERT_TRUE(
        nodetest::TresConContactos(a, b, c, {"EA5CC1", "EA5CC2", "EA5CC3", "EA5CC4", "EA5CC5", "EA5CC6"}))
        << nodetest::Informe(c);

    // Power cut: A comes back as master on its own, B and C with their
    // link off.
    for (Estacion *e : {&a, &b, &c})
        e->Parar(SIGKILL);
    ASSERT_TRUE(a.Arrancar(nodetest::kArgsMaestro));
    for (Estacion *e : {&b, &c}) {
        ASSERT_TRUE(nodetest::Configurar(*e));
        ASSERT_TRUE(e->Arrancar(nodetest::kArgsSoloAbrir));
    }
    for (Estacion *e : {&a, &b, &c})
        ASSERT_TRUE(e->Escucha(52001, 30000)) << nodetest::Informe(*e);

    // Apart; each change a second after the one before it where the clocks
    // settle them.
    ASSERT_TRUE(a.EnviarTexto(Cambio("EA5CC1", "CALL", "EA5CA1"), 200));
    ASSERT_TRUE(c.EnviarTexto(Cambio("EA5CC1", "CALL", "EA5CX1"), 1200));
    ASSERT_TRUE(b.EnviarTexto(Cambio("EA5CC2", "CALL", "EA5CB2"), 200));
    ASSERT_TRUE(c.EnviarTexto(Cambio("EA5CC2", "CALL", "EA5CX2"), 200));
    ASSERT_TRUE(a.EnviarTexto(nodetest::MensajeBorrar("EA5CC3"), 200));
    ASSERT_TRUE(c.EnviarTexto(Cambio("EA5CC3", "CALL", "EA5CX3"), 200));
    ASSERT_TRUE(c.EnviarTexto(Cambio("EA5CC4", "COMMENT", "DE C"), 200));
    ASSERT_TRUE(a.EnviarTexto(Cambio("EA5CC4", "COMMENT", "DE A"), 1200));
    ASSERT_TRUE(c.EnviarTexto(Cambio("EA5CC4", "CALL", "EA5CX4"), 1200));
    ASSERT_TRUE(b.EnviarTexto(Cambio("EA5CC5", "COMMENT", "DE B"), 200));
    ASSERT_TRUE(c.EnviarTexto(Cambio("EA5CC5", "CALL", "EA5CX5"), 200));
    ASSERT_TRUE(b.EnviarTexto(Cambio("EA5CC6", "COMMENT", "DE B"), 200));
    ASSERT_TRUE(a.EnviarTexto(Cambio("EA5CC6", "CALL", "EA5CA6"), 200));
    ASSERT_TRUE(c.EnviarTexto(Cambio("EA5CC6", "CALL", "EA5CX6"), 1200));
    ASSERT_TRUE(nodetest::EnTodas({&a}, "EA5CA6", 1)) << nodetest::Informe(a);
    ASSERT_TRUE(nodetest::EnTodas({&a}, "EA5CA1", 1)) << nodetest::Informe(a);
    ASSERT_TRUE(nodetest::EnTodas({&a}, "EA5CC4", 1, kColComentarios, "DE A")) << nodetest::Informe(a);
    ASSERT_TRUE(nodetest::EnTodas({&a}, "EA5CC3", 0)) << nodetest::Informe(a);
    ASSERT_TRUE(nodetest::EnTodas({&b}, "EA5CC5", 1, kColComentarios, "DE B")) << nodetest::Informe(b);
    ASSERT_TRUE(nodetest::EnTodas({&b}, "EA5CB2", 1)) << nodetest::Informe(b);
    ASSERT_TRUE(nodetest::EnTodas({&b}, "EA5CC6", 1, kColComentarios, "DE B")) << nodetest::Informe(b);
    for (const char *call : {"EA5CX1", "EA5CX2", "EA5CX3", "EA5CX5", "EA5CX6"})
        ASSERT_TRUE(nodetest::EnTodas({&c}, call, 1)) << call << nodetest::Informe(c);
    ASSERT_TRUE(nodetest::EnTodas({&c}, "EA5CX4", 1, kColComentarios, "DE C")) << nodetest::Informe(c);

    // The slaves join again, with a power cut during the join.
    switch (GetParam()) {
    case Orden::CPrimero:
        UneConCorte({&c});
        UneConCorte({&b});
        break;
    case Orden::BPrimero:
        UneConCorte({&b});
        UneConCorte({&c});
        break;
    case Orden::Juntas:
        UneConCorte({&b, &c});
        break;
    }

    // Two changes of one call: the later one.
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA5CX1", 1, -1, {}, 60000))
        << nodetest::Informe(c) << nodetest::Informe(a) << nodetest::Informe(b);
    // Two changes made apart: one contact, the same everywhere.
    EXPECT_TRUE(nodetest::Esperar(
        [&] {
            int cuantas = -1;
            for (const Estacion *e : {&a, &b, &c}) {
                const int n = int(e->Filas("EA5CB2").size() + e->Filas("EA5CX2").size());
                if (n != 1 || (cuantas >= 0 && e->Filas("EA5CB2").size() != qsizetype(cuantas)))
                    return false;
                cuantas = int(e->Filas("EA5CB2").size());
            }
            return true;
        },
        60000))
        << nodetest::Informe(b) << nodetest::Informe(c);
    // The deletion of the old call deletes the renamed contact.
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA5CX3", 0)) << nodetest::Informe(c);
    // The master's later edit of the comment stands on the renamed contact.
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA5CX4", 1, kColComentarios, "DE A"))
        << nodetest::Informe(c) << nodetest::Informe(a);
    // B's edit of the old call reaches the contact C renamed, also when the
    // master renamed it too.
    for (const char *call : {"EA5CX5", "EA5CX6"})
        EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, call, 1, kColComentarios, "DE B"))
            << call << nodetest::Informe(b) << nodetest::Informe(a);
    for (const char *call : {"EA5CC1", "EA5CA1", "EA5CC2", "EA5CC3", "EA5CC4", "EA5CC5", "EA5CC6", "EA5CA6"})
        EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, call, 0)) << call;
    nodetest::TerminanIguales(a, b, c);
}

INSTANTIATE_TEST_SUITE_P(Orden, RenombresAparte,
                         ::testing::Values(Orden::CPrimero, Orden::BPrimero, Orden::Juntas),
                         [](const ::testing::TestParamInfo<Orden> &i) {
                             return i.param == Orden::CPrimero   ? std::string("CFirst")
                                    : i.param == Orden::BPrimero ? std::string("BFirst")
                                                                 : std::string("Together");
                         });

} // namespace
