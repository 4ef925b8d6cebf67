// Three real stations and a contact's call changed at the master while
// other changes name the contact by its old key: an edit of another field
// crossing it (both stand everywhere, each crossing repeated), an edit that
// names the old key after every station applied the change, a slave's
// deletion of the old key reaching a master that restarted after the
// change, and an edit and a deletion made at a station whose link was off
// while the master changed the call. An edit the master refuses reaches no
// other slave. Every station ends with the same rows, cell by cell.
// And the other way round, with two stations: a call changed at a slave
// whose link was off, while the master edited other fields of that
// contact; once the slave joins, every station has the new call with the
// master's edits.
#include "station_process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{

using nodetest::AlMismoTiempo;
using nodetest::Cambio;
using nodetest::Estacion;

class LlamadaCambiada : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(nodetest::Programa()));
        ASSERT_TRUE(nodetest::ArrancarTres(a, b, c));
    }
    void Registrar(const QStringList &llamadas)
    {
        for (const QString &call : llamadas)
            ASSERT_TRUE(a.EnviarTexto(nodetest::MensajeLog(call), 200));
        for (const QString &call : llamadas)
            ASSERT_TRUE(nodetest::EnTodas({&a, &b, &c}, call, 1)) << nodetest::Informe(c);
    }
    // The slave starts again as a slave and has merged the master's book.
    void Reunir(Estacion &e)
    {
        const int antes = e.Resyncs();
        e.Parar();
        ASSERT_TRUE(nodetest::Configurar(e, nodetest::HaciaMaestro(a)));
        ASSERT_TRUE(e.Arrancar(nodetest::kArgsEsclavo));
        ASSERT_TRUE(nodetest::Esperar([&] { return e.Resyncs() > antes && e.BuzonVacio(); }, 90000))
            << nodetest::Informe(e);
    }
    Estacion a, b, c;
};

TEST_F(LlamadaCambiada, AChangeThatNamesTheOldKeyReachesTheRenamedContactEverywhere)
{
    Registrar({"EA7CR1", "EA7CR2", "EA7CR3", "EA7VIE", "EA7DEL"});

    // The master changes a call while a slave edits the comment of the same
    // contact, three times over: both stand on every station.
    for (const char *n : {"1", "2", "3"}) {
        const QString viejo = QStringLiteral("EA7CR") + n, nuevo = QStringLiteral("EA7CX") + n;
        AlMismoTiempo({{&a, Cambio(viejo, "CALL", nuevo)}, {&b, Cambio(viejo, "COMMENT", "DE B")}});
        EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, nuevo, 1, kColComentarios, "DE B"))
            << nuevo.toStdString() << nodetest::Informe(a) << nodetest::Informe(b) << nodetest::Informe(c);
        EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, viejo, 0)) << nodetest::Informe(a);
    }

    // Every station has the new call; a program at a slave still names the
    // old one.
    ASSERT_TRUE(a.EnviarTexto(Cambio("EA7VIE", "CALL", "EA7NUE"), 200));
    ASSERT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA7NUE", 1)) << nodetest::Informe(c);
    ASSERT_TRUE(c.EnviarTexto(Cambio("EA7VIE", "COMMENT", "DE C"), 200));
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA7NUE", 1, kColComentarios, "DE C"))
        << nodetest::Informe(c);

    // A slave deletes a contact whose call the master changes; the master
    // restarts before the deletion reaches it.
    orvtest::Senal(b.p, SIGSTOP);
    ASSERT_TRUE(a.EnviarTexto(Cambio("EA7DEL", "CALL", "EA7DLX"), 200));
    ASSERT_TRUE(nodetest::EnTodas({&a, &c}, "EA7DLX", 1)) << nodetest::Informe(a);
    a.Parar();
    ASSERT_TRUE(b.EnviarTexto(nodetest::MensajeBorrar("EA7DEL"), 0));
    orvtest::Senal(b.p, SIGCONT);
    ASSERT_TRUE(a.Arrancar(nodetest::kArgsMaestro));
    ASSERT_TRUE(a.Escucha(52008, 30000)) << nodetest::Informe(a);
    ASSERT_TRUE(nodetest::Esperar([&] { return b.Filas("EA7DEL").isEmpty(); }, 30000))
        << nodetest::Informe(b);
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA7DLX", 0, -1, {}, 90000)) << nodetest::Informe(a);
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA7DEL", 0)) << nodetest::Informe(b);

    // Every slave merges the master's book again: nothing comes back.
    for (Estacion *e : {&b, &c})
        Reunir(*e);
    for (const char *call : {"EA7CX1", "EA7CX2", "EA7CX3"})
        EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, call, 1, kColComentarios, "DE B")) << call;
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA7DLX", 0)) << nodetest::Informe(b);
    nodetest::TerminanIguales(a, b, c);
}

