// Two real stations and a stranger on the LAN: the stranger keeps four
// connections from each of three addresses open on the master's file server
// without ever logging in, reopening each one as soon as it closes. A slave
// that missed the master's contacts still gets its copy through the resync.
#include "station_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using nodetest::Esperar;
using nodetest::Estacion;

TEST(ExtranoEnLaRed, HisIdleFileServerConnectionsNeverKeepASlaveFromItsResync)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro, esclavo;
    ASSERT_TRUE(nodetest::MaestroYEsclavo(red, maestro, esclavo))
        << maestro.p.readAllStandardError().toStdString();
    ASSERT_TRUE(maestro.Escucha(31021, 5000));
    ASSERT_TRUE(maestro.EnviarApi("EA1AAA", 0));
    ASSERT_TRUE(maestro.EnviarApi("EA1BBB"));
    ASSERT_TRUE(Esperar([&] { return maestro.Llamadas().size() == 2; }, 20000));

    // The stranger takes every place it can and keeps taking it.
    std::vector<std::unique_ptr<QTcpSocket>> extrano;
    for (const char *final : {"11", "12", "13"})
        for (int i = 0; i < 4; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->setProperty("desde", red + QLatin1String(final));
            extrano.push_back(std::move(s));
        }
    const auto Insistir = [&] {
        for (auto &s : extrano)
            if (s->state() == QAbstractSocket::UnconnectedState) {
                s->bind(QHostAddress(s->property("desde").toString()), 0);
                s->connectToHost(maestro.ip, 31021);
            }
    };
    Insistir();
    ASSERT_TRUE(Esperar(
        [&] {
            Insistir();
            int n = 0;
            for (auto &s : extrano)
                n += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
            return n >= 10;
        },
        10000));

    // The slave (a station the master knows) starts with nothing and
    // resyncs while the stranger insists.
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    EXPECT_TRUE(Esperar(
        [&] {
            Insistir();
            for (auto &s : extrano)
                s->readAll();
            return esclavo.Llamadas().size() == 2;
        },
        90000))
        << esclavo.Llamadas().join(',').toStdString() << "\n"
        << orvtest::ReadAll(esclavo.home.file("Orv_sync.log")).right(3000).toStdString()
        << orvtest::ReadAll(maestro.home.file("Orv_sync.log")).right(3000).toStdString();

    extrano.clear();
    for (Estacion *e : {&maestro, &esclavo}) {
        e->Parar();
        EXPECT_EQ(e->p.exitCode(), 0);
    }
}

} // namespace
