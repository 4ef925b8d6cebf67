// Three real stations on one machine, each on its own loopback address: a
// master and two slaves. Contacts taken on each reach the other two; a slave
// killed while contacts were taken elsewhere catches up through the resync
// (the master's log book downloaded from its file server and merged) when it
// runs again; after the master is killed, a slave takes over through the
// promotion check and the other slave follows it. At the end every station
// still running holds the same contact rows.
#include "outbox_burst.h"
#include "station_process.h"

#include "stationlink/link_message.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QSet>

namespace
{

using nodetest::Esperar;
using nodetest::Estacion;

using nodetest::PrepararTres;
const QStringList &maestro = nodetest::kArgsMaestro;
const QStringList &esclavo = nodetest::kArgsEsclavo;

bool Tiene(const Estacion &e, const QStringList &llamadas)
{
    const QStringList l = e.Llamadas();
    return std::all_of(llamadas.begin(), llamadas.end(), [&](const QString &c) { return l.count(c) == 1; });
}

TEST(TresEstaciones, ConvergeAfterChangesOnEachASlaveRestartAndAPromotion)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion a, b, c;
    ASSERT_TRUE(PrepararTres(red, a, b, c));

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
        ASSERT_TRUE(Esperar([&] { return Tiene(*e, todas); }, 60000)) << nodetest::Informe(*e);

    // A slave dies; the master and the other slave go on taking contacts.
    c.Parar(SIGKILL);
    ASSERT_TRUE(a.EnviarApi("EA2AAA"));
    ASSERT_TRUE(b.EnviarApi("EA2BBB"));
    todas << "EA2AAA"
          << "EA2BBB";
    for (Estacion *e : {&a, &b})
        ASSERT_TRUE(Esperar([&] { return Tiene(*e, todas); }, 60000)) << nodetest::Informe(*e);

    // Back again, it has missed both: the resync brings them in.
    ASSERT_TRUE(c.Arrancar(esclavo));
    ASSERT_TRUE(Esperar([&] { return Tiene(c, todas); }, 90000)) << nodetest::Informe(c);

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
        ASSERT_TRUE(Esperar([&] { return Tiene(*e, todas); }, 120000)) << nodetest::Informe(*e);

    for (Estacion *e : {&b, &c}) {
        e->Parar();
        EXPECT_EQ(e->p.exitCode(), 0);
    }
    EXPECT_EQ(b.Contactos(), c.Contactos());
    EXPECT_EQ(b.Contactos().size(), todas.size());
}

// Every contact call of a station once, and no other.
bool Exactamente(const Estacion &e, const QStringList &llamadas)
{
    const QStringList l = e.Llamadas();
    return l.size() == llamadas.size() &&
           QSet<QString>(l.begin(), l.end()) == QSet<QString>(llamadas.begin(), llamadas.end());
}