TEST_F(LlamadaCambiada, ChangesMadeApartReachTheContactTheMasterRenamed)
{
    Registrar({"EA7APE", "EA7APB", "EA7APR"});

    // C runs on its own with its link off while the master changes calls.
    c.Parar();
    ASSERT_TRUE(nodetest::Configurar(c));
    ASSERT_TRUE(c.Arrancar(nodetest::kArgsSoloAbrir));
    ASSERT_TRUE(c.Escucha(52001, 30000)) << nodetest::Informe(c);
    ASSERT_TRUE(a.EnviarTexto(Cambio("EA7APE", "CALL", "EA7APX"), 200));
    ASSERT_TRUE(a.EnviarTexto(Cambio("EA7APB", "CALL", "EA7APY"), 200));
    ASSERT_TRUE(nodetest::EnTodas({&a, &b}, "EA7APY", 1)) << nodetest::Informe(a) << nodetest::Informe(b);
    ASSERT_TRUE(c.EnviarTexto(Cambio("EA7APE", "COMMENT", "APARTE"), 200));
    ASSERT_TRUE(c.EnviarTexto(nodetest::MensajeBorrar("EA7APB"), 200));
    ASSERT_TRUE(nodetest::EnTodas({&c}, "EA7APE", 1, kColComentarios, "APARTE")) << nodetest::Informe(c);
    ASSERT_TRUE(nodetest::EnTodas({&c}, "EA7APB", 0)) << nodetest::Informe(c);

    // C joins as a slave again.
    Reunir(c);
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA7APX", 1, kColComentarios, "APARTE", 60000))
        << nodetest::Informe(c) << nodetest::Informe(a);
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA7APE", 0)) << nodetest::Informe(c);
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA7APY", 0, -1, {}, 60000)) << nodetest::Informe(a);
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA7APR", 1));

    // The master deletes a contact while a slave edits it: the edit is
    // refused and passed on to nobody. The master refuses it when it comes
    // after the deletion; when the deletion reaches the slave before the
    // slave has taken its program's edit (a loaded machine runs them in
    // either order), the slave refuses it itself and sends nothing.
    AlMismoTiempo({{&a, nodetest::MensajeBorrar("EA7APR")}, {&b, Cambio("EA7APR", "COMMENT", "TARDE")}});
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA7APR", 0)) << nodetest::Informe(b);
    ASSERT_TRUE(nodetest::Esperar(
        [&] {
            return a.TrazaContactos().contains("EDITAR rechazado") ||
                   b.TrazaContactos().contains("EDITAR rechazado");
        },
        20000))
        << nodetest::Informe(a) << nodetest::Informe(b);
    QThread::msleep(3000);
    EXPECT_FALSE(c.TrazaContactos().contains("EDITAR rechazado")) << nodetest::Informe(c);

    Reunir(b);
    nodetest::TerminanIguales(a, b, c);
}

