// The messages the add builds from a new row: the sync message, the UDP
// datagram (and its client on loopback), and the reception report's lists,
// also as the reception-report library reads them.
#include "mainwindow/add_fanout.h"
#include "services/reception_report.h"

#include <miravel.h>

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace
{

// A contest contact whose two directions differ, 57 and 012 sent against 59 and 007 received, so a
// message that swaps them cannot match. The exact texts below depend on these values.
TContacto Contacto()
{
    TContacto c;
    c.banda = QStringLiteral("40M");
    c.indicativo = QStringLiteral("EA3XYZ");
    c.frecuencia = QStringLiteral("7.042");
    c.modo = QStringLiteral("SSB");
    c.fecha = QStringLiteral("2024/03/05");
    c.hora = QStringLiteral("14:07");
    c.rstEnviado = QStringLiteral("57");
    c.rstRecibido = QStringLiteral("59");
    c.conIntercambio = true;
    c.intercambioEnviado = QStringLiteral("012");
    c.intercambioRecibido = QStringLiteral("007");
    c.operador = QStringLiteral("EA1ABC");
    c.locator = QStringLiteral("JN11");
    c.comentario = QStringLiteral("Gracias!");
    return c;
}

TEST(MensajeSincro, ContestContactExactText)
{
    // The number in a tag is the length of its value, as in <CALL:6>EA3XYZ. The 196 counts the
    // characters from <BAND up to and including <EOR>, without the blank at the end, so a change
    // to a field changes it as well. Of the two exchanges only the received one, 007, is sent, in
    // MATRI.
    EXPECT_EQ(MensajeSincroAlta(Contacto()),
              "<COMMAND:3>Log <parameters:196><BAND:3>40M <CALL:6>EA3XYZ <FREQ:5>7.042 <MODE:3>SSB "
              "<QSO_DATE:8>20240305 <TIME_ON:4>1407 <RST_SENT:2>57 <RST_RCVD:2>59 <GRIDSQUARE:4>JN11 "
              "<OPERATOR:6>EA1ABC <MATRI:3>007 <COMMENT:8>Gracias! <EOR> ");
}

TEST(DatagramaUdp, ContestContactExactBytes)
{
    // Differs from the sync message for the same contact: the time gains seconds (1407 becomes
    // 140700), each exchange is joined to its report ("57 012", hence length 6), the operator goes
    // out as STATION_CALLSIGN, and the locator is left out.
    EXPECT_EQ(DatagramaUdpAlta(Contacto()),
              QByteArray("<BAND:3>40M <CALL:6>EA3XYZ <FREQ:5>7.042 <MODE:3>SSB <QSO_DATE:8>20240305 "
                         "<TIME_ON:6>140700 <RST_SENT:6>57 012 <RST_RCVD:6>59 007 <STATION_CALLSIGN:6>EA1ABC "
                         "<COMMENT:8>Gracias! <EOR>"));
}

TEST(MensajesAlta, ModeMappingInBothMessages)
{
    // FT2 and FT4 travel as submodes of MFSK and PSK31 as one of PSK, while FT8 is a mode itself.
    // Each expected text runs on to <QSO_DATE:, which proves that no SUBMODE follows where none is
    // listed.
    const struct {
        const char *modo, *campos;
    } casos[] = {
        {"FT2", "<MODE:4>MFSK <SUBMODE:3>FT2 <QSO_DATE:"},
        {"ft2", "<MODE:4>MFSK <SUBMODE:3>FT2 <QSO_DATE:"},
        {"FT8", "<MODE:3>FT8 <QSO_DATE:"},
        {"FT4", "<MODE:4>MFSK <SUBMODE:3>FT4 <QSO_DATE:"},
        {"PSK31", "<MODE:3>PSK <SUBMODE:5>PSK31 <QSO_DATE:"},
        {"DIGITALVOICE", "<MODE:12>DIGITALVOICE <QSO_DATE:"},
    };
    for (const auto &c : casos) {
        TContacto contacto = Contacto();
        contacto.modo = QLatin1String(c.modo);
        EXPECT_TRUE(MensajeSincroAlta(contacto).contains(QLatin1String(c.campos))) << c.modo;
        EXPECT_TRUE(DatagramaUdpAlta(contacto).contains(c.campos)) << c.modo;
    }
}

TEST(DatagramaUdp, NonAsciiBecomesQuestionMarkWithTheLengthUnchanged)
{
    TContacto c = Contacto();
    c.indicativo = QStringLiteral("EA3ÑU");
    c.comentario = QStringLiteral("Señal 😀");
    const QByteArray d = DatagramaUdpAlta(c);
    // The length is that of the text before it is narrowed to ASCII. One "?" for each UTF-16 unit
    // keeps it true for the bytes too.
    EXPECT_TRUE(d.contains("<CALL:5>EA3?U ")) << d.constData();
    // The emoji is two UTF-16 units: two question marks, length 8.
    EXPECT_TRUE(d.contains("<COMMENT:8>Se?al ?? <EOR>")) << d.constData();
    // The cast matters: where char is signed, bytes from 128 up are negative and would pass the
    // comparison.
    for (char b : d)
        EXPECT_LT(static_cast<unsigned char>(b), 128);
}

TEST(ClienteUdpQso, DatagramReachesALoopbackListener)
{
    QUdpSocket escucha;
    // Port 0 lets the system pick a free port, so test runs at the same time do not collide;
    // localPort gives the number below.
    ASSERT_TRUE(escucha.bind(QHostAddress::LocalHost, 0));
    TClienteUdpQso cliente;
    // The defaults are read before SetDestino replaces them.
    EXPECT_EQ(cliente.Puerto(), 2334);
    EXPECT_EQ(cliente.Host(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_FALSE(cliente.Enviar("x")) << "inactive until the option is ticked";
    ASSERT_TRUE(cliente.Activar());
    cliente.SetDestino(QHostAddress::LocalHost, escucha.localPort());
    const QByteArray datos = DatagramaUdpAlta(Contacto());
    QString error;
    ASSERT_TRUE(cliente.Enviar(datos, &error)) << error.toStdString();
    ASSERT_TRUE(escucha.waitForReadyRead(3000));
    EXPECT_EQ(escucha.receiveDatagram().data(), datos);
    EXPECT_FALSE(escucha.hasPendingDatagrams()) << "one datagram per contact";

    cliente.Desactivar();
    EXPECT_FALSE(cliente.Activo());
}

TEST(ClienteUdpQso, FailedSendReportsTheSocketError)
{
    TClienteUdpQso cliente;
    // Activated first, because an inactive client refuses to send as well and the failure would
    // then say nothing about the socket.
    ASSERT_TRUE(cliente.Activar());
    // An IPv4 socket cannot send to an IPv6 address.
    cliente.SetDestino(QHostAddress::LocalHostIPv6, 9);
    QString error;
    EXPECT_FALSE(cliente.Enviar("x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ReporteRecepcion, ListFormLeavesOutEmptyValues)
{
    // The name of an empty value goes with it: "freq" must not appear at all. The comma in
    // "GRIDSQUARE," is part of the name and is passed on as it is.
    const QString lista = ListaReporte({{QStringLiteral("call"), QStringLiteral("EA3XYZ")},
                                        {QStringLiteral("freq"), QString()},
                                        {QStringLiteral("GRIDSQUARE,"), QStringLiteral("JN11")}});
    // Names and values each end in a zero character and one more zero closes the list. An empty
    // value would put two zeros together in the middle, which reads as the end and hides the pairs
    // after it.
    EXPECT_EQ(lista, QStringLiteral("call") + QChar(0) + "EA3XYZ" + QChar(0) + "GRIDSQUARE," + QChar(0) +
                         "JN11" + QChar(0) + QChar(0));
    // With no pairs, only the closing zero is left.
    EXPECT_EQ(ListaReporte({}), QString(QChar(0)));
}

TEST(ReporteRecepcion, FrequencyInWholeHertz)
{
    // The result is the MHz value times a million, so 0.1357 gives 135700. Zero, negative numbers
    // and junk give an empty text, which ListaReporte then leaves out.
    const struct {
        const char *mhz, *hz;
    } casos[] = {{"7.042", "7042000"},
                 {"7,042", "7042000"},
                 {"144", "144000000"},
                 {"1296.2", "1296200000"},
                 {"0.1357", "135700"},
                 {"00000", ""},
                 {"", ""},
                 {"abc", ""},
                 {"-7", ""}};
    for (const auto &c : casos)
        EXPECT_EQ(HzDeMHz(QLatin1String(c.mhz)), c.hz) << c.mhz;
}

TEST(ReporteRecepcion, HeardStationIsTheWorkedOne)
{
    const TReporteAlta r = ReporteDeContacto(Contacto(), QStringLiteral("EA1ABC"), QString(),
                                             QStringLiteral("Dipolo"), QStringLiteral(" 1.2.0.0"));
    using Pares = QList<QPair<QString, QString>>;
    EXPECT_EQ(r.remota,
              (Pares{{"call", "EA3XYZ"}, {"mode", "SSB"}, {"freq", "7042000"}, {"GRIDSQUARE,", "JN11"}}));
    // The empty locator is still among the pairs; it is dropped only when the list form is built.
    // The version keeps its leading blank.
    EXPECT_EQ(r.local, (Pares{{"station_callsign", "EA1ABC"},
                              {"my_gridsquare", ""},
                              {"programid", "OrvDesktop"},
                              {"programversion", " 1.2.0.0"},
                              {"my_antenna", "Dipolo"}}));
}

// The real library reads our lists: the heard station of the datagram is
// the worked one, and the fields after an empty value are still there.
TEST(ReporteRecepcion, LibraryReadsTheLists)
{
    QUdpSocket colector;
    ASSERT_TRUE(colector.bind(QHostAddress::LocalHost, 0));
    // Kept in a named variable, because utf16() points into the string and the pointer has to stay
    // valid during the call below.
    const QString puerto = QString::number(colector.localPort());
    ASSERT_EQ(ReporterInitialize(u"127.0.0.1", reinterpret_cast<const char16_t *>(puerto.utf16())), 0);

    const TReporteAlta r = ReporteDeContacto(Contacto(), QStringLiteral("EA1ABC"), QString(),
                                             QStringLiteral("Dipolo"), QStringLiteral(" 1.2.0.0"));
    ReporterStatistics antes{};
    ReporterGetStatistics(&antes); // the library's counters live as long as the process
    EXPECT_EQ(ReportarEstacionOida(r.remota, r.local, 1), 0);
    ReporterStatistics st{};
    ReporterGetStatistics(&st);
    EXPECT_EQ(QString::fromUtf16(st.lastCallsign), "EA3XYZ");
    // Compared with the count taken before the call, since earlier reports in the same process are
    // counted too.
    EXPECT_EQ(st.sent, antes.sent + 1);
    // The library's own counter does not prove delivery; the datagram has to arrive at the
    // collector.
    ASSERT_TRUE(colector.waitForReadyRead(3000));
    const QByteArray d = colector.receiveDatagram().data();
    EXPECT_TRUE(d.contains("OrvDesktop")) << "program id after the empty locator";
    EXPECT_TRUE(d.contains("Dipolo"));
    ReporterUninitialize();
}

} // namespace