TEST(TresEstaciones, SurviveABurstACopiedIdleConnectionsAHeldMainThreadKillsAndAPromotion)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion a, b, c;
    ASSERT_TRUE(PrepararTres(red, a, b, c));
    // One program folder copied to three machines: one node id.
    for (Estacion *e : {&a, &b, &c})
        ASSERT_TRUE(orvtest::WriteAll(e->home.file("sync_node.dat"), "N0000000100000001\r\n"));
    QStringList todas;
    ASSERT_TRUE(orvtest::WriteAll(b.home.file("sync_cola.dat"), nodetest::BuzonDeContactos(1500, &todas)));
    // Another program's contacts on c wait behind a held main thread.
    c.entorno << qMakePair(QStringLiteral("ORV_PRUEBA_ESPERA_EXTERNO_MS"), QStringLiteral("4000"));

    ASSERT_TRUE(a.Arrancar(maestro));
    ASSERT_TRUE(a.Escucha(52008, 30000)) << a.p.readAllStandardError().toStdString();
    ASSERT_TRUE(a.Escucha(31021, 5000));
    // Ten idle connections from one machine to the master's file server.
    std::vector<std::unique_ptr<QTcpSocket>> ociosas;
    for (int i = 0; i < 10; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        ASSERT_TRUE(s->bind(QHostAddress(red + "9"), 0));
        s->connectToHost(a.ip, 31021);
        ASSERT_TRUE(s->waitForConnected(3000));
        ociosas.push_back(std::move(s));
    }
    ASSERT_TRUE(b.Arrancar(esclavo));
    ASSERT_TRUE(c.Arrancar(esclavo));
    ASSERT_TRUE(b.Escucha(52001, 30000));
    ASSERT_TRUE(c.Escucha(52001, 30000));

    // Two contacts from another program, 3 s apart, while c's main thread
    // is held by the first.
    {
        QTcpSocket t;
        t.connectToHost(c.ip, 52001);
        ASSERT_TRUE(t.waitForConnected(3000));
        t.write(Estacion::MensajeApi("EA1RET"));
        t.flush();
        QThread::msleep(3000);
        t.write(Estacion::MensajeApi("EA2RET"));
        t.flush();
        t.waitForBytesWritten(3000);
        QThread::msleep(100);
    }
    todas << "EA1RET"
          << "EA2RET";
    ASSERT_TRUE(a.EnviarApi("EA1AAA"));
    todas << "EA1AAA";
    for (Estacion *e : {&a, &b, &c})
        ASSERT_TRUE(Esperar([&] { return Exactamente(*e, todas); }, 150000)) << nodetest::Informe(*e);
    // Each station that saw its id elsewhere took a new one.
    EXPECT_EQ(QSet<QString>({a.Nodo(), b.Nodo(), c.Nodo()}).size(), 3)
        << a.Nodo().toStdString() << " " << b.Nodo().toStdString() << " " << c.Nodo().toStdString();

    // Another program deletes a contact on each station: the deletion holds
    // through the kills, restarts, merges and the promotion below.
    for (Estacion *e : {&a, &b, &c}) {
        QTcpSocket t;
        t.connectToHost(e->ip, 52001);
        ASSERT_TRUE(t.waitForConnected(3000));
        t.write(TextoACable(
            MensajeComandoLog("ELIMINAR", {{"ELIMINA", "0"}, {"CLAVEOLD", "EB7R|20240307|0900|20M|SSB"}})));
        t.flush();
        t.waitForBytesWritten(3000);
        QThread::msleep(100);
    }
    todas.removeAll("EB7R");
    for (Estacion *e : {&a, &b, &c})
        ASSERT_TRUE(Esperar([&] { return Exactamente(*e, todas); }, 90000)) << nodetest::Informe(*e);

    // A slave is killed and comes back: the resync brings in what it missed.
    c.Parar(SIGKILL);
    ASSERT_TRUE(a.EnviarApi("EA3AAA"));
    ASSERT_TRUE(b.EnviarApi("EA3BBB"));
    todas << "EA3AAA"
          << "EA3BBB";
    c.entorno.clear();
    ASSERT_TRUE(c.Arrancar(esclavo));
    for (Estacion *e : {&a, &b, &c})
        ASSERT_TRUE(Esperar([&] { return Exactamente(*e, todas); }, 90000)) << nodetest::Informe(*e);

    // The master is killed; a slave takes over and the other follows it.
    ASSERT_EQ(b.p.state(), QProcess::Running);
    ASSERT_EQ(c.p.state(), QProcess::Running);
    a.Parar(SIGKILL);
    b.Parar();
    EXPECT_EQ(b.p.exitCode(), 0);
    ASSERT_TRUE(b.Arrancar(maestro));
    ASSERT_TRUE(b.Escucha(52008, 60000)) << b.p.readAllStandardError().toStdString();
    ASSERT_TRUE(c.EnviarApi("EA4CCC"));
    ASSERT_TRUE(b.EnviarApi("EA4BBB"));
    todas << "EA4CCC"
          << "EA4BBB";
    for (Estacion *e : {&b, &c})
        ASSERT_TRUE(Esperar([&] { return Exactamente(*e, todas); }, 120000)) << nodetest::Informe(*e);

    for (Estacion *e : {&b, &c}) {
        ASSERT_EQ(e->p.state(), QProcess::Running) << "no station exits on its own";
        e->Parar();
        EXPECT_EQ(e->p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(e->p.exitCode(), 0);
    }
    EXPECT_EQ(b.Contactos(), c.Contactos());
    EXPECT_TRUE(Exactamente(b, todas));
}

} // namespace
