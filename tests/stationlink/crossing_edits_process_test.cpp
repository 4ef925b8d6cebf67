// Three real stations and edits that cross: other programs at two stations
// change one contact in the same moment (both stations held stopped while
// the edits are written, so each applies its own first). The master's order
// decides: every station ends with the value the master applied last, two
// call changes leave one contact, a call change behind the master's
// deletion does not bring the contact back, a slave's deletion behind the
// master's call change deletes the renamed contact, and an edit that would
// give a contact another contact's key is refused. After the slaves start again
// (each a resync) every station holds the same rows, cell by cell.
#include "station_process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{

using nodetest::AlMismoTiempo;
using nodetest::Cambio;
using nodetest::Estacion;

class EdicionesCruzadas : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(nodetest::Programa()));
        ASSERT_TRUE(nodetest::ArrancarTres(a, b, c));
        for (const char *call : {"EA5CRU", "EA5CAL", "EA5DEL", "EA5REN", "EA5UNO", "EA5DOS"})
            ASSERT_TRUE(a.EnviarTexto(nodetest::MensajeLog(call), 200));
        for (const char *call : {"EA5CRU", "EA5CAL", "EA5DEL", "EA5REN", "EA5UNO", "EA5DOS"})
            ASSERT_TRUE(nodetest::EnTodas({&a, &b, &c}, call, 1)) << nodetest::Informe(c);
    }
    // The value of `columna` in the contact of `call` on every station is
    // the master's (`valor` when given), and stays so.
    bool ComoElMaestro(const QString &call, int columna, const QString &valor = {})
    {
        auto iguales = [&] {
            const QString v = a.Filas(call).value(0).value(columna);
            return !v.isEmpty() && (valor.isEmpty() || v == valor) &&
                   b.Filas(call).value(0).value(columna) == v && c.Filas(call).value(0).value(columna) == v;
        };
        if (!nodetest::Esperar(iguales, 30000))
            return false;
        QThread::msleep(3000);
        return iguales();
    }
    // How many of these calls each station holds, when all agree; -1 when
    // they differ.
    int Cuantas(const QStringList &llamadas)
    {
        QList<int> n;
        for (const Estacion *e : {&a, &b, &c}) {
            int k = 0;
            for (const QString &l : llamadas)
                k += int(e->Filas(l).size());
            n << k;
        }
        return n.count(n[0]) == 3 ? n[0] : -1;
    }
    Estacion a, b, c;
};

TEST_F(EdicionesCruzadas, EndWithTheMastersOrderOnEveryStation)
{
    // Comments at the master and at a slave in the same moment. Every
    // station can hold the first of them for a moment before the master
    // has ordered the second (a slave in its resync holds the master's
    // messages, and its book shows the older comment for seconds on a
    // loaded machine): what every station ends with is the comment of the
    // last edit the master applied.
    const int ordenadas = a.EdicionesAplicadas();
    AlMismoTiempo(
        {{&a, Cambio("EA5CRU", "COMMENT", "DESDE A")}, {&b, Cambio("EA5CRU", "COMMENT", "DESDE B")}});
    ASSERT_TRUE(nodetest::Esperar([&] { return a.EdicionesAplicadas() >= ordenadas + 2; }, 30000))
        << nodetest::Informe(a);
    const QString ultimo = a.CampoUltimaEdicion("COMMENT");
    EXPECT_TRUE(QStringList({"DESDE A", "DESDE B"}).contains(ultimo)) << nodetest::Informe(a);
    EXPECT_TRUE(ComoElMaestro("EA5CRU", kColComentarios, ultimo)) << nodetest::Informe(b);

    // Calls changed at two slaves; a call changed at a slave while the
    // master deletes the contact.
    AlMismoTiempo({{&b, Cambio("EA5CAL", "CALL", "EA5CAB")}, {&c, Cambio("EA5CAL", "CALL", "EA5CAC")}});
    AlMismoTiempo({{&a, nodetest::MensajeBorrar("EA5DEL")}, {&b, Cambio("EA5DEL", "CALL", "EA5DEX")}});
    // A slave deletes a contact while the master changes its call.
    AlMismoTiempo({{&a, Cambio("EA5REN", "CALL", "EA5RNX")}, {&b, nodetest::MensajeBorrar("EA5REN")}});
    // An edit that would give EA5UNO the key of EA5DOS, at a slave and at
    // the master.
    for (Estacion *e : {&b, &a})
        ASSERT_TRUE(e->EnviarTexto(Cambio("EA5UNO", "CALL", "EA5DOS"), 200));
    ASSERT_TRUE(a.EnviarTexto(nodetest::MensajeLog("EA5MRK"), 200));
    ASSERT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA5MRK", 1)) << nodetest::Informe(b);

    // The slaves start again: each merges the master's log book.
    for (Estacion *e : {&b, &c}) {
        const int antes = e->Resyncs();
        e->Parar();
        ASSERT_TRUE(e->Arrancar(nodetest::kArgsEsclavo));
        ASSERT_TRUE(nodetest::Esperar([&] { return e->Resyncs() > antes && e->BuzonVacio(); }, 90000))
            << nodetest::Informe(*e);
    }
    QThread::msleep(2000);
    EXPECT_EQ(Cuantas({"EA5CAL", "EA5CAB", "EA5CAC"}), 1) << nodetest::Informe(c);
    EXPECT_EQ(Cuantas({"EA5DEL", "EA5DEX"}), 0) << nodetest::Informe(b);
    EXPECT_EQ(Cuantas({"EA5REN", "EA5RNX"}), 0) << nodetest::Informe(a);
    for (const char *call : {"EA5UNO", "EA5DOS"})
        EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, call, 1)) << call << nodetest::Informe(b);
    EXPECT_TRUE(ComoElMaestro("EA5CRU", kColComentarios));

    nodetest::TerminanIguales(a, b, c);
}

} // namespace
