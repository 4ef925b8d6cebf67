// Three real stations on one machine, each on its own loopback address: a
// master and two slaves. Contacts taken on each reach the other two; a slave
// killed while contacts were taken elsewhere catches up through the resync
// (the master's log book downloaded from its file server and merged) when it
// runs again; after the master is killed, a slave takes over through the
// promotion check and the other slave follows it. At the end every station
// still running holds the same contact rows.
#include "station_process.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using nodetest::Esperar;
using nodetest::Estacion;

// The contact rows of a station's log book, each without its number and its
// time of entry (both are the station's own), in one order.
QList<GridRow> Filas(const Estacion &e)
{
    QList<GridRow> r;
    for (GridRow f : fakelbk::Decode(e.home.file("logs/NODO.lbk")).mid(1)) {
        if (f.size() <= kColUnix || f[kColNumeral] == ">>" || f[kColDistintivo].trimmed().isEmpty())
            continue;
        f[kColNumeral].clear();
        f[kColUnix].clear();
        r << f;
    }
    std::sort(r.begin(), r.end(),
              [](const GridRow &a, const GridRow &b) { return a.join('|') < b.join('|'); });
    return r;
}

bool Tiene(const Estacion &e, const QStringList &llamadas)
{
    const QStringList l = e.Llamadas();
    return std::all_of(llamadas.begin(), llamadas.end(), [&](const QString &c) { return l.count(c) == 1; });
}

// What a station holds and its traces, for a failure.
std::string Contar(const Estacion &e)
{
    std::string r = (e.ip + ": " + e.Llamadas().join(',') + "\n").toStdString();
    for (const QString &f : QDir(e.home.path()).entryList({"*.log"}, QDir::Files))
        r += "--- " + f.toStdString() + "\n" + orvtest::ReadAll(e.home.file(f)).right(4000).toStdString();
    return r;
}

TEST(TresEstaciones, ConvergeAfterChangesOnEachASlaveRestartAndAPromotion)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion a, b, c;
    ASSERT_TRUE(a.Preparar(red + "2"));
    const QByteArray haciaA = "MasterIP=" + a.ip.toLatin1() + "\r\nRemoteLog=NODO\r\n";
    ASSERT_TRUE(b.Preparar(red + "3", haciaA));
    ASSERT_TRUE(c.Preparar(red + "4", haciaA));
    const QStringList maestro{"--abrir", "NODO", "--rol", "maestro"};
    const QStringList esclavo{"--abrir", "NODO", "--rol", "esclavo"};

    ASSERT_TRUE(a.Arrancar(maestro));
    ASSERT_TRUE(a.Escucha(52008, 30000)) << a.p.readAllStandardError().toStdString();
    ASSERT_TRUE(a.Escucha(31021, 5000)) << "the master's file server is up with the role";
    ASSERT_TRUE(b.Arrancar(esclavo));
    ASSERT_TRUE(c.Arrancar(esclavo));
    ASSERT_TRUE(b.Escucha(52001, 30000));
    ASSERT_TRUE(c.Escucha(52001, 30000));

    // A contact on each station reaches the other two.
    ASSERT_TRUE(b.EnviarApi("EA1BBB"));
    ASSERT_TRUE(c.EnviarApi("EA1CCC"));
    ASSERT_TRUE(a.EnviarApi("EA1AAA"));
    QStringList todas{"EA1AAA", "EA1BBB", "EA1CCC"};
    for (Estacion *e : {&a, &b, &c})
        ASSERT_TRUE(Esperar([&] { return Tiene(*e, todas); }, 60000)) << Contar(*e);

    // A slave dies; the master and the other slave go on taking contacts.
    c.Parar(SIGKILL);
    ASSERT_TRUE(a.EnviarApi("EA2AAA"));
    ASSERT_TRUE(b.EnviarApi("EA2BBB"));
    todas << "EA2AAA"
          << "EA2BBB";
    for (Estacion *e : {&a, &b})
        ASSERT_TRUE(Esperar([&] { return Tiene(*e, todas); }, 60000)) << Contar(*e);

    // Back again, it has missed both: the resync brings them in.
    ASSERT_TRUE(c.Arrancar(esclavo));
    ASSERT_TRUE(Esperar([&] { return Tiene(c, todas); }, 90000)) << Contar(c);

    // The master dies; a slave takes the role after the check finds no
    // master, and the other slave finds it among the peers it was told of.
    a.Parar(SIGKILL);
    b.Parar();
    ASSERT_TRUE(b.Arrancar(maestro));
    ASSERT_TRUE(b.Escucha(52008, 60000)) << b.p.readAllStandardError().toStdString();
    ASSERT_TRUE(b.Escucha(31021, 5000));
    ASSERT_TRUE(c.EnviarApi("EA3CCC"));
    ASSERT_TRUE(b.EnviarApi("EA3BBB"));
    todas << "EA3BBB"
          << "EA3CCC";
    for (Estacion *e : {&b, &c})
        ASSERT_TRUE(Esperar([&] { return Tiene(*e, todas); }, 120000)) << Contar(*e);

    for (Estacion *e : {&b, &c}) {
        e->Parar();
        EXPECT_EQ(e->p.exitCode(), 0);
    }
    EXPECT_EQ(Filas(b), Filas(c));
    EXPECT_EQ(Filas(b).size(), todas.size());
}

} // namespace
