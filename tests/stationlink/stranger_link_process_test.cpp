// A real master and a stranger on its link port (52008) from another
// address of the local network: nothing it sends is taken before it names
// its station in a PING; then its EDITAR and LOG get the checks every
// contact gets, a burst of GUARDAR saves the book once, a flood of empty
// frames is counted in the trace log instead of written out one by one, and
// connections that never identify as a station are bounded per address.
#include "station_process.h"

#include "stationlink/link_message.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <memory>

namespace
{

using nodetest::Esperar;
using nodetest::Estacion;

QString Log(const QString &call, const QString &banda, char id, const QString &fecha = "20240306")
{
    const QString m = MensajeComandoLog("Log", {{"BAND", banda},
                                                {"CALL", call},
                                                {"MODE", "SSB"},
                                                {"QSO_DATE", fecha},
                                                {"TIME_ON", "1300"},
                                                {"RST_SENT", "59"},
                                                {"RST_RCVD", "59"}});
    return InsertarMsgId(m, QString(32, QLatin1Char(id)));
}

std::unique_ptr<QTcpSocket> Conectar(const QString &desde, const QString &a)
{
    auto s = std::make_unique<QTcpSocket>();
    if (!s->bind(QHostAddress(desde), 0))
        return nullptr;
    s->connectToHost(a, 52008);
    if (!s->waitForConnected(3000))
        return nullptr;
    return s;
}

// Waits until the master has written `texto` on the connection.
bool Leido(QTcpSocket &s, QByteArray &recibido, const QByteArray &texto)
{
    return Esperar(
        [&] {
            s.waitForReadyRead(50);
            recibido += s.readAll();
            return recibido.contains(texto);
        },
        20000);
}

void Escribir(QTcpSocket &s, const QByteArray &datos)
{
    s.write(datos);
    while (s.bytesToWrite() > 0)
        ASSERT_TRUE(s.waitForBytesWritten(10000));
}

TEST(ExtranoEnElEnlace, ItsEditsAreCheckedItsFloodIsCountedAndItsIdleConnectionsBounded)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro;
    ASSERT_TRUE(maestro.Preparar(red + "2"));
    ASSERT_TRUE(maestro.Arrancar({"--abrir", "NODO", "--rol", "maestro"}));
    ASSERT_TRUE(maestro.Escucha(52008, 30000)) << maestro.p.readAllStandardError().toStdString();
    ASSERT_TRUE(maestro.EnviarApi("EA1REAL"));
    ASSERT_TRUE(Esperar([&] { return maestro.Llamadas().contains("EA1REAL"); }, 20000));
    auto informe = [&] {
        return maestro.Llamadas().join(',').toStdString() + "\n" +
               orvtest::ReadAll(maestro.home.file("Orv_qso.log")).right(2000).toStdString();
    };

    // A station that joins as a slave writes a callsign and a band no log
    // may hold; a good contact behind them shows they were read.
    const QString extrano = red + "9";
    std::unique_ptr<QTcpSocket> s = Conectar(extrano, maestro.ip);
    ASSERT_TRUE(s);
    // Until it names its station in a PING nothing it sends is taken: no
    // contact, and no GUARDAR rewrites the book or is answered.
    Escribir(*s, Log("EA9NOPE", "20M", 'N').toLatin1() + QByteArray(kMensajeGuardar).repeated(200));
    Escribir(*s, MensajePing("N0123456789ABCDEF", extrano).toLatin1());
    const QString editar = InsertarMsgId(
        MensajeComandoLog("EDITAR",
                          {{"CALL", "X|Y<Z>"}, {"ESTE", "1"}, {"CLAVEOLD", "EA1REAL|20240306|1200|20M|SSB"}}),
        QString(32, QLatin1Char('E')));
    Escribir(*s, (editar + Log("EA9BAD", "../X", 'B') + Log("EA9OK", "20M", 'C')).toLatin1());
    ASSERT_TRUE(Esperar([&] { return maestro.Llamadas().contains("EA9OK"); }, 20000)) << informe();
    EXPECT_EQ(maestro.Llamadas(), (QStringList{"EA1REAL", "EA9OK"})) << informe();

    // A contact whose date no typed contact could have is refused for good:
    // its sender is acknowledged, so it does not send it for ever.
    QByteArray recibido;
    Escribir(*s, Log("EA9FECHA", "20M", 'F', "2025|2<X").toLatin1());
    EXPECT_TRUE(Leido(*s, recibido, MensajeAck(QString(32, QLatin1Char('F'))).toLatin1())) << informe();
    EXPECT_FALSE(maestro.Llamadas().contains("EA9FECHA"));
    EXPECT_FALSE(recibido.contains("LISTO")) << "the GUARDAR sent before the PING were not obeyed";

    // A burst of GUARDAR from a station: each is answered, the book is
    // sorted and saved once.
    recibido.clear();
    Escribir(*s, QByteArray(kMensajeGuardar).repeated(200));
    EXPECT_TRUE(Esperar(
        [&] {
            s->waitForReadyRead(50);
            recibido += s->readAll();
            return recibido.count(kMensajeListo) >= 200;
        },
        30000));
    EXPECT_EQ(orvtest::ReadAll(maestro.home.file("Orv_qso.log")).count("GUARDAR recibido"), 1) << informe();

    // Half a megabyte of empty frames, then a contact.
    Escribir(*s, QByteArray("<EOR>").repeated(100000) + Log("EA9END", "20M", 'D').toLatin1());
    ASSERT_TRUE(Esperar([&] { return maestro.Llamadas().contains("EA9END"); }, 60000)) << informe();
    const QByteArray traza = orvtest::ReadAll(maestro.home.file("Orv_qso.log"));
    EXPECT_LT(traza.count('\n'), 200) << informe();
    EXPECT_TRUE(traza.contains("EA9OK")) << "what the stranger did before is still in the trace log";
    s.reset();

    // Connections from one address that never identify as a station: a
    // few stay, the rest are closed at once.
    std::vector<std::unique_ptr<QTcpSocket>> lentas;
    for (int i = 0; i < 12; ++i) {
        lentas.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(lentas.back()->bind(QHostAddress(extrano), 0));
        lentas.back()->connectToHost(maestro.ip, 52008);
    }
    auto abiertas = [&] {
        int n = 0;
        for (const auto &l : lentas)
            n += l->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return n;
    };
    for (const auto &l : lentas)
        l->waitForConnected(3000);
    Esperar([&] { return abiertas() <= 4; }, 10000);
    EXPECT_LE(abiertas(), 4);
    EXPECT_GE(abiertas(), 1) << "a few are taken";
    lentas.clear();

    maestro.Parar();
    EXPECT_EQ(maestro.p.exitCode(), 0);
}

} // namespace
