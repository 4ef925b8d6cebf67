// A real program whose book another program took while it was open keeps
// the datagrams that come for the book in udp_en_espera.dat, while another
// program of the same folder keeps its own there: neither writes the
// other's away.
#include "other_program_hold.h"
#include "station_process.h"

#include "platform/atomic_file.h"
#include "stationlink/waiting_contacts.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>

namespace
{

using nodetest::Esperar;
using nodetest::Estacion;

QByteArray Datagrama(const QByteArray &call)
{
    return "<CALL:" + QByteArray::number(call.size()) + ">" + call +
           " <BAND:3>20M <MODE:3>SSB <QSO_DATE:8>20240306 <TIME_ON:4>1200 <EOR>";
}

TEST(EsperaUdpCompartida, TheProgramKeepsWhatAnotherProgramKeptInTheSameFile)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion e;
    ASSERT_TRUE(e.Preparar(nodetest::RedPropia() + "2"));
    ASSERT_TRUE(e.Arrancar({"--abrir", "NODO"}));
    ASSERT_TRUE(e.Escucha(52001, 30000)) << e.p.readAllStandardError().toStdString();

    // Once the program holds its book, a sync tool puts the book back anew
    // and another program takes it while the program is stopped.
    const QString lbk = e.home.file("logs/NODO.lbk");
    ASSERT_TRUE(Esperar([&] { return orvtest::TieneCandado(e.p, lbk); }, 30000));
    ASSERT_EQ(orvtest::Senal(e.p, SIGSTOP), 0);
    ASSERT_TRUE(QFile::remove(e.home.file("logs/.NODO.lbk.lock")));
    ASSERT_TRUE(orv::WriteFileAtomic(lbk, orvtest::ReadAll(lbk)));
    orvtest::OtroProgramaConElLibro otro(lbk);
    ASSERT_EQ(orvtest::Senal(e.p, SIGCONT), 0);
    ASSERT_TRUE(otro.Tiene());

    const QString espera = e.home.file("udp_en_espera.dat");
    QUdpSocket u;
    // A datagram may be lost on a loaded machine: sent again until it is
    // kept (a copy kept twice changes nothing here).
    const auto Llega = [&](const QByteArray &call) {
        for (int vez = 0; vez < 6; ++vez) {
            u.writeDatagram(Datagrama(call), QHostAddress(e.ip), 2333);
            if (Esperar([&] { return orvtest::ReadAll(espera).contains(call); }, 5000))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(Llega("EA1UDA")) << nodetest::Informe(e);
    // Another program of the folder keeps one of its own meanwhile.
    TContactosEnEspera suya(espera);
    QString id, error;
    bool guardado = false;
    ASSERT_TRUE(suya.Anadir(QStringLiteral("NODO.lbk"), QString::fromLatin1(Datagrama("EA9OTRO")), &id,
                            &guardado, &error))
        << error.toStdString();
    ASSERT_TRUE(Llega("EA1UDB")) << nodetest::Informe(e);
    QStringList llamadas;
    for (const TContactoEnEspera &c : TContactosEnEspera(espera).DelLibro(QStringLiteral("NODO.lbk")))
        llamadas << c.Texto.section('>', 1, 1).section(' ', 0, 0);
    llamadas.removeDuplicates();
    EXPECT_EQ(llamadas.join(u' ').toStdString(), "EA1UDA EA9OTRO EA1UDB");
    EXPECT_EQ(e.p.state(), QProcess::Running);
}

} // namespace
