// A real slave whose log book a real second program took while it was
// open, beside a real master: the master's changes are not put into a grid
// that is no longer the book (they wait for it), another program's change
// at the slave's API is refused with the reason as its answer, and the
// slave writes nothing into the book the second program now holds.
#include "other_program_hold.h"
#include "station_process.h"

#include "platform/atomic_file.h"
#include "stationlink/link_message.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace
{

using nodetest::Esperar;
using nodetest::Estacion;

using orvtest::TieneCandado;

TEST(LibroPerdidoEnlace, ASlaveThatLostItsBookTakesNoChangeAndSaysWhyToAProgram)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion maestro, esclavo;
    ASSERT_TRUE(nodetest::MaestroYEsclavo(nodetest::RedPropia(), maestro, esclavo));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(esclavo.Escucha(52001, 30000));
    ASSERT_TRUE(maestro.EnviarApi(QStringLiteral("EA1AAA")));
    ASSERT_TRUE(nodetest::EnTodas({&maestro, &esclavo}, QStringLiteral("EA1AAA"), 1))
        << nodetest::Informe(esclavo);

    // A sync tool removes the slave's lock file and puts its contact file
    // back anew, and a second program opens the book on the slave's folder
    // before the slave's next save would lock them again (the slave is
    // stopped meanwhile).
    const QString lbk = esclavo.home.file("logs/NODO.lbk");
    ASSERT_EQ(orvtest::Senal(esclavo.p, SIGSTOP), 0);
    struct Sigue {
        Estacion &e;
        ~Sigue() { orvtest::Senal(e.p, SIGCONT); }
    } sigue{esclavo};
    ASSERT_TRUE(QFile::remove(esclavo.home.file("logs/.NODO.lbk.lock")));
    ASSERT_TRUE(orv::WriteFileAtomic(lbk, orvtest::ReadAll(lbk)));
    QProcess segundo;
    segundo.setProcessEnvironment(orvtest::EntornoPrograma(esclavo.home.path()));
    segundo.start(nodetest::Programa(), {"--abrir", "NODO"});
    ASSERT_TRUE(segundo.waitForStarted(10000));
    struct Fin {
        QProcess &p;
        ~Fin()
        {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    } fin{segundo};
    ASSERT_TRUE(Esperar([&] { return TieneCandado(segundo, lbk); }, 30000))
        << segundo.readAllStandardError().toStdString();
    orvtest::Senal(esclavo.p, SIGCONT);
    const QString trazaAntes = esclavo.TrazaContactos();

    // The master's edit, deletion and new contact reach the slave, which
    // keeps them for the book.
    ASSERT_TRUE(
        maestro.EnviarTexto(nodetest::MensajeEditar(QStringLiteral("EA1AAA"), {{"COMMENT", "editado"}})));
    ASSERT_TRUE(maestro.EnviarApi(QStringLiteral("EA2BBB")));
    ASSERT_TRUE(nodetest::EnTodas({&maestro}, QStringLiteral("EA2BBB"), 1));
    const auto Nuevas = [&] { return esclavo.TrazaContactos().mid(trazaAntes.size()); };
    // Each of the master's messages the slave received since is kept for the
    // book (the first contact's own message may arrive among them too, when
    // the slave had it from the resync first).
    const auto Esperan = [&] {
        const QStringList lineas = Nuevas().split('\n');
        bool editar = false, nuevo = false;
        for (const QString &l : lineas) {
            if (!l.contains("[RX] id="))
                continue;
            editar = editar || l.contains("cmd=EDITAR");
            nuevo = nuevo || l.contains("EA2BBB");
            const QString id = l.section("id=", 1).section(' ', 0, 0);
            const bool guardado = std::any_of(lineas.begin(), lineas.end(), [&](const QString &a) {
                return a.contains("[APL] id=" + id) && a.contains("espera a que se vuelva a abrir aquí");
            });
            if (!guardado)
                return false;
        }
        return editar && nuevo;
    };
    EXPECT_TRUE(Esperar(Esperan, 30000)) << Nuevas().toStdString();
    EXPECT_FALSE(Nuevas().contains("EDITAR aplicado")) << Nuevas().toStdString();

    // Another program's edit at the slave's API is answered with the
    // reason.
    QTcpSocket programa;
    programa.connectToHost(esclavo.ip, 52001);
    ASSERT_TRUE(programa.waitForConnected(3000));
    programa.write(TextoACable(nodetest::MensajeEditar(QStringLiteral("EA1AAA"), {{"COMMENT", "de fuera"}})));
    QByteArray respuesta;
    EXPECT_TRUE(Esperar(
        [&] {
            programa.waitForReadyRead(100);
            respuesta += programa.readAll();
            return respuesta.contains("<EOR>");
        },
        20000));
    const QString texto = CableATexto(respuesta);
    EXPECT_TRUE(texto.startsWith("<COMMAND:9>RECHAZADO ")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("El log NODO lo ha abierto otro OrvDesktop")) << texto.toStdString();

    // Nothing of the slave's reaches the book the second program holds.
    const QList<GridRow> filas = fakelbk::Decode(lbk);
    ASSERT_EQ(filas.size(), 3);
    EXPECT_EQ(filas[1][kColDistintivo], "EA1AAA");
    EXPECT_EQ(filas[1][kColComentarios], "");
    esclavo.Parar();
    maestro.Parar();
}

} // namespace
