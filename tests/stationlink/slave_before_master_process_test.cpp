// A slave started with "--rol esclavo" while its master is not running, as
// a club's PCs come up after a power cut: it stays a slave, says so once on
// its error output, retries as for a lost master, and what another program
// logs, edits and deletes there before and after the master is up reaches
// the master. The same for a slave started again while the master is down,
// with changes in its outbox.
#include "station_process.h"

#include <gtest/gtest.h>

namespace
{

using nodetest::Estacion;
using nodetest::MensajeBorrar;
using nodetest::MensajeLog;

QString Comentar(const QString &call, const QString &comentario)
{
    return nodetest::MensajeEditar(call, {{"COMMENT", comentario}});
}

// Both stations hold exactly these contacts, the first with `comentario`.
bool Iguales(const Estacion &m, const Estacion &s, const QStringList &llamadas, const QString &comentario)
{
    return nodetest::Esperar(
        [&] {
            for (const Estacion *e : {&m, &s}) {
                QStringList l = e->Llamadas();
                l.sort();
                if (l != llamadas || e->Filas(llamadas[0]).value(0).value(kColComentarios) != comentario)
                    return false;
            }
            return true;
        },
        90000);
}

TEST(EsclavoAntesQueSuMaestro, StaysASlaveRetriesAndItsChangesReachTheMaster)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro, esclavo;
    ASSERT_TRUE(maestro.Preparar(red + "2"));
    ASSERT_TRUE(esclavo.Preparar(red + "3", nodetest::HaciaMaestro(maestro)));

    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(esclavo.Escucha(52001, 30000));
    QByteArray err;
    const QByteArray aviso = "OrvDesktop: el maestro " + maestro.ip.toLatin1() + " no responde";
    EXPECT_TRUE(nodetest::Esperar(
        [&] {
            err += esclavo.p.readAllStandardError();
            return err.contains(aviso);
        },
        20000))
        << err.toStdString();
    for (const QString &t :
         {MensajeLog("EA2ANT"), MensajeLog("EA2BOR"), Comentar("EA2ANT", "ANTES"), MensajeBorrar("EA2BOR")})
        ASSERT_TRUE(esclavo.EnviarTexto(t, 200));

    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro));
    ASSERT_TRUE(maestro.Escucha(52008, 30000));
    ASSERT_TRUE(esclavo.EnviarTexto(MensajeLog("EA2DES")));
    EXPECT_TRUE(Iguales(maestro, esclavo, {"EA2ANT", "EA2DES"}, "ANTES")) << nodetest::Informe(esclavo);
    err += esclavo.p.readAllStandardError();
    EXPECT_EQ(err.count(aviso), 1) << err.toStdString();

    // The master stops; three changes wait in the slave's outbox while the
    // slave is started again before the master.
    maestro.Parar();
    for (const QString &t : {MensajeLog("EA2TRE"), Comentar("EA2DES", "TRES"), MensajeBorrar("EA2ANT")})
        ASSERT_TRUE(esclavo.EnviarTexto(t, 200));
    esclavo.Parar();
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(esclavo.Escucha(52001, 30000));
    QThread::msleep(5000);
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro));
    EXPECT_TRUE(Iguales(maestro, esclavo, {"EA2DES", "EA2TRE"}, "TRES")) << nodetest::Informe(esclavo);

    for (Estacion *e : {&esclavo, &maestro}) {
        e->Parar();
        EXPECT_EQ(e->p.exitCode(), 0);
    }
    EXPECT_EQ(maestro.Contactos(), esclavo.Contactos());
}

} // namespace
