// Two real stations after a hard stop of the master: the master had taken a
// slave's contact and was killed before its acknowledgement left, and an
// older fault left it holding one contact twice. When the link is back the
// slave sends its unacknowledged message again: the master keeps that
// contact once and takes the new one. The slave merges the master's log
// once; the two rows of one key keep the signatures apart, and that is
// reported once instead of a download of the whole log every minute.
#include "outbox_burst.h"
#include "station_process.h"

#include "logcore/qso_key.h"
#include "stationlink/link_message.h"

#include <gtest/gtest.h>

namespace
{

using nodetest::Esperar;
using nodetest::Estacion;

struct Contacto {
    const char *call, *hora;
};

TStringGrid LogDe(const QList<Contacto> &contactos)
{
    TStringGrid g = fakelbk::EmptyLog();
    g.SetRowCount(int(contactos.size()) + 2);
    for (int i = 0; i < contactos.size(); ++i) {
        const int r = i + 1;
        g.SetCell(kColNumeral, r, QStringLiteral("%1").arg(r, 5, 10, QChar('0')));
        g.SetCell(kColDistintivo, r, QString::fromLatin1(contactos[i].call));
        g.SetCell(kColUtc, r, QString::fromLatin1(contactos[i].hora));
        g.SetCell(kColFecha, r, QStringLiteral("2024/03/07"));
        g.SetCell(kColBanda, r, QStringLiteral("20M"));
        g.SetCell(kColModo, r, QStringLiteral("SSB"));
        g.SetCell(kColRstE, r, QStringLiteral("59"));
        g.SetCell(kColRstR, r, QStringLiteral("59"));
    }
    g.SetCell(kColNumeral, g.RowCount() - 1, QStringLiteral(">>"));
    return g;
}

// An outbox line: the slave's LOG of one contact under a fixed id.
QByteArray LineaBuzon(const char *call, const char *hora, char id)
{
    const QString m = MensajeComandoLog("Log", {{"BAND", "20M"},
                                                {"CALL", QString::fromLatin1(call)},
                                                {"MODE", "SSB"},
                                                {"QSO_DATE", "20240307"},
                                                {"TIME_ON", QString::fromLatin1(hora).remove(':')},
                                                {"RST_SENT", "59"},
                                                {"RST_RCVD", "59"}});
    const QString msgid(32, QLatin1Char(id));
    return (msgid + "|1709800000|3|" + InsertarMsgId(m, msgid)).toLatin1() + "\r\n";
}

int Lineas(const Estacion &e, const char *texto)
{
    return int(orvtest::ReadAll(e.home.file("Orv_qso.log")).count(texto));
}

TEST(ReenvioTrasReinicio, TheMasterKeepsAContactOnceAndTheSlaveMergesItsDuplicatedLogOnce)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro, esclavo;
    ASSERT_TRUE(maestro.Preparar(red + "2"));
    ASSERT_TRUE(esclavo.Preparar(red + "3", "MasterIP=" + maestro.ip.toLatin1() + "\r\nRemoteLog=NODO\r\n"));
    ASSERT_TRUE(orvtest::WriteAll(
        maestro.home.file("logs/NODO.lbk"),
        fakelbk::Encode(LogDe({{"EA1OLD", "09:00"}, {"EA9DUP", "09:05"}, {"EA9DUP", "09:05"}}))));
    ASSERT_TRUE(
        orvtest::WriteAll(esclavo.home.file("logs/NODO.lbk"), fakelbk::Encode(LogDe({{"EA1OLD", "09:00"}}))));
    ASSERT_TRUE(orvtest::WriteAll(esclavo.home.file("sync_cola.dat"),
                                  LineaBuzon("EA1OLD", "09:00", 'A') + LineaBuzon("EA2NEW", "09:10", 'B')));

    ASSERT_TRUE(maestro.Arrancar({"--abrir", "NODO", "--rol", "maestro"}));
    ASSERT_TRUE(maestro.Escucha(52008, 30000)) << maestro.p.readAllStandardError().toStdString();
    ASSERT_TRUE(esclavo.Arrancar({"--abrir", "NODO", "--rol", "esclavo"}));

    auto informe = [&] {
        return (maestro.Llamadas().join(',') + " / " + esclavo.Llamadas().join(',') + "\n").toStdString() +
               orvtest::ReadAll(esclavo.home.file("Orv_qso.log")).right(3000).toStdString();
    };
    // The outbox is acknowledged whole, and the merge brings the master's
    // contacts down.
    ASSERT_TRUE(Esperar(
        [&] {
            return maestro.Llamadas().contains("EA2NEW") && esclavo.Llamadas().contains("EA9DUP") &&
                   orvtest::ReadAll(esclavo.home.file("sync_cola.dat")).trimmed().isEmpty();
        },
        90000))
        << informe();
    EXPECT_EQ(maestro.Llamadas().count("EA1OLD"), 1) << informe();
    EXPECT_EQ(maestro.Llamadas().count("EA2NEW"), 1);

    // A minute and more of PONGs that show the same two signatures.
    QThread::msleep(75000);
    EXPECT_EQ(Lineas(esclavo, "resync inicio"), 1) << informe();
    EXPECT_EQ(orvtest::ReadAll(esclavo.home.file("Orv_sync.log")).count("Firma distinta tras sincronizar"), 1)
        << informe();

    for (Estacion *e : {&maestro, &esclavo}) {
        e->Parar();
        EXPECT_EQ(e->p.exitCode(), 0);
    }
    QStringList m = maestro.Llamadas(), s = esclavo.Llamadas();
    m.sort();
    s.sort();
    EXPECT_EQ(m, (QStringList{"EA1OLD", "EA2NEW", "EA9DUP", "EA9DUP"}))
        << "the master's old pair is left alone";
    EXPECT_EQ(s, (QStringList{"EA1OLD", "EA2NEW", "EA9DUP"}));
}

} // namespace
