// Two real stations on one machine, each on its own loopback address: the
// master started with "--rol maestro", the slave with "--rol esclavo". A
// contact taken by the slave reaches the master and one taken by the master
// reaches the slave; a master that was killed is found again by the slave
// once it runs again.
#include "station_process.h"

#include <gtest/gtest.h>

namespace
{

using nodetest::Esperar;
using nodetest::Estacion;

TEST(DosEstaciones, SlaveAndMasterShareContactsAndTheSlaveFindsARestartedMaster)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion maestro, esclavo;
    ASSERT_TRUE(nodetest::MaestroYEsclavo(nodetest::RedPropia(), maestro, esclavo))
        << maestro.p.readAllStandardError().toStdString();
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(esclavo.Escucha(52001, 30000)) << esclavo.p.readAllStandardError().toStdString();

    // The slave's contact goes up once its master has confirmed the log
    // book; it is sent again until the master takes it.
    ASSERT_TRUE(esclavo.EnviarApi("EA1SLV"));
    ASSERT_TRUE(Esperar([&] { return maestro.Llamadas().contains("EA1SLV"); }, 40000))
        << maestro.Llamadas().join(',').toStdString();

    ASSERT_TRUE(maestro.EnviarApi("EA1MST"));
    ASSERT_TRUE(Esperar([&] { return esclavo.Llamadas().contains("EA1MST"); }, 30000))
        << esclavo.Llamadas().join(',').toStdString();

    // The master dies without a word; the slave keeps retrying and is back
    // when the master runs again.
    maestro.Parar(SIGKILL);
    ASSERT_TRUE(maestro.Arrancar({"--abrir", "NODO", "--rol", "maestro"}));
    ASSERT_TRUE(maestro.Escucha(52008, 30000));
    ASSERT_TRUE(esclavo.EnviarApi("EA2SLV"));
    ASSERT_TRUE(Esperar([&] { return maestro.Llamadas().contains("EA2SLV"); }, 60000))
        << maestro.Llamadas().join(',').toStdString() << "\n"
        << orvtest::ReadAll(esclavo.home.file("Orv_sync.log")).toStdString();

    for (Estacion *e : {&maestro, &esclavo}) {
        e->Parar();
        EXPECT_EQ(e->p.exitCode(), 0);
    }
    EXPECT_EQ(maestro.Llamadas().count("EA1SLV"), 1);
    EXPECT_EQ(esclavo.Llamadas().count("EA1SLV"), 1) << "the master's relay is not applied twice";
}

} // namespace
