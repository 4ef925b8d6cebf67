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

const char *const kFecha = "20240306";

QString Clave(const QString &call)
{
    return call + "|" + kFecha + "|1200|20M|SSB";
}

QString Log(const QString &call, const QString &rst = QStringLiteral("59"))
{
    return MensajeComandoLog("Log", {{"BAND", "20M"},
                                     {"CALL", call},
                                     {"MODE", "SSB"},
                                     {"QSO_DATE", kFecha},
                                     {"TIME_ON", "1200"},
                                     {"RST_SENT", rst},
                                     {"RST_RCVD", "59"}});
}

QString Eliminar(const QString &call)
{
    return MensajeEliminar(0, Clave(call));
}

QString Editar(const QString &call, const QString &comentario)
{
    return MensajeComandoLog(
        "EDITAR", {{"RST_RCVD", "55"}, {"COMMENT", comentario}, {"ESTE", "0"}, {"CLAVEOLD", Clave(call)}});
}

// A text written to the station's API port as another program does, past
// the add's guard against a double press.
void Api(Estacion &e, const QString &texto)
{
    QThread::msleep(1700);
    QTcpSocket t;
    t.connectToHost(e.ip, 52001);
    ASSERT_TRUE(t.waitForConnected(3000));
    t.write(texto.toLatin1());
    t.flush();
    t.waitForBytesWritten(3000);
    QThread::msleep(100);
}

// The rows of the station's log book with this callsign.
QList<GridRow> Filas(const Estacion &e, const QString &call)
{
    QList<GridRow> r;
    for (const GridRow &f : fakelbk::Decode(e.home.file("logs/NODO.lbk")))
        if (f.size() > kColFrecuencia && f[kColDistintivo] == call)
            r << f;
    return r;
}

// Both stations hold the contact exactly `veces` times, and when `columna`
// is given, with that value there.
bool EnAmbas(Estacion &a, Estacion &b, const QString &call, int veces, int columna = -1,
             const QString &valor = {})
{
    return Esperar(
        [&] {
            for (Estacion *e : {&a, &b}) {
                const QList<GridRow> f = Filas(*e, call);
                if (f.size() != veces)
                    return false;
                if (columna >= 0 && veces > 0 && f[0][columna] != valor)
                    return false;
            }
            return true;
        },
        30000);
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
        Api(*c.en, Log(c.call));
        ASSERT_TRUE(EnAmbas(maestro, esclavo, c.call, 1)) << Informe(maestro, esclavo);
        Api(*c.en, Eliminar(c.call));
        EXPECT_TRUE(EnAmbas(maestro, esclavo, c.call, 0)) << Informe(maestro, esclavo);
        Api(*c.en, Log(c.call, "57"));
        EXPECT_TRUE(EnAmbas(maestro, esclavo, c.call, 1, kColRstE, "57")) << Informe(maestro, esclavo);
        Api(*c.en, Editar(c.call, "EDITADO " + c.call));
        EXPECT_TRUE(EnAmbas(maestro, esclavo, c.call, 1, kColComentarios, "EDITADO " + c.call))
            << Informe(maestro, esclavo);
        EXPECT_EQ(Filas(maestro, c.call).value(0).value(kColRstR), "55");
    }
}

TEST_F(CambiosExternos, TheSameContactIsNeverAddedTwiceAndATakenMessageNeverTwiceAcrossRestarts)
{
    Api(esclavo, Log("EA1TWO"));
    Api(esclavo, Log("EA3NEW"));
    ASSERT_TRUE(EnAmbas(maestro, esclavo, "EA3NEW", 1)) << Informe(maestro, esclavo);
    // The id under which the slave sent EA3NEW.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\[COLA\\] id=([0-9A-F]{32})  encolado[^\\r\\n]*EA3NEW"))
            .match(QString::fromLatin1(orvtest::ReadAll(esclavo.home.file("Orv_qso.log"))));
    ASSERT_TRUE(m.hasMatch());
    const QString id = m.captured(1);

    // The program sends EA1TWO again, once before and once after a restart
    // of the slave; a contact behind each shows it was read.
    Api(esclavo, Log("EA1TWO"));
    Api(esclavo, Log("EA4MRK"));
    ASSERT_TRUE(EnAmbas(maestro, esclavo, "EA4MRK", 1)) << Informe(maestro, esclavo);
    esclavo.Parar();
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(esclavo.Escucha(52001, 30000));
    Api(esclavo, Log("EA1TWO"));
    Api(esclavo, Log("EA5MRK"));
    ASSERT_TRUE(EnAmbas(maestro, esclavo, "EA5MRK", 1)) << Informe(maestro, esclavo);
    EXPECT_EQ(Filas(esclavo, "EA1TWO").size(), 1) << Informe(maestro, esclavo);
    EXPECT_EQ(Filas(maestro, "EA1TWO").size(), 1);

    // EA3NEW is deleted (each station's program says so to its own); both
    // stations stop, and the slave's outbox holds its LOG again, as when the
    // master took it and its acknowledgement was lost. After the restart the
    // master acknowledges it without taking it: the deleted contact stays
    // deleted.
    Api(maestro, Eliminar("EA3NEW"));
    Api(esclavo, Eliminar("EA3NEW"));
    ASSERT_TRUE(EnAmbas(maestro, esclavo, "EA3NEW", 0)) << Informe(maestro, esclavo);
    esclavo.Parar();
    maestro.Parar();
    ASSERT_TRUE(
        orvtest::WriteAll(esclavo.home.file("sync_cola.dat"),
                          (id + "|1709800000|3|" + InsertarMsgId(Log("EA3NEW"), id)).toLatin1() + "\r\n"));
    ASSERT_TRUE(maestro.Arrancar({"--abrir", "NODO", "--rol", "maestro"}));
    ASSERT_TRUE(maestro.Escucha(52008, 30000));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(Esperar(
        [&] { return orvtest::ReadAll(esclavo.home.file("sync_cola.dat")).trimmed().isEmpty(); }, 60000))
        << Informe(maestro, esclavo);
    Api(esclavo, Log("EA6MRK"));
    ASSERT_TRUE(EnAmbas(maestro, esclavo, "EA6MRK", 1)) << Informe(maestro, esclavo);
    EXPECT_TRUE(Filas(maestro, "EA3NEW").isEmpty()) << Informe(maestro, esclavo);
    EXPECT_TRUE(Filas(esclavo, "EA3NEW").isEmpty());
}

} // namespace
