// Three real stations and edits made where no running master saw them:
// under a slave that took over as master after a power cut, at that
// promoted master itself, at a station whose link was off, and the same
// contacts edited on both sides while the stations were apart. After the
// next power cut everyone starts with the usual command lines (the old
// master as master again) and the station whose link was off joins: every
// station ends with each contact's last value, cell by cell.
#include "station_process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{

using nodetest::Estacion;

QString Comentario(const QString &call, const QString &texto)
{
    return nodetest::MensajeEditar(call, {{QStringLiteral("COMMENT"), texto}});
}

// The comment of `call` in the station's book.
QString ComentarioEn(const Estacion &e, const QString &call)
{
    return e.Filas(call).value(0).value(kColComentarios);
}

TEST(EdicionesSeparadas, EndWithTheirLastValueOnEveryStation)
{
    Estacion a, b, c;
    ASSERT_TRUE(nodetest::TresConContactos(a, b, c, {"EA6PRO", "EA6PRM", "EA6OFF", "EA6CRU", "EA6CRV"}))
        << nodetest::Informe(c);

    // Power cut. B comes back as master with C as its slave; A, the old
    // master, runs on its own with its link off.
    for (Estacion *e : {&a, &b, &c})
        e->Parar(SIGKILL);
    const int resyncsC = c.Resyncs();
    ASSERT_TRUE(nodetest::Configurar(c, nodetest::HaciaMaestro(b)));
    ASSERT_TRUE(b.Arrancar(nodetest::kArgsMaestro));
    ASSERT_TRUE(b.Escucha(52008, 30000)) << nodetest::Informe(b);
    ASSERT_TRUE(c.Arrancar(nodetest::kArgsEsclavo));
    ASSERT_TRUE(a.Arrancar(nodetest::kArgsSoloAbrir));
    for (Estacion *e : {&a, &c})
        ASSERT_TRUE(e->Escucha(52001, 30000)) << nodetest::Informe(*e);
    ASSERT_TRUE(nodetest::Esperar([&] { return c.Resyncs() > resyncsC; }, 60000)) << nodetest::Informe(c);

    // Edits under the promoted master, from its slave and at itself; the
    // same contacts edited apart, the later value a second after the other.
    ASSERT_TRUE(c.EnviarTexto(Comentario("EA6PRO", "DE C BAJO B"), 200));
    ASSERT_TRUE(b.EnviarTexto(Comentario("EA6PRM", "DE B MAESTRO"), 200));
    ASSERT_TRUE(a.EnviarTexto(Comentario("EA6CRU", "DE A ANTES"), 200));
    ASSERT_TRUE(b.EnviarTexto(Comentario("EA6CRV", "DE B ANTES"), 200));
    ASSERT_TRUE(b.EnviarTexto(Comentario("EA6CRU", "DE B DESPUES"), 1200));
    ASSERT_TRUE(a.EnviarTexto(Comentario("EA6CRV", "DE A DESPUES"), 200));
    for (const char *call : {"EA6PRO", "EA6PRM", "EA6CRU"})
        ASSERT_TRUE(nodetest::EnTodas({&b, &c}, call, 1, kColComentarios,
                                      call == QLatin1String("EA6PRO")   ? "DE C BAJO B"
                                      : call == QLatin1String("EA6PRM") ? "DE B MAESTRO"
                                                                        : "DE B DESPUES"))
            << call << nodetest::Informe(c);
    ASSERT_TRUE(nodetest::EnTodas({&a}, "EA6CRV", 1, kColComentarios, "DE A DESPUES"))
        << nodetest::Informe(a);

    // Power cut again. C comes back first with its link off and edits.
    for (Estacion *e : {&a, &b, &c})
        e->Parar(SIGKILL);
    ASSERT_TRUE(c.Arrancar(nodetest::kArgsSoloAbrir));
    ASSERT_TRUE(c.Escucha(52001, 30000)) << nodetest::Informe(c);
    ASSERT_TRUE(c.EnviarTexto(Comentario("EA6OFF", "DE C SIN ENLACE"), 200));
    ASSERT_TRUE(nodetest::EnTodas({&c}, "EA6OFF", 1, kColComentarios, "DE C SIN ENLACE"));
    c.Parar();

    // Everyone's usual command lines: A master, B and C its slaves.
    for (Estacion *e : {&b, &c})
        ASSERT_TRUE(nodetest::Configurar(*e, nodetest::HaciaMaestro(a)));
    ASSERT_TRUE(a.Arrancar(nodetest::kArgsMaestro));
    ASSERT_TRUE(a.Escucha(52008, 30000)) << nodetest::Informe(a);
    for (Estacion *e : {&b, &c})
        ASSERT_TRUE(e->Arrancar(nodetest::kArgsEsclavo));

    const struct {
        const char *call, *valor;
    } finales[] = {{"EA6PRO", "DE C BAJO B"},
                   {"EA6PRM", "DE B MAESTRO"},
                   {"EA6OFF", "DE C SIN ENLACE"},
                   {"EA6CRU", "DE B DESPUES"},
                   {"EA6CRV", "DE A DESPUES"}};
    auto Todos = [&] {
        for (const auto &f : finales)
            for (const Estacion *e : {&a, &b, &c})
                if (ComentarioEn(*e, f.call) != QLatin1String(f.valor))
                    return false;
        return b.BuzonVacio() && c.BuzonVacio();
    };
    EXPECT_TRUE(nodetest::Esperar(Todos, 90000)) << nodetest::Informe(b) << nodetest::Informe(a);
    for (const auto &f : finales)
        for (const Estacion *e : {&a, &b, &c})
            EXPECT_EQ(ComentarioEn(*e, f.call), QString::fromLatin1(f.valor))
                << f.call << " " << e->ip.toStdString();

    nodetest::TerminanIguales(a, b, c);
}

} // namespace
