// The real program taking contacts from another program on its TCP and UDP
// ports: a callsign with DEL or tag
// brackets never reaches the log (nor, with it, the other stations), a
// contact without BAND lies on the band of its FREQ (and is refused when
// its FREQ is no frequency in MHz), one without FREQ never takes the
// panel's frequency of another band, and one without MODE sent again is the
// same contact under the panel's mode.
#include "station_process.h"

#include "logcore/band_plan.h"

#include <QRegularExpression>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace
{

using nodetest::Esperar;
using nodetest::Estacion;

QByteArray Campo(const char *etiqueta, const QByteArray &valor)
{
    return "<" + QByteArray(etiqueta) + ":" + QByteArray::number(valor.size()) + ">" + valor + " ";
}

QByteArray Contacto(const QByteArray &call, const QByteArray &banda, const QByteArray &frecuencia,
                    const QByteArray &modo = "SSB")
{
    QByteArray d = Campo("CALL", call);
    if (!banda.isEmpty())
        d += Campo("BAND", banda);
    if (!frecuencia.isEmpty())
        d += Campo("FREQ", frecuencia);
    if (!modo.isEmpty())
        d += Campo("MODE", modo);
    return d + Campo("QSO_DATE", "20240306") + Campo("TIME_ON", "1200") + Campo("RST_SENT", "59") +
           Campo("RST_RCVD", "59") + "<EOR> ";
}

TEST(ContactosExternos, BadCallsignsAreRefusedAndBandAndFrequencyAgree)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion e;
    ASSERT_TRUE(e.Preparar(nodetest::RedPropia() + "2", "LastFreq=0\r\n"));
    ASSERT_TRUE(e.Arrancar({"--abrir", "NODO"}));
    ASSERT_TRUE(e.Escucha(52001, 30000)) << e.p.readAllStandardError().toStdString();
    // The panel's frequency, as the opened log book set it ("LastFreq"
    // follows the field), and a band other than its own.
    QString frecuenciaPanel, bandaPanel;
    ASSERT_TRUE(Esperar(
        [&] {
            const QString ini = QString::fromLatin1(orvtest::ReadAll(e.home.file("config.ini")));
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("LastFreq=([^\\r]*)\\r")).match(ini);
            frecuenciaPanel = m.captured(1);
            bandaPanel = NombreBandaDeTextoMhz(frecuenciaPanel);
            return !bandaPanel.isEmpty();
        },
        20000));
    const bool en20 = bandaPanel == QLatin1String("20M");
    const QByteArray otraBanda = en20 ? "40M" : "20M", otraFrecuencia = en20 ? "7.100" : "14.200";

    QUdpSocket u;
    const auto Udp = [&](const QByteArray &d) {
        QThread::msleep(1700); // past the guard against a double press
        u.writeDatagram(d, QHostAddress(e.ip), 2333);
    };
    const auto Tcp = [&](const QByteArray &campos) {
        QThread::msleep(1700);
        QTcpSocket t;
        t.connectToHost(e.ip, 52001);
        ASSERT_TRUE(t.waitForConnected(3000));
        t.write("<COMMAND:3>Log <parameters:" + QByteArray::number(campos.size()) + ">" + campos);
        t.flush();
        t.waitForBytesWritten(3000);
        QThread::msleep(100);
    };
    Udp(Contacto("EA1\x7F"
                 "AB",
                 "20M", "14.200"));
    Tcp(Contacto("EA1<B>", "20M", "14.200"));
    Udp(Contacto("EA1FRQ", "", otraFrecuencia));
    Tcp(Contacto("EA1BND", otraBanda, ""));
    // Without a band, a frequency that is no frequency in MHz of a band
    // gives the contact no band at all: it is refused.
    const QByteArray noFrecuencias[] = {"abc", "0", "14.200.5", "14074000"};
    for (int i = 0; i < 4; ++i) {
        const QByteArray call = "EA1F" + QByteArray(1, char('A' + i));
        if (i % 2 == 0)
            Udp(Contacto(call, "", noFrecuencias[i]));
        else
            Tcp(Contacto(call, "", noFrecuencias[i]));
    }
    // The same contact without a mode, sent again and again: it takes the
    // panel's mode, and is that contact each time.
    for (int i = 0; i < 3; ++i)
        Tcp(Contacto("EA1MOD", "20M", "14.200", ""));
    Udp(Contacto("EA1END", bandaPanel.toLatin1(), ""));
    ASSERT_TRUE(Esperar([&] { return e.Llamadas().contains("EA1END"); }, 20000))
        << e.Llamadas().join(',').toStdString();

    QMap<QString, QPair<QString, QString>> filas;
    for (const GridRow &f : fakelbk::Decode(e.home.file("logs/NODO.lbk")))
        if (f.size() > kColFrecuencia)
            filas[f[kColDistintivo]] = {f[kColBanda], f[kColFrecuencia]};
    EXPECT_EQ(e.Llamadas(), (QStringList{"EA1FRQ", "EA1BND", "EA1MOD", "EA1END"}));
    EXPECT_EQ(filas.value("EA1FRQ"), qMakePair(QString(otraBanda), QString(otraFrecuencia)));
    EXPECT_EQ(filas.value("EA1BND"), qMakePair(QString(otraBanda), QString()));
    EXPECT_EQ(filas.value("EA1END"), qMakePair(bandaPanel, frecuenciaPanel));

    e.Parar();
    EXPECT_EQ(e.p.exitCode(), 0);
}

} // namespace