// A slave whose link is off changes two calls while the master edits the
// comment of one (before the change, by the clocks) and the reports of the
// other (after it). The slave joins: the renamed contacts keep the
// master's edits at both stations.
TEST(LlamadaCambiadaAparte, KeepsTheMasterEditsItCrosses)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion a, c;
    ASSERT_TRUE(nodetest::MaestroYEsclavo(nodetest::RedPropia(), a, c));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(c));
    ASSERT_TRUE(c.Escucha(52001, 30000)) << nodetest::Informe(c);
    for (const char *call : {"EA7SCO", "EA7SRS", "EA7SIG"})
        ASSERT_TRUE(a.EnviarTexto(nodetest::MensajeLog(call), 200));
    for (const char *call : {"EA7SCO", "EA7SRS", "EA7SIG"})
        ASSERT_TRUE(nodetest::EnTodas({&a, &c}, call, 1)) << nodetest::Informe(c);

    c.Parar();
    ASSERT_TRUE(nodetest::Configurar(c));
    ASSERT_TRUE(c.Arrancar(nodetest::kArgsSoloAbrir));
    ASSERT_TRUE(c.Escucha(52001, 30000)) << nodetest::Informe(c);
    ASSERT_TRUE(a.EnviarTexto(Cambio("EA7SCO", "COMMENT", "DE A"), 200));
    ASSERT_TRUE(c.EnviarTexto(Cambio("EA7SCO", "CALL", "EA7SCX"), 1200));
    ASSERT_TRUE(c.EnviarTexto(Cambio("EA7SRS", "CALL", "EA7SRX"), 200));
    ASSERT_TRUE(
        a.EnviarTexto(nodetest::MensajeEditar("EA7SRS", {{QStringLiteral("RST_SENT"), QStringLiteral("57")},
                                                         {QStringLiteral("RST_RCVD"), QStringLiteral("55")}}),
                      1200));
    ASSERT_TRUE(nodetest::EnTodas({&a}, "EA7SCO", 1, kColComentarios, "DE A")) << nodetest::Informe(a);
    ASSERT_TRUE(nodetest::EnTodas({&a}, "EA7SRS", 1, kColRstR, "55")) << nodetest::Informe(a);
    ASSERT_TRUE(nodetest::EnTodas({&c}, "EA7SRX", 1)) << nodetest::Informe(c);
    ASSERT_TRUE(nodetest::EnTodas({&c}, "EA7SCX", 1)) << nodetest::Informe(c);

    // C joins as a slave again.
    const int antes = c.Resyncs();
    c.Parar();
    ASSERT_TRUE(nodetest::Configurar(c, nodetest::HaciaMaestro(a)));
    ASSERT_TRUE(c.Arrancar(nodetest::kArgsEsclavo));
    ASSERT_TRUE(nodetest::Esperar([&] { return c.Resyncs() > antes && c.BuzonVacio(); }, 90000))
        << nodetest::Informe(c);
    EXPECT_TRUE(nodetest::EnTodas({&a, &c}, "EA7SCX", 1, kColComentarios, "DE A", 60000))
        << nodetest::Informe(c) << nodetest::Informe(a);
    EXPECT_TRUE(nodetest::EnTodas({&a, &c}, "EA7SRX", 1, kColRstE, "57"))
        << nodetest::Informe(c) << nodetest::Informe(a);
    EXPECT_TRUE(nodetest::EnTodas({&a, &c}, "EA7SRX", 1, kColRstR, "55"));
    for (const char *call : {"EA7SCO", "EA7SRS"})
        EXPECT_TRUE(nodetest::EnTodas({&a, &c}, call, 0)) << call;
    EXPECT_TRUE(nodetest::EnTodas({&a, &c}, "EA7SIG", 1));
    for (Estacion *e : {&a, &c}) {
        e->Parar();
        EXPECT_EQ(e->p.exitCode(), 0) << e->ip.toStdString();
    }
    EXPECT_EQ(a.Contactos(), c.Contactos());
}

} // namespace
