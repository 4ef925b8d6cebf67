// Two real stations, master and slave, and another program on each one's
// API port. What the program adds, edits or deletes at either station
// reaches the other one; a contact deleted and logged again is a new
// contact on both; the same contact sent again is never added twice, before
// or after a restart; and a slave's message that the master took before a
// restart is not taken again after it, even when its contact was deleted
// meanwhile.
#include "station_process.h"

#include "stationlink/link_message.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{

using nodetest::Esperar;
using nodetest::Estacion;
using nodetest::MensajeBorrar;
using nodetest::MensajeLog;

QString Editar(const QString &call, const QString &comentario)
{
    return nodetest::MensajeEditar(call, {{"RST_RCVD", "55"}, {"COMMENT", comentario}});
}

void Api(Estacion &e, const QString &texto)
{
    ASSERT_TRUE(e.EnviarTexto(texto));
}

bool EnAmbas(Estacion &a, Estacion &b, const QString &call, int veces, int columna = -1,
             const QString &valor = {})
{
    return nodetest::EnTodas({&a, &b}, call, veces, columna, valor);
}

std::string Informe(const Estacion &m, const Estacion &s)
{
    return (m.Llamadas().join(',') + " / " + s.Llamadas().join(',') + "\n").toStdString() +
           orvtest::ReadAll(m.home.file("Orv_qso.log")).right(2500).toStdString();
}

class CambiosExternos : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(nodetest::Programa()));
        ASSERT_TRUE(nodetest::MaestroYEsclavo(nodetest::RedPropia(), maestro, esclavo));
        ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
        ASSERT_TRUE(esclavo.Escucha(52001, 30000));
    }
    void TearDown() override
    {
        for (Estacion *e : {&esclavo, &maestro}) {
            e->Parar();
            EXPECT_EQ(e->p.exitCode(), 0);
        }
    }
    Estacion maestro, esclavo;
};

TEST_F(CambiosExternos, AddsEditsAndDeletesAtEitherStationReachBothAndADeletedContactLogsAgain)
{
    // At the slave, then at the master: logged, deleted, logged again with
    // another report (the operator fixing it), then its report and comment
    // edited.
    const struct {
        Estacion *en;
        QString call;
    } casos[] = {{&esclavo, "EA1DEL"}, {&maestro, "EA2DEL"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.call.toStdString());
        Api(*c.en, MensajeLog(c.call));
        ASSERT_TRUE(EnAmbas(maestro, esclavo, c.call, 1)) << Informe(maestro, esclavo);
        Api(*c.en, MensajeBorrar(c.call));
        EXPECT_TRUE(EnAmbas(maestro, esclavo, c.call, 0)) << Informe(maestro, esclavo);
        Api(*c.en, MensajeLog(c.call, "57"));
        EXPECT_TRUE(EnAmbas(maestro, esclavo, c.call, 1, kColRstE, "57")) << Informe(maestro, esclavo);
        Api(*c.en, Editar(c.call, "EDITADO " + c.call));
        EXPECT_TRUE(EnAmbas(maestro, esclavo, c.call, 1, kColComentarios, "EDITADO " + c.call))
            << Informe(maestro, esclavo);
        EXPECT_EQ(maestro.Filas(c.call).value(0).value(kColRstR), "55");
    }
}

TEST_F(CambiosExternos, TheSameContactIsNeverAddedTwiceAndATakenMessageNeverTwiceAcrossRestarts)
{
    Api(esclavo, MensajeLog("EA1TWO"));
    Api(esclavo, MensajeLog("EA3NEW"));
    ASSERT_TRUE(EnAmbas(maestro, esclavo, "EA3NEW", 1)) << Informe(maestro, esclavo);
    // The id under which the slave sent EA3NEW.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\[COLA\\] id=([0-9A-F]{32})  encolado[^\\r\\n]*EA3NEW"))
            .match(QString::fromLatin1(orvtest::ReadAll(esclavo.home.file("Orv_qso.log"))));
    ASSERT_TRUE(m.hasMatch());
    const QString id = m.captured(1);

    // The program sends EA1TWO again, once before and once after a restart
    // of the slave; a contact behind each shows it was read.
    Api(esclavo, MensajeLog("EA1TWO"));
    Api(esclavo, MensajeLog("EA4MRK"));
    ASSERT_TRUE(EnAmbas(maestro, esclavo, "EA4MRK", 1)) << Informe(maestro, esclavo);
    esclavo.Parar();
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(esclavo.Escucha(52001, 30000));
    Api(esclavo, MensajeLog("EA1TWO"));
    Api(esclavo, MensajeLog("EA5MRK"));
    ASSERT_TRUE(EnAmbas(maestro, esclavo, "EA5MRK", 1)) << Informe(maestro, esclavo);
    EXPECT_EQ(esclavo.Filas("EA1TWO").size(), 1) << Informe(maestro, esclavo);
    EXPECT_EQ(maestro.Filas("EA1TWO").size(), 1);

    // EA3NEW is deleted (each station's program says so to its own); both
    // stations stop, and the slave's outbox holds its LOG again, as when the
    // master took it and its acknowledgement was lost. After the restart the
    // master acknowledges it without taking it: the deleted contact stays
    // deleted.
    Api(maestro, MensajeBorrar("EA3NEW"));
    Api(esclavo, MensajeBorrar("EA3NEW"));
    ASSERT_TRUE(EnAmbas(maestro, esclavo, "EA3NEW", 0)) << Informe(maestro, esclavo);
    esclavo.Parar();
    maestro.Parar();
    ASSERT_TRUE(orvtest::WriteAll(
        esclavo.home.file("sync_cola.dat"),
        (id + "|1709800000|3|" + InsertarMsgId(MensajeLog("EA3NEW"), id)).toLatin1() + "\r\n"));
    ASSERT_TRUE(maestro.Arrancar({"--abrir", "NODO", "--rol", "maestro"}));
    ASSERT_TRUE(maestro.Escucha(52008, 30000));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(Esperar(
        [&] { return orvtest::ReadAll(esclavo.home.file("sync_cola.dat")).trimmed().isEmpty(); }, 60000))
        << Informe(maestro, esclavo);
    Api(esclavo, MensajeLog("EA6MRK"));
    ASSERT_TRUE(EnAmbas(maestro, esclavo, "EA6MRK", 1)) << Informe(maestro, esclavo);
    EXPECT_TRUE(maestro.Filas("EA3NEW").isEmpty()) << Informe(maestro, esclavo);
    EXPECT_TRUE(esclavo.Filas("EA3NEW").isEmpty());
}

} // namespace
