// The receive pipeline: messages cut at "<EOR>" per connection however the
// reads fall, one message at a time with the rest parked, duplicates
// dropped by their keys (noted only once a message was taken), slaves
// acknowledged and relayed to, and control commands obeyed only from the
// end of the link they belong to.
#include "link_fixture.h"
#include "other_program_hold.h"
#include "other_program_writing.h"

#include "logcore/added_journal.h"
#include "logcore/book_lock.h"
#include "logcore/log_columns.h"
#include "platform/atomic_file.h"
#include "platform/write_lock.h"

#include "stationlink/api_interface.h"
#include "stationlink/link_message.h"
#include "stationlink/receive_pipeline.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <functional>

namespace
{

using linktest::ConexionPrueba;

struct AplicadorPrueba : TAplicadorMensajes {
    QStringList tcp, udp;
    QList<TConexionEnlace *> sockets;
    QList<bool> remotos;
    // What the next applies come to (Aplicado when the list is empty).
    QList<TResultadoAplicar> resultados;
    std::function<void(const QString &)> durante; // runs inside an apply
    bool lanzar = false;

    QList<uint32_t> llegadas; // when each applied message was read
    TResultadoAplicar Siguiente(const QString &datos)
    {
        llegadas << LlegadaEnCurso();
        if (durante) {
            auto f = std::move(durante);
            durante = nullptr;
            f(datos);
        }
        if (lanzar) {
            lanzar = false;
            throw std::runtime_error("fallo de prueba");
        }
        return resultados.isEmpty() ? TResultadoAplicar::Aplicado : resultados.takeFirst();
    }
    TResultadoAplicar AplicarTCP(const QString &Datos, TConexionEnlace *s, bool remoto) override
    {
        tcp << Datos;
        sockets << s;
        remotos << remoto;
        return Siguiente(Datos);
    }
    TResultadoAplicar AplicarUDP(const QString &Datos) override
    {
        udp << Datos;
        return Siguiente(Datos);
    }
};

struct ControlPrueba : TManejadorControl {
    QStringList llamadas;
    void ProcesarPong(const QString &) override { llamadas << "PONG"; }
    void AnotarPingEsclavo(TConexionEnlace *, const QString &) override { llamadas << "PING"; }
    void ResponderPong(TConexionEnlace *) override { llamadas << "RESPONDER"; }
    bool SincroResponderListo(TConexionEnlace *) override
    {
        llamadas << "GUARDAR";
        return true;
    }
    void ProcesarListo() override { llamadas << "LISTO"; }
    void RecibirMasterOff(const QString &) override { llamadas << "MASTER_OFF"; }
    bool RecibirNuevoMaster(const QString &, TOrigenMensaje) override
    {
        llamadas << "NUEVO_MASTER";
        return aceptarNuevoMaster;
    }
    bool MaestroProbado() override { return maestroProbado; }
    bool Estricto() override { return estricto; }
    bool aceptarNuevoMaster = true, maestroProbado = true, estricto = false;
};

class Pipeline : public linktest::LinkTest
{
  protected:
    Pipeline()
    {
        despacho = std::make_unique<TDespachoEnlace>(*enlace);
        despacho->SetAplicador(&aplicador);
        despacho->SetManejadorControl(&control);
        Identificar();
    }
    // The slaves a, b and c name their stations, as a slave does first.
    void Identificar()
    {
        for (ConexionPrueba *x : {&a, &b, &c})
            despacho->RecibirMensaje(MensajePing(QStringLiteral("N%1").arg(quintptr(x)), QString()),
                                     omEsclavo, x, false);
        control.llamadas.clear();
    }
    QString ConId(const QString &m, const QString &id) const { return InsertarMsgId(m, id); }
    QString Ack(const ConexionPrueba &c) const
    {
        return c.escrito.isEmpty() ? QString() : CableATexto(c.escrito.constLast());
    }

    AplicadorPrueba aplicador;
    ControlPrueba control;
    std::unique_ptr<TDespachoEnlace> despacho;
    ConexionPrueba a, b, c;
};

// A whole LOG message, ending at its "<EOR>".
QString Log(const QString &indicativo)
{
    return linktest::MensajeLog(indicativo).trimmed();
}

TEST_F(Pipeline, ReadsAreCutIntoWholeMessagesHoweverTheyFall)
{
    const QString m1 = Log("EA1AA"), m2 = Log("EA2BB"), m3 = Log("EA3CC");
    // Two and a half messages in one read; the next read completes the third.
    despacho->TrocearRecibido(&a, m1 + m2 + m3.left(10), omExterno);
    EXPECT_EQ(aplicador.tcp, (QStringList{m1, m2}));
    despacho->TrocearRecibido(&a, m3.mid(10), omExterno);
    EXPECT_EQ(aplicador.tcp, (QStringList{m1, m2, m3}));
    EXPECT_EQ(despacho->Buffers().constFirst().Datos, QString());

    // Split at every character, with a lower-case end and line breaks
    // between: the same messages, each once.
    aplicador.tcp.clear();
    const QString lower = Log("EA4DD").replace("<EOR>", "<eor>");
    const QString m5 = Log("EA5EE");
    const QString flujo = lower + "\r\n" + m5;
    for (QChar ch : flujo)
        despacho->TrocearRecibido(&b, QString(ch), omExterno);
    ASSERT_EQ(aplicador.tcp.size(), 2);
    EXPECT_EQ(aplicador.tcp[0], lower);
    EXPECT_EQ(aplicador.tcp[1], "\r\n" + m5);
}

TEST_F(Pipeline, AReadDuringAnApplyIsParkedNeitherDuplicatedNorLost)
{
    const QString m1 = Log("EA1AA"), m2 = Log("EA2BB"), m3 = Log("EA3CC");
    // While m1 is applied the same connection delivers the end of m2 and
    // the start of m3; the read after completes m3.
    aplicador.durante = [&](const QString &) {
        despacho->TrocearRecibido(&a, m2.mid(5) + m3.left(7), omExterno);
        EXPECT_TRUE(aplicador.tcp.size() == 1) << "dispatched inside another apply";
    };
    despacho->TrocearRecibido(&a, m1 + m2.left(5), omExterno);
    despacho->TrocearRecibido(&a, m3.mid(7), omExterno);
    EXPECT_EQ(aplicador.tcp, (QStringList{m1, m2, m3}));
    EXPECT_FALSE(despacho->ProcesandoMensaje());
}

TEST_F(Pipeline, EachMessageCarriesTheMomentItWasReadNotTheMomentItIsApplied)
{
    // The first contact's apply holds the main thread for 7 s; meanwhile a
    // datagram and a connection's message arrive 3 s and 5 s after it.
    reloj.tick = 10000;
    aplicador.durante = [&](const QString &) {
        reloj.tick += 3000;
        despacho->RecibirMensaje("<CALL:4>EA2B <EOR>", omExterno, nullptr, true);
        reloj.tick += 2000;
        despacho->TrocearRecibido(&a, Log("EA3C"), omExterno);
        reloj.tick += 2000;
    };
    despacho->RecibirMensaje(Log("EA1A"), omExterno, nullptr, false);
    EXPECT_EQ(aplicador.llegadas, (QList<uint32_t>{10000, 13000, 15000}));
}

TEST_F(Pipeline, WhatAProgramSendsWhileItsFirstContactIsAppliedIsTakenAlthoughItClosesAtOnce)
{
    // The first contact's apply runs an event loop (a lookup that waits);
    // meanwhile the program sends its second contact and closes. The socket
    // reports no new read inside its own handler: the bytes wait in it.
    TInterfazExterna api(*despacho);
    api.SetPuertos(0, 0);
    QString error;
    ASSERT_TRUE(api.Activar(&error)) << error.toStdString();
    QTcpSocket programa;
    programa.connectToHost(QHostAddress::LocalHost, api.PuertoTcp());
    ASSERT_TRUE(programa.waitForConnected(3000));
    aplicador.durante = [&](const QString &) {
        programa.write(TextoACable(Log("EA2B")));
        programa.flush();
        programa.disconnectFromHost();
        orvtest::Esperar([&] { return api.Conexiones() == 0; }, 3000);
    };
    programa.write(TextoACable(Log("EA1A")));
    programa.flush();
    ASSERT_TRUE(orvtest::Esperar([&] { return aplicador.tcp.size() == 2; }, 5000))
        << aplicador.tcp.join('|').toStdString();
    EXPECT_TRUE(aplicador.tcp[1].contains("EA2B"));
}

TEST_F(Pipeline, ParkedMessagesKeepTheFirstHundredInOrder)
{
    aplicador.durante = [&](const QString &) {
        for (int i = 0; i < 101; ++i)
            despacho->RecibirMensaje(linktest::MensajeLog(QStringLiteral("EA%1X").arg(i)), omExterno, nullptr,
                                     false);
        EXPECT_EQ(despacho->Pendientes().size(), 100);
    };
    despacho->RecibirMensaje(linktest::MensajeLog("EA9ZZ"), omExterno, nullptr, false);
    ASSERT_EQ(aplicador.tcp.size(), 101);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(aplicador.tcp[i + 1].contains(QStringLiteral("EA%1X ").arg(i))) << i;
    EXPECT_EQ(Trazas("EXC").size(), 1);
    EXPECT_TRUE(Trazas("EXC").constFirst().contains("cola de espera llena"));
}

TEST_F(Pipeline, ARepeatedMessageIdIsAcknowledgedNotAppliedAndAContactIsTheLogsBusiness)
{
    const QString m = ConId(Log("EA1AA"), QString(32, 'A'));
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    EXPECT_EQ(aplicador.tcp.size(), 1);
    EXPECT_EQ(a.escrito.size(), 2) << "the repeat is acknowledged";
    EXPECT_TRUE(Ack(a).contains("<COMMAND:21>ACK <MSGID:32>" + QString(32, 'A')));
    EXPECT_EQ(anfitrion.paneles.value(4), "Duplicado ignorado");
    EXPECT_EQ(Trazas("DUP").size(), 1);

    // The same contact under another id (another slave's, or logged again
    // after a deletion) is handed to the applying step, which alone knows
    // whether the log holds it now; so is another program's, every time.
    QString otra = ConId(Log("EA1AA"), QString(32, 'B'));
    otra.replace("<TIME_ON:4>1200", "<TIME_ON:6>120000");
    despacho->RecibirMensaje(otra, omEsclavo, &b, false);
    EXPECT_EQ(aplicador.tcp.size(), 2);
    EXPECT_EQ(b.escrito.size(), 1);
    for (int i = 0; i < 2; ++i) {
        despacho->RecibirMensaje(Log("EA1AA"), omExterno, nullptr, false);
        despacho->RecibirMensaje("<CALL:5>EA1AA <QSO_DATE:8>20240101 <TIME_ON:4>1200 <EOR>", omExterno,
                                 nullptr, true);
    }
    EXPECT_EQ(aplicador.tcp.size(), 4);
    EXPECT_EQ(aplicador.udp.size(), 2);
    EXPECT_EQ(Trazas("DUP").size(), 1);
}

TEST_F(Pipeline, TakenIdsOutliveARestartAndTheNewestAreKept)
{
    const QString m = ConId(Log("EA1AA"), QString(32, 'A'));
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    // An id that is no id a station makes is remembered for this run only.
    const QString raro = ConId(Log("EA2BB"), "A|B");
    despacho->RecibirMensaje(raro, omEsclavo, &a, false);
    ASSERT_EQ(aplicador.tcp.size(), 2);

    // A restart: the slave sends its message again (its acknowledgement
    // was lost); it is acknowledged, not applied.
    despacho = std::make_unique<TDespachoEnlace>(*enlace);
    despacho->SetAplicador(&aplicador);
    Identificar();
    despacho->RecibirMensaje(m, omEsclavo, &b, false);
    EXPECT_EQ(aplicador.tcp.size(), 2);
    EXPECT_TRUE(Ack(b).contains("<MSGID:32>" + QString(32, 'A')));
    EXPECT_EQ(despacho->IdsRecordados(), 1);

    // The file keeps the newest ids, as many as the list holds.
    QByteArray ids;
    for (int i = 0; i < TDespachoEnlace::kMaxIds * 2; ++i)
        ids += QByteArray::number(i) + '\n';
    ASSERT_TRUE(orvtest::WriteAll(Archivo("sync_aplicados.dat"), ids));
    despacho = std::make_unique<TDespachoEnlace>(*enlace);
    EXPECT_EQ(despacho->IdsRecordados(), TDespachoEnlace::kMaxIds);
    EXPECT_FALSE(despacho->MensajeYaVisto("M|" + QString::number(TDespachoEnlace::kMaxIds - 1)));
    EXPECT_TRUE(despacho->MensajeYaVisto("M|" + QString::number(TDespachoEnlace::kMaxIds)));
    EXPECT_EQ(Leer("sync_aplicados.dat").count('\n'), TDespachoEnlace::kMaxIds) << "cut back on reading";
    despacho->AnotarMensajeVisto("M|NUEVO");
    despacho = std::make_unique<TDespachoEnlace>(*enlace);
    EXPECT_TRUE(despacho->MensajeYaVisto("M|NUEVO"));
    EXPECT_FALSE(despacho->MensajeYaVisto("M|" + QString::number(TDespachoEnlace::kMaxIds)));
}

TEST_F(Pipeline, ASlavesMessageIsAcknowledgedOnlyOnceItsChangeIsOnDisk)
{
    // The master's disk is full: the book's save asked for by the apply
    // does not reach it.
    const QString id(32, 'D');
    const QString m = ConId(Log("EA1AA"), id);
    anfitrion.pedido = 1;
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    ASSERT_EQ(aplicador.tcp.size(), 1);
    EXPECT_TRUE(a.escrito.isEmpty()) << "not acknowledged while not on disk";
    EXPECT_FALSE(Leer("sync_aplicados.dat").contains(id.toLatin1()));
    // The slave sends it again, on a new connection after the old one
    // closed: taken already, still not acknowledged.
    despacho->ConexionCerrada(&a);
    despacho->RecibirMensaje(m, omEsclavo, &b, false);
    EXPECT_EQ(aplicador.tcp.size(), 1);
    EXPECT_TRUE(b.escrito.isEmpty());
    // A save that is not yet the one holding it changes nothing.
    anfitrion.pedido = 2;
    despacho->LibroGuardado();
    EXPECT_TRUE(b.escrito.isEmpty());
    // The space is back and the book reaches the disk.
    anfitrion.enDisco = 2;
    despacho->LibroGuardado();
    ASSERT_EQ(b.escrito.size(), 1);
    EXPECT_TRUE(Ack(b).contains("<MSGID:32>" + id));
    EXPECT_TRUE(a.escrito.isEmpty()) << "the closed connection is left alone";
    EXPECT_TRUE(Leer("sync_aplicados.dat").contains(id.toLatin1()));
    EXPECT_EQ(despacho->AcksEnEspera(), 0);

    // A restart before the book reached the disk forgets the id: the
    // message the slave sends again is applied again.
    anfitrion.pedido = 3;
    const QString otro = ConId(Log("EA2BB"), QString(32, 'E'));
    despacho->RecibirMensaje(otro, omEsclavo, &b, false);
    ASSERT_EQ(aplicador.tcp.size(), 2);
    despacho = std::make_unique<TDespachoEnlace>(*enlace);
    despacho->SetAplicador(&aplicador);
    Identificar();
    despacho->RecibirMensaje(otro, omEsclavo, &b, false);
    EXPECT_EQ(aplicador.tcp.size(), 3);
}

// What waits for the disk is tracked per book: another book's save
// acknowledges nothing of this one, and a book closed before its change
// reached the disk forgets the id, so the slave's copy is applied again.
TEST_F(Pipeline, AnAcknowledgementWaitsForItsOwnBookOnDisk)
{
    const QString id(32, 'F');
    const QString m = ConId(Log("EA1AA"), id);
    anfitrion.archivo = Archivo("logs/UNO.lbk");
    anfitrion.pedido = 5;
    anfitrion.enDisco = 4;
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    ASSERT_EQ(aplicador.tcp.size(), 1);
    EXPECT_TRUE(a.escrito.isEmpty());

    // Another book is opened and saved, with a later save number.
    anfitrion.archivo = Archivo("logs/DOS.lbk");
    anfitrion.pedido = anfitrion.enDisco = 9;
    despacho->LibroGuardado();
    EXPECT_TRUE(a.escrito.isEmpty()) << "UNO never reached the disk";
    EXPECT_EQ(despacho->AcksEnEspera(), 0);
    EXPECT_FALSE(Leer("sync_aplicados.dat").contains(id.toLatin1()));
    // UNO is open again; the slave's copy is applied again and, once
    // that book is saved, acknowledged.
    anfitrion.archivo = Archivo("logs/UNO.lbk");
    anfitrion.pedido = 10;
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    EXPECT_EQ(aplicador.tcp.size(), 2);
    EXPECT_TRUE(a.escrito.isEmpty());
    anfitrion.enDisco = 10;
    despacho->LibroGuardado();
    EXPECT_TRUE(Ack(a).contains("<MSGID:32>" + id));
}

// An id whose change waits for the disk is not written by the compaction
// of the ids file either.
TEST_F(Pipeline, TheIdsFilesCompactionWritesNoIdThatWaitsForTheDisk)
{
    // A file one short of its compaction at reading.
    QByteArray ids;
    const int n = TDespachoEnlace::kMaxIds + TDespachoEnlace::kMaxIds / 4;
    for (int i = 0; i < n; ++i)
        ids += QByteArray::number(i) + '\n';
    ASSERT_TRUE(orvtest::WriteAll(Archivo("sync_aplicados.dat"), ids));
    despacho = std::make_unique<TDespachoEnlace>(*enlace);
    despacho->SetAplicador(&aplicador);
    Identificar();
    const QString id(32, 'E');
    anfitrion.pedido = 1;
    despacho->RecibirMensaje(ConId(Log("EA1AA"), id), omEsclavo, &a, false);
    ASSERT_EQ(despacho->AcksEnEspera(), 1);
    // Taken ids up to the compaction while it waits.
    for (int i = n; i < 2 * TDespachoEnlace::kMaxIds; ++i)
        despacho->AnotarMensajeVisto(QStringLiteral("M|X%1").arg(i));
    const QByteArray escrito = Leer("sync_aplicados.dat");
    ASSERT_LT(escrito.count('\n'), n) << "compacted";
    EXPECT_FALSE(escrito.contains(id.toLatin1()));
    anfitrion.enDisco = 1;
    despacho->LibroGuardado();
    EXPECT_TRUE(Leer("sync_aplicados.dat").contains(id.toLatin1()));
}

TEST_F(Pipeline, ADamagedLastLineOfTheTakenIdsNeverSwallowsTheNextId)
{
    const QString viejo(32, 'A'), nuevo(32, 'C');
    const struct {
        const char *nombre;
        QByteArray cola;
    } casos[] = {
        {"an id torn by a full disk", QByteArray(16, 'B')},
        {"NUL bytes", QByteArray(64, '\0')},
        {"NUL bytes after a torn id", QByteArray(10, 'B') + QByteArray(8, '\0')},
    };
    for (const auto &k : casos) {
        SCOPED_TRACE(k.nombre);
        ASSERT_TRUE(orvtest::WriteAll(Archivo("sync_aplicados.dat"), viejo.toLatin1() + '\n' + k.cola));
        despacho = std::make_unique<TDespachoEnlace>(*enlace);
        despacho->SetAplicador(&aplicador);
        Identificar();
        aplicador.tcp.clear();
        const QString m = ConId(Log("EA1AA"), nuevo);
        despacho->RecibirMensaje(m, omEsclavo, &a, false);
        ASSERT_EQ(aplicador.tcp.size(), 1);
        // After a restart the slave sends it again: taken already.
        despacho = std::make_unique<TDespachoEnlace>(*enlace);
        despacho->SetAplicador(&aplicador);
        Identificar();
        EXPECT_TRUE(despacho->MensajeYaVisto("M|" + viejo));
        EXPECT_TRUE(despacho->MensajeYaVisto("M|" + nuevo));
        despacho->RecibirMensaje(m, omEsclavo, &a, false);
        EXPECT_EQ(aplicador.tcp.size(), 1) << "not applied a second time";
    }
}

TEST_F(Pipeline, ATakenMessageIsNeverTakenAgainHoweverManyCameBetweenOrHowLongItWasAway)
{
    // A slave's first message is taken; its acknowledgement is lost with the
    // connection. More messages than the contact keys' list holds come
    // between, and two days pass, before the slave sends it again.
    const QString primero = ConId(Log("EA1AA"), QString(32, 'F'));
    despacho->RecibirMensaje(primero, omEsclavo, &a, false);
    const int otros = 10010;
    for (int i = 0; i < otros; ++i)
        despacho->RecibirMensaje(
            ConId(Log(QStringLiteral("EB%1X").arg(i)), QStringLiteral("%1").arg(i, 32, 10, QChar('0'))),
            omEsclavo, &b, false);
    ASSERT_EQ(aplicador.tcp.size(), otros + 1);
    reloj.Advance(2LL * 86400 * 1000);
    EXPECT_FALSE(despacho->MensajeYaVisto(ClaveMensaje(primero))) << "contacts are never remembered";
    despacho->RecibirMensaje(primero, omEsclavo, &c, false);
    EXPECT_EQ(aplicador.tcp.size(), otros + 1) << "not applied a second time";
    EXPECT_TRUE(Ack(c).contains("<MSGID:32>" + QString(32, 'F'))) << "acknowledged as the duplicate it is";
}

TEST_F(Pipeline, AContactTheLogHoldsAlreadyIsAcknowledgedAndRememberedButNotRelayed)
{
    red.servidor = true;
    red.esclavos = {&a, &b};
    const QString m = ConId(Log("EA1AA"), QString(32, '1'));
    aplicador.resultados = {TResultadoAplicar::YaEstaba};
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    ASSERT_EQ(a.escrito.size(), 1);
    EXPECT_TRUE(Ack(a).contains("<MSGID:32>" + QString(32, '1')));
    EXPECT_TRUE(b.escrito.isEmpty()) << "the other slaves have it from its first time";
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    EXPECT_EQ(aplicador.tcp.size(), 1);
    EXPECT_EQ(a.escrito.size(), 2);
}

TEST_F(Pipeline, ABacklogTakenInTurnsLetsTheEventLoopRunAndAnswersAPingBehindItFirst)
{
    despacho->SetPorTurnos(0); // one message a turn
    QStringList mensajes;
    QString flujo;
    for (int i = 0; i < 40; ++i) {
        mensajes << ConId(Log(QStringLiteral("EA%1T").arg(i)),
                          QStringLiteral("%1").arg(i, 32, 10, QChar('0')));
        flujo += mensajes.constLast();
    }
    const QString ping = QStringLiteral("<COMMAND:25>PING <NODE:1>N<EOR>");
    despacho->TrocearRecibido(&a, flujo + ping, omEsclavo);
    EXPECT_TRUE(aplicador.tcp.isEmpty()) << "the turn went to the PING; the rest waits for the event loop";
    EXPECT_EQ(control.llamadas, (QStringList{"PING", "RESPONDER"})) << "the PING went first";
    int vueltas = 0;
    QElapsedTimer t;
    t.start();
    while (aplicador.tcp.size() < mensajes.size() && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ++vueltas;
    }
    EXPECT_EQ(aplicador.tcp, mensajes) << "every message once, in order";
    EXPECT_GT(vueltas, 1);
    EXPECT_FALSE(despacho->ContinuacionPendiente());
}

TEST_F(Pipeline, ARefusedOrFailedMessageIsNeitherAcknowledgedNorRememberedSoItsResendApplies)
{
    const QString m = ConId(Log("EA1AA"), QString(32, 'C'));
    aplicador.resultados = {TResultadoAplicar::NoInsertado};
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    EXPECT_TRUE(a.escrito.isEmpty());
    ASSERT_EQ(Trazas("APL").size(), 1);
    EXPECT_TRUE(Trazas("APL").constFirst().contains("NO insertado"));

    aplicador.lanzar = true;
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    EXPECT_TRUE(a.escrito.isEmpty());
    EXPECT_EQ(anfitrion.paneles.value(4), "Descartado: fallo de prueba");
    EXPECT_EQ(Trazas("EXC").size(), 1);

    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    EXPECT_EQ(aplicador.tcp.size(), 3);
    EXPECT_EQ(a.escrito.size(), 1);
    // Now it is taken: a fourth copy is a duplicate.
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    EXPECT_EQ(aplicador.tcp.size(), 3);

    // A datagram refused by the add counts as new when sent again, and so
    // does one taken: whether the log holds its contact is the applying
    // step's question.
    const QString d = "<CALL:5>EA4XX <QSO_DATE:8>20240101 <TIME_ON:4>1200 <EOR>";
    aplicador.resultados = {TResultadoAplicar::NoInsertado};
    despacho->RecibirMensaje(d, omExterno, nullptr, true);
    despacho->RecibirMensaje(d, omExterno, nullptr, true);
    despacho->RecibirMensaje(d, omExterno, nullptr, true);
    EXPECT_EQ(aplicador.udp.size(), 3);
}

TEST_F(Pipeline, EmptyAndInvalidFramesAreCountedNotTracedOneByOne)
{
    // A stranger on the link port writes thousands of empty frames, frames
    // without a command and control commands that are not its to give.
    QString flujo = QString("<EOR>").repeated(3000) + QString("hola <EOR>").repeated(100) +
                    QString("<COMMAND:26>PONG <NODE:1>N<EOR>").repeated(100);
    despacho->TrocearRecibido(&a, flujo, omEsclavo);
    EXPECT_TRUE(aplicador.tcp.isEmpty());
    EXPECT_TRUE(a.escrito.isEmpty()) << "nothing is acknowledged";
    EXPECT_EQ(Trazas("RX").size(), 1);
    EXPECT_TRUE(Trazas("APL").isEmpty());
    EXPECT_FALSE(Leer("Orv_sync.log").contains("Recibido de esclavo"));
    // A real message still goes through, and so do the frames of other
    // origins, each run traced once.
    despacho->TrocearRecibido(&a, ConId(Log("EA1AA"), QString(32, 'A')), omEsclavo);
    EXPECT_EQ(aplicador.tcp.size(), 1);
    despacho->TrocearRecibido(&b, QString("<EOR>").repeated(10), omExterno);
    EXPECT_EQ(Trazas("RX").size(), 3);
}

TEST_F(Pipeline, DatagramsWithoutACallAreCountedNotTracedOneByOne)
{
    // Another program floods the UDP port with datagrams that carry no
    // callsign: one line, the rest counted; a contact still goes through.
    for (int i = 0; i < 200; ++i)
        for (const char *d : {"<BAND:3>20M <EOR>", "<STATION_CALLSIGN:4>EA1A <BAND:3>20M <EOR>",
                              "<CALL:2>   <BAND:3>20M <EOR>"})
            despacho->RecibirMensaje(d, omExterno, nullptr, true);
    EXPECT_TRUE(aplicador.udp.isEmpty());
    EXPECT_EQ(Trazas("RX").size(), 1);
    EXPECT_EQ(anfitrion.paneles.value(4), "QSO recibido sin indicativo: no añadido");
    despacho->RecibirMensaje("<CALL:4>EA9Z <MODE:3>FT8 <EOR>", omExterno, nullptr, true);
    EXPECT_EQ(aplicador.udp.size(), 1);
    EXPECT_EQ(Trazas("RX").size(), 2);
}

TEST_F(Pipeline, ASlavesMessageGoesToTheOtherSlavesOnlyAndOnlyOnceTaken)
{
    red.servidor = true;
    red.esclavos = {&a, &b, &c};
    const QString m = ConId(Log("EA1AA"), QString(32, 'D'));
    aplicador.resultados = {TResultadoAplicar::NoInsertado};
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    EXPECT_TRUE(b.escrito.isEmpty());
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    ASSERT_EQ(a.escrito.size(), 1);
    EXPECT_TRUE(CableATexto(a.escrito[0]).startsWith("<COMMAND:21>ACK"));
    for (ConexionPrueba *o : {&b, &c}) {
        ASSERT_EQ(o->escrito.size(), 1);
        EXPECT_EQ(o->escrito[0], TextoACable(m)) << "relayed unchanged";
    }
    // From the master or another program nothing is relayed or
    // acknowledged.
    despacho->RecibirMensaje(linktest::MensajeLog("EA5EE"), omMaster, &a, false);
    despacho->RecibirMensaje(linktest::MensajeLog("EA6FF"), omExterno, &a, false);
    EXPECT_EQ(a.escrito.size() + b.escrito.size() + c.escrito.size(), 3);
    // An awards list is not relayed by this step.
    despacho->RecibirMensaje("<COMMAND:7>DIPLOMA <parameters:15><DIPLOMAS:1>X <EOR> <EOR>", omEsclavo, &a,
                             false);
    EXPECT_EQ(b.escrito.size(), 1);

    // An edit goes back to its sender too, behind its acknowledgement, so
    // edits that cross end in the master's order everywhere.
    const QString e = ConId(MensajeComandoLog("EDITAR", {{"COMMENT", "X"}, {"ESTE", "1"}}), QString(32, 'E'));
    despacho->RecibirMensaje(e, omEsclavo, &a, false);
    ASSERT_EQ(a.escrito.size(), 3);
    EXPECT_TRUE(CableATexto(a.escrito[1]).startsWith("<COMMAND:21>ACK"));
    EXPECT_EQ(a.escrito[2], TextoACable(e));
    for (ConexionPrueba *o : {&b, &c})
        EXPECT_EQ(o->escrito.constLast(), TextoACable(e));
}

TEST_F(Pipeline, TheLinkPortTakesNothingFromAConnectionThatHasNotNamedItsStation)
{
    red.servidor = true;
    ConexionPrueba extrano;
    red.esclavos = {&a, &extrano};
    const QString frames[] = {
        ConId(Log("EA1AA"), QString(32, 'A')),
        ConId(MensajeComandoLog("EDITAR", {{"CALL", "EA1X"}, {"ESTE", "1"}}), QString(32, 'B')),
        ConId(MensajeEliminar(1, "EA1AA|20240101|1200|20M|SSB"), QString(32, 'C')),
        "<COMMAND:7>DIPLOMA <parameters:15><DIPLOMAS:1>X <EOR> <EOR>",
        QLatin1String(kMensajeGuardar),
        "<COMMAND:31>NUEVO_MASTER <CALL:1>X <EOR>",
        "<COMMAND:25>PING <NODE:0> <EOR>", // names no station
    };
    for (int vuelta = 0; vuelta < 100; ++vuelta)
        for (const QString &f : frames)
            despacho->RecibirMensaje(f, omEsclavo, &extrano, false);
    EXPECT_TRUE(aplicador.tcp.isEmpty());
    QStringList respuestas;
    for (int i = 0; i < 100; ++i)
        respuestas << "PING"
                   << "RESPONDER";
    EXPECT_EQ(control.llamadas, respuestas) << "a PING is answered, nothing else is done";
    EXPECT_TRUE(extrano.escrito.isEmpty()) << "no acknowledgement";
    EXPECT_TRUE(a.escrito.isEmpty()) << "nothing relayed";
    // One line for the first, the rest counted in one line every 10 s.
    EXPECT_EQ(Trazas("RX").size(), 1);

    // Once it names its station it is a slave like any other.
    control.llamadas.clear();
    despacho->RecibirMensaje(MensajePing("NEXTRANO", ""), omEsclavo, &extrano, false);
    despacho->RecibirMensaje(frames[0], omEsclavo, &extrano, false);
    EXPECT_EQ(aplicador.tcp, QStringList{frames[0]});
    EXPECT_TRUE(Ack(extrano).contains(QString(32, 'A')));
    despacho->ConexionCerrada(&extrano);
    despacho->RecibirMensaje(frames[1], omEsclavo, &extrano, false);
    EXPECT_EQ(aplicador.tcp.size(), 1) << "a new connection names its station again";
}

// A refused NUEVO_MASTER is passed to nobody. On the club's own secret,
// nothing the master sends counts before it proved itself on the
// connection (its PONG is what proves it), and the master passes a
// slave's change only to the stations that proved themselves.
TEST_F(Pipeline, OnlyWhatProvedItselfCountsOrIsPassedOn)
{
    red.servidor = true;
    ConexionPrueba callada; // connected, never proved anything
    red.esclavos = {&a, &b, &c, &callada};
    const QString nuevo = "<COMMAND:31>NUEVO_MASTER <CALL:1>X <EOR>";
    control.aceptarNuevoMaster = false;
    despacho->RecibirMensaje(nuevo, omEsclavo, &a, false);
    EXPECT_EQ(control.llamadas, QStringList{"NUEVO_MASTER"});
    for (ConexionPrueba *o : {&b, &c, &callada})
        EXPECT_TRUE(o->escrito.isEmpty()) << "a refused one is relayed to nobody";
    control.aceptarNuevoMaster = true;
    despacho->RecibirMensaje(nuevo, omEsclavo, &a, false);
    EXPECT_EQ(b.escrito.size(), 1);

    control.estricto = true;
    const QString m = ConId(Log("EA1AA"), QString(32, 'D'));
    despacho->RecibirMensaje(m, omEsclavo, &a, false);
    EXPECT_EQ(c.escrito.constLast(), TextoACable(m));
    EXPECT_EQ(callada.escrito.size(), 1) << "only the NUEVO_MASTER relayed before, nothing of the book";

    control.llamadas.clear();
    aplicador.tcp.clear();
    control.maestroProbado = false;
    for (const QString &t : {Log("EA5EE"), QString::fromLatin1(kMensajeDesconectar),
                             QStringLiteral("<COMMAND:30>MASTER_OFF <MOTIVO:1>X <EOR>"),
                             QStringLiteral("<COMMAND:28>LISTO<EOR>")})
        despacho->RecibirMensaje(t, omMaster, &a, false);
    EXPECT_TRUE(aplicador.tcp.isEmpty());
    EXPECT_TRUE(control.llamadas.isEmpty());
    despacho->RecibirMensaje("<COMMAND:26>PONG <NODE:1>N<EOR>", omMaster, &a, false);
    EXPECT_EQ(control.llamadas, QStringList{"PONG"});
    control.maestroProbado = true;
    despacho->RecibirMensaje(Log("EA5EE"), omMaster, &a, false);
    EXPECT_EQ(aplicador.tcp.size(), 1);
}

TEST_F(Pipeline, ControlCommandsAreObeyedOnlyFromTheirEndOfTheLink)
{
    struct Caso {
        QString texto, llamada;
        TOrigenMensaje propio, ajeno;
    } casos[] = {
        {"<COMMAND:26>PONG <NODE:1>N<EOR>", "PONG", omMaster, omEsclavo},
        {"<COMMAND:25>PING <NODE:1>N<EOR>", "PING", omEsclavo, omMaster},
        {"<COMMAND:27>GUARDAR<EOR>", "GUARDAR", omEsclavo, omMaster},
        {"<COMMAND:28>LISTO<EOR>", "LISTO", omMaster, omEsclavo},
        {"<COMMAND:30>MASTER_OFF <MOTIVO:1>X <EOR>", "MASTER_OFF", omMaster, omEsclavo},
        // A new master is announced on either kind of link connection.
        {"<COMMAND:31>NUEVO_MASTER <CALL:1>X <EOR>", "NUEVO_MASTER", omMaster, omExterno},
        {"<COMMAND:31>NUEVO_MASTER <CALL:1>X <EOR>", "NUEVO_MASTER", omEsclavo, omExterno},
    };
    for (const Caso &k : casos) {
        control.llamadas.clear();
        despacho->RecibirMensaje(k.texto, omExterno, nullptr, true);
        despacho->RecibirMensaje(k.texto, omExterno, &a, false);
        despacho->RecibirMensaje(k.texto, k.ajeno, &a, false);
        EXPECT_TRUE(control.llamadas.isEmpty()) << k.llamada.toStdString();
        despacho->RecibirMensaje(k.texto, k.propio, &a, false);
        ASSERT_FALSE(control.llamadas.isEmpty()) << k.llamada.toStdString();
        EXPECT_EQ(control.llamadas.constFirst(), k.llamada);
    }
    EXPECT_TRUE(aplicador.tcp.isEmpty() && aplicador.udp.isEmpty());

    // An ACK from another program leaves the outbox alone; the master's
    // removes its entry.
    const QString id = enlace->SincroEncolar(Log("EA1AA"));
    ASSERT_EQ(enlace->Cola().size(), 1);
    despacho->RecibirMensaje(MensajeAck(id), omExterno, nullptr, true);
    despacho->RecibirMensaje(MensajeAck(id), omExterno, &a, false);
    EXPECT_EQ(enlace->Cola().size(), 1);
    despacho->RecibirMensaje(MensajeAck(id), omMaster, &a, false);
    EXPECT_TRUE(enlace->Cola().isEmpty());

    // DESCONECTAR and DIPLOMA from another program change nothing.
    despacho->RecibirMensaje(kMensajeDesconectar, omExterno, &a, false);
    despacho->RecibirMensaje("<COMMAND:7>DIPLOMA <parameters:15><DIPLOMAS:1>X <EOR> <EOR>", omExterno, &a,
                             false);
    EXPECT_TRUE(aplicador.tcp.isEmpty());
    // DESCONECTAR from the master is applied every time it comes.
    despacho->RecibirMensaje(kMensajeDesconectar, omMaster, &a, false);
    despacho->RecibirMensaje(kMensajeDesconectar, omMaster, &a, false);
    EXPECT_EQ(aplicador.tcp.size(), 2);
}

TEST_F(Pipeline, AClosedConnectionLosesItsBufferAndItsParkedMessagesNoLongerReachIt)
{
    despacho->TrocearRecibido(&b, "<COMMAND:3>Log <parameters:5><CALL", omExterno);
    despacho->ConexionCerrada(&b);
    EXPECT_EQ(despacho->IndiceBuffer(&b), -1);
    despacho->TrocearRecibido(&b, Log("EA2BB"), omExterno);
    EXPECT_EQ(aplicador.tcp, QStringList{Log("EA2BB")}) << "no old remainder joins a later connection";
    aplicador.tcp.clear();
    aplicador.sockets.clear();

    const QString m = ConId(Log("EA1AA"), QString(32, 'E'));
    aplicador.durante = [&](const QString &) {
        despacho->RecibirMensaje(m, omEsclavo, &a, false);
        despacho->ConexionCerrada(&a);
    };
    despacho->RecibirMensaje(linktest::MensajeLog("EA7GG"), omExterno, nullptr, false);
    EXPECT_EQ(aplicador.tcp.size(), 2);
    EXPECT_EQ(aplicador.sockets.constLast(), nullptr);
    EXPECT_TRUE(a.escrito.isEmpty());
}

TEST_F(Pipeline, AnOverfullBufferDropsItsOldTextWithATrace)
{
    despacho->TrocearRecibido(&a, QString(TDespachoEnlace::kMaxBuffer, 'x'), omExterno);
    EXPECT_TRUE(Trazas("EXC").isEmpty()) << "262144 characters are allowed";
    const QString m = Log("EA1AA");
    despacho->TrocearRecibido(&a, m, omExterno);
    EXPECT_EQ(aplicador.tcp, QStringList{m});
    EXPECT_EQ(Trazas("EXC").size(), 1);
}

TEST_F(Pipeline, ABurstOfFiveThousandMessagesInLargeReadsIsTakenWholeAndInOrder)
{
    // A slave's outbox sent in one go: each read of the socket can end in the
    // middle of a message, and a read can arrive while a message is applied.
    QString flujo;
    QStringList mensajes;
    for (int i = 0; i < 5000; ++i) {
        const QString log = linktest::MensajeLog(QStringLiteral("EA%1B").arg(i), QString(80, 'c')).trimmed();
        mensajes << ConId(log, QStringLiteral("%1").arg(i, 32, 10, QChar('0')));
        flujo += mensajes.constLast();
    }
    ASSERT_GT(flujo.size(), 1200000);
    struct Caso {
        const char *nombre;
        bool dentroDeOtro; // the reads arrive while another message is applied
    } casos[] = {{"reads of 300000 characters", false}, {"the same reads during an apply", true}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nombre);
        aplicador.tcp.clear();
        a.escrito.clear();
        // A station that never took them.
        QFile::remove(Archivo("sync_aplicados.dat"));
        despacho = std::make_unique<TDespachoEnlace>(*enlace);
        despacho->SetAplicador(&aplicador);
        Identificar();
        auto leer = [&] {
            for (qsizetype p = 0; p < flujo.size(); p += 300000)
                despacho->TrocearRecibido(&a, flujo.mid(p, 300000), omEsclavo);
        };
        if (k.dentroDeOtro) {
            aplicador.durante = [&](const QString &) { leer(); };
            despacho->RecibirMensaje(linktest::MensajeLog("EA9ZZ"), omExterno, nullptr, false);
            ASSERT_FALSE(aplicador.tcp.isEmpty());
            aplicador.tcp.removeFirst();
        } else {
            leer();
        }
        EXPECT_EQ(aplicador.tcp, mensajes);
        EXPECT_EQ(a.escrito.size(), 5000) << "every message taken is acknowledged";
        EXPECT_TRUE(Trazas("EXC").isEmpty());
        // The slave had no acknowledgement yet and sends it all again: each
        // repeat is acknowledged, none applied a second time.
        aplicador.durante = nullptr;
        aplicador.tcp.clear();
        despacho->TrocearRecibido(&a, flujo, omEsclavo);
        EXPECT_TRUE(aplicador.tcp.isEmpty());
        EXPECT_EQ(a.escrito.size(), 10000);
    }
}

TEST_F(Pipeline, TheEndOfAMessageWhoseStartWasDroppedIsNeverTakenNorAcknowledged)
{
    // A message that runs past the limit before its end: its start is
    // dropped with a trace, and the end that arrives later (with the MSGID
    // that would acknowledge it) is skipped up to the next command.
    const QString id(32, 'F');
    despacho->TrocearRecibido(
        &a, "<COMMAND:3>Log <parameters:9><CALL:1>X " + QString(TDespachoEnlace::kMaxBuffer, 'x'), omEsclavo);
    EXPECT_EQ(Trazas("EXC").size(), 1);
    const QString m = ConId(Log("EA1AA"), QString(32, 'G'));
    despacho->TrocearRecibido(&a, "xx <EOR> <MSGID:32>" + id + " ", omEsclavo);
    despacho->TrocearRecibido(&a, "xx<COMM", omEsclavo);
    despacho->TrocearRecibido(&a, m.mid(5), omEsclavo);
    EXPECT_EQ(aplicador.tcp, QStringList{m});
    ASSERT_EQ(a.escrito.size(), 1);
    EXPECT_TRUE(Ack(a).contains(QString(32, 'G')));

    // A peer's text without an end never grows the buffer past the limit.
    despacho->TrocearRecibido(&b, QString(TDespachoEnlace::kMaxBuffer + 1, 'y'), omExterno);
    despacho->TrocearRecibido(&b, QString(1000, 'y'), omExterno);
    EXPECT_LE(despacho->Buffer(despacho->IndiceBuffer(&b))->Datos.size(), 8);
}

TEST_F(Pipeline, ABufferIsLiveForFiveSecondsAfterConnectingAndFifteenAfterData)
{
    despacho->ReiniciarBuffer(&a);
    reloj.Advance(5000);
    EXPECT_TRUE(despacho->BufferVivo(0));
    reloj.Advance(1000);
    EXPECT_FALSE(despacho->BufferVivo(0));
    despacho->TrocearRecibido(&a, "x", omEsclavo);
    reloj.Advance(15000);
    EXPECT_TRUE(despacho->BufferVivo(0));
    reloj.Advance(1000);
    EXPECT_FALSE(despacho->BufferVivo(0));
    EXPECT_FALSE(despacho->BufferVivo(1));
}

} // namespace

namespace
{

// The book open here taken by another program: a sync tool removed its
// lock file and put the contact file back anew, and the other program
// locked both.
class LibroPerdido : public Pipeline
{
  protected:
    LibroPerdido()
    {
        QDir(home.path()).mkdir(QStringLiteral("logs"));
        lbk = Archivo(QStringLiteral("logs/NODO.lbk"));
        orvtest::WriteAll(lbk, "93\r\n");
        anfitrion.archivo = lbk;
        RetenerLibro(lbk);
        QFile::remove(RutaCandadoLibro(lbk));
        orv::WriteFileAtomic(lbk, orvtest::ReadAll(lbk));
        otro = std::make_unique<orvtest::OtroProgramaConElLibro>(lbk);
    }
    ~LibroPerdido() override
    {
        otro.reset();
        SoltarLibro(lbk);
    }
    QString lbk;
    std::unique_ptr<orvtest::OtroProgramaConElLibro> otro;
};

QString Editar(const QString &call)
{
    return MensajeComandoLog(QStringLiteral("EDITAR"),
                             {{QStringLiteral("COMMENT"), QStringLiteral("nuevo")},
                              {QStringLiteral("ESTE"), QStringLiteral("0")},
                              {QStringLiteral("CLAVEOLD"), call + "|20240306|1200|20M|SSB"}})
        .trimmed();
}

} // namespace

// No change reaches a grid whose book another program holds: a slave's is
// not acknowledged, so its slave sends it again; another program's is
// answered with the reason; the master's, never sent again, waits for the
// book and is applied once the book is opened here again. Changes that
// touch no contact go on.
TEST_F(LibroPerdido, NoChangeIsTakenAndTheMastersWaitForTheBookOpenedAgain)
{
    ASSERT_TRUE(otro->Tiene());
    ASSERT_TRUE(LibroPerdidoAqui(lbk));

    const QString delEsclavo = ConId(Log("EA1AA"), QString(32, 'A'));
    despacho->RecibirMensaje(delEsclavo, omEsclavo, &a, false);
    ConexionPrueba programa, maestro;
    const QString delPrograma = ConId(Editar("EA2BB"), QString(32, 'B'));
    despacho->RecibirMensaje(delPrograma, omExterno, &programa, false);
    const QString delMaestro = ConId(Editar("EA3CC"), QString(32, 'C'));
    despacho->RecibirMensaje(delMaestro, omMaster, &maestro, false);
    despacho->RecibirMensaje(ConId(Log("EA4DD"), QString(32, 'D')), omMaster, &maestro, false);
    despacho->RecibirMensaje(QStringLiteral("<CALL:5>EA5EE <BAND:3>20M <MODE:3>SSB <EOR>"), omExterno,
                             nullptr, true);

    EXPECT_TRUE(aplicador.tcp.isEmpty()) << aplicador.tcp.join('|').toStdString();
    EXPECT_TRUE(aplicador.udp.isEmpty());
    EXPECT_EQ(despacho->ContactosEnEspera(), 1) << "the datagram waits on disk for the book";
    EXPECT_TRUE(a.escrito.isEmpty()) << "the slave's change is not acknowledged";
    ASSERT_EQ(programa.escrito.size(), 1);
    const QString respuesta = CableATexto(programa.escrito.constFirst());
    EXPECT_TRUE(respuesta.startsWith("<COMMAND:9>RECHAZADO <MSGID:32>" + QString(32, 'B')))
        << respuesta.toStdString();
    EXPECT_TRUE(respuesta.contains("<MOTIVO:")) << respuesta.toStdString();
    EXPECT_TRUE(respuesta.contains("El log NODO lo ha abierto otro OrvDesktop")) << respuesta.toStdString();
    EXPECT_TRUE(respuesta.trimmed().endsWith("<EOR>"));
    EXPECT_EQ(despacho->EsperanAlLibro(), 2);
    EXPECT_TRUE(maestro.escrito.isEmpty());
    EXPECT_TRUE(anfitrion.paneles.value(4).contains("lo tiene otro programa"));

    // The other program ends and the book is opened here again.
    otro.reset();
    ASSERT_TRUE(RetenerLibro(lbk));
    ASSERT_FALSE(LibroPerdidoAqui(lbk));
    despacho->LibroAbiertoDeNuevo();
    QCoreApplication::processEvents();
    EXPECT_EQ(aplicador.tcp, (QStringList{delMaestro, ConId(Log("EA4DD"), QString(32, 'D'))}));
    EXPECT_EQ(despacho->EsperanAlLibro(), 0);
    EXPECT_EQ(aplicador.udp, QStringList{"<CALL:5>EA5EE <BAND:3>20M <MODE:3>SSB <EOR>"});
    EXPECT_EQ(despacho->ContactosEnEspera(), 0);
    // The slave sends its change again: taken and acknowledged now.
    despacho->RecibirMensaje(delEsclavo, omEsclavo, &a, false);
    EXPECT_EQ(aplicador.tcp.size(), 3);
    EXPECT_TRUE(Ack(a).contains("<MSGID:32>" + QString(32, 'A')));
}

// Another program's datagram that came while the book was held elsewhere
// waits on disk: a stop of the program loses nothing, the next start adds
// it once the book is held here again, and it leaves the file only once
// the book on disk holds it. One that came while another book was open
// waits for its own.
TEST_F(LibroPerdido, AContactByUdpWaitsOnDiskForItsBookAcrossARestart)
{
    const QString datagrama = QStringLiteral("<CALL:6>EA5EEE <BAND:3>20M <MODE:3>SSB <COMMENT:5>a|b%c <EOR>");
    despacho->RecibirMensaje(datagrama, omExterno, nullptr, true);
    EXPECT_TRUE(aplicador.udp.isEmpty());
    EXPECT_TRUE(anfitrion.paneles.value(4).contains("guardado en espera"))
        << anfitrion.paneles.value(4).toStdString();
    EXPECT_TRUE(Trazas("APL").join('|').contains("EA5EEE guardado en espera"))
        << Trazas("APL").join('|').toStdString();
    ASSERT_TRUE(QFile::exists(Archivo(QStringLiteral("udp_en_espera.dat"))));

    // The program stops; the other one lets the book go; a new run opens
    // another book first, then this one.
    despacho.reset();
    otro.reset();
    ASSERT_TRUE(RetenerLibro(lbk));
    despacho = std::make_unique<TDespachoEnlace>(*enlace);
    despacho->SetAplicador(&aplicador);
    anfitrion.archivo = Archivo(QStringLiteral("logs/OTRO.lbk"));
    despacho->LibroAbiertoDeNuevo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(aplicador.udp.isEmpty());

    anfitrion.archivo = lbk;
    anfitrion.pedido = 7;
    anfitrion.enDisco = 6;
    despacho->LibroAbiertoDeNuevo();
    QCoreApplication::processEvents();
    EXPECT_EQ(aplicador.udp, QStringList{datagrama});
    EXPECT_TRUE(Trazas("APL").join('|').contains("que esperaba al log NODO: añadido"));
    // Added, not yet on disk: still kept, and not added twice meanwhile.
    EXPECT_EQ(despacho->ContactosEnEspera(), 1);
    despacho->LibroAbiertoDeNuevo();
    QCoreApplication::processEvents();
    EXPECT_EQ(aplicador.udp.size(), 1);
    anfitrion.enDisco = 7;
    despacho->LibroGuardado();
    EXPECT_EQ(despacho->ContactosEnEspera(), 0);
    EXPECT_FALSE(QFile::exists(Archivo(QStringLiteral("udp_en_espera.dat"))));
}

// A dispatch returns what it came to, and a kept datagram leaves the file
// by it: one added (its book on disk), one the log holds and one that can
// never be added leave it; one not taken this time waits for the next
// open.
TEST_F(LibroPerdido, AKeptDatagramLeavesTheFileByWhatItsDispatchCameTo)
{
    const auto Datagrama = [](const char *call) {
        return QStringLiteral("<CALL:6>%1 <BAND:3>20M <MODE:3>SSB <EOR>").arg(QLatin1String(call));
    };
    const TDespacho perdido = despacho->DespacharMensaje(Datagrama("EA9DIR"), omExterno, nullptr, true);
    EXPECT_TRUE(perdido.libroPerdido);
    EXPECT_FALSE(perdido.aplicado.has_value());
    EXPECT_EQ(despacho->ContactosEnEspera(), 0) << "the dispatcher's caller keeps it, not the dispatch";
    for (const char *call : {"EA1ANA", "EA2EST", "EA3REC", "EA4OTR"})
        despacho->RecibirMensaje(Datagrama(call), omExterno, nullptr, true);
    ASSERT_EQ(despacho->ContactosEnEspera(), 4);

    otro.reset();
    ASSERT_TRUE(RetenerLibro(lbk));
    aplicador.resultados = {TResultadoAplicar::Aplicado, TResultadoAplicar::YaEstaba,
                            TResultadoAplicar::Rechazado, TResultadoAplicar::NoInsertado};
    despacho->LibroAbiertoDeNuevo();
    QCoreApplication::processEvents();
    EXPECT_EQ(aplicador.udp.size(), 4);
    const QList<TContactoEnEspera> quedan =
        TContactosEnEspera(Archivo(QStringLiteral("udp_en_espera.dat"))).DelLibro(lbk);
    ASSERT_EQ(quedan.size(), 1);
    EXPECT_EQ(quedan.constFirst().Texto, Datagrama("EA4OTR"));
    EXPECT_TRUE(
        Trazas("APL").join('|').contains("EA4OTR que esperaba al log NODO: no añadido; sigue en espera"));

    const TDespacho aplicado = despacho->DespacharMensaje(Datagrama("EA5NUE"), omExterno, nullptr, true);
    EXPECT_FALSE(aplicado.libroPerdido);
    EXPECT_EQ(aplicado.aplicado, TResultadoAplicar::Aplicado);
}

// The master's changes kept for a book are dropped, traced, when another
// book is opened instead.
TEST_F(LibroPerdido, TheMastersChangesKeptForABookAreNotAppliedToAnother)
{
    ConexionPrueba maestro;
    despacho->RecibirMensaje(ConId(Editar("EA3CC"), QString(32, 'C')), omMaster, &maestro, false);
    ASSERT_EQ(despacho->EsperanAlLibro(), 1);
    anfitrion.archivo = Archivo(QStringLiteral("logs/OTRO.lbk"));
    despacho->LibroAbiertoDeNuevo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(aplicador.tcp.isEmpty());
    EXPECT_EQ(despacho->EsperanAlLibro(), 0);
    EXPECT_TRUE(Trazas("APL").join('|').contains("se ha abierto otro"));
}

namespace
{

// A wait for a busy lock that outlasts the other program's write: a
// dispatch that waited would return only once the other program let go.
struct EsperaLarga {
    EsperaLarga() { orv::SetEsperaCerrojoParaPruebas(60000); }
    ~EsperaLarga() { orv::SetEsperaCerrojoParaPruebas(0); }
};

int Veces(const QByteArray &texto, const char *call)
{
    return int(texto.count(QByteArray(call)));
}

} // namespace

// Another program is writing udp_en_espera.dat when datagrams come for the
// book it holds: the dispatch does not wait for the file, the datagrams
// wait in memory, said, and reach the file by the tries that follow once
// the file is free, beside the other program's, none twice. The exit
// writes what still waits, or says what it could not.
TEST_F(LibroPerdido, DatagramsKeptWhileAnotherProgramWritesTheFileWaitInMemoryNotForTheLock)
{
    const EsperaLarga espera;
    const QString ruta = Archivo(QStringLiteral("udp_en_espera.dat"));
    QString id, error;
    bool guardado = false;
    ASSERT_TRUE(TContactosEnEspera(ruta).Anadir(
        lbk, QStringLiteral("<CALL:7>EA9OTRO <BAND:3>20M <MODE:3>SSB <EOR>"), &id, &guardado, &error));
    {
        orvtest::OtroProgramaConElCerrojo escribiendo(ruta);
        ASSERT_TRUE(escribiendo.Tiene());
        for (const char *call : {"EA1UDA", "EA1UDB"})
            despacho->RecibirMensaje(QStringLiteral("<CALL:6>%1 <BAND:3>20M <MODE:3>SSB <EOR>").arg(call),
                                     omExterno, nullptr, true);
        EXPECT_TRUE(escribiendo.Tiene()) << "the dispatch waited for the file's lock";
        EXPECT_EQ(Veces(orvtest::ReadAll(ruta), "EA1UD"), 0);
        EXPECT_EQ(despacho->ContactosEnEspera(), 3);
        EXPECT_TRUE(anfitrion.paneles.value(4).contains("QSO de EA1UDB en espera solo en memoria"))
            << anfitrion.paneles.value(4).toStdString();
        EXPECT_TRUE(Trazas("APL").join('|').contains("EA1UDA en espera solo en memoria"));

        // Leaving now waits for the lock no longer than the bound, and
        // says what it could not write.
        orv::SetEsperaCerrojoParaPruebas(50);
        QString alSalir;
        EXPECT_FALSE(despacho->GuardarEsperaUdpAlSalir(&alSalir));
        EXPECT_TRUE(alSalir.contains("2 QSO recibidos por UDP en espera")) << alSalir.toStdString();
        orv::SetEsperaCerrojoParaPruebas(60000);
    }
    // The other program's write is over: a later try writes them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Veces(orvtest::ReadAll(ruta), "EA1UD") == 2; }, 30000))
        << orvtest::ReadAll(ruta).toStdString();
    const QByteArray enDisco = orvtest::ReadAll(ruta);
    for (const char *call : {"EA1UDA", "EA1UDB", "EA9OTRO"})
        EXPECT_EQ(Veces(enDisco, call), 1) << call;
    EXPECT_TRUE(anfitrion.paneles.value(4).contains("ya en el disco"))
        << anfitrion.paneles.value(4).toStdString();
    QString alSalir;
    EXPECT_TRUE(despacho->GuardarEsperaUdpAlSalir(&alSalir)) << alSalir.toStdString();

    // Kept ones taken out while the file is busy leave it later too.
    otro.reset();
    ASSERT_TRUE(RetenerLibro(lbk));
    {
        orvtest::OtroProgramaConElCerrojo escribiendo(ruta);
        despacho->LibroAbiertoDeNuevo();
        QCoreApplication::processEvents();
        EXPECT_EQ(aplicador.udp.size(), 3);
        EXPECT_TRUE(escribiendo.Tiene()) << "the dispatch waited for the file's lock";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(ruta); }, 30000))
        << orvtest::ReadAll(ruta).toStdString();
}

// Another program is writing the book's journal when a contact received
// from a station is added: the add's journal write does not wait for it,
// the contact waits in memory, said, and the next try writes it once.
TEST_F(Pipeline, AContactAddedWhileAnotherProgramWritesTheJournalWaitsInMemoryNotForTheLock)
{
    const EsperaLarga espera;
    QDir(home.path()).mkdir(QStringLiteral("logs"));
    const QString lbk = Archivo(QStringLiteral("logs/NODO.lbk"));
    GridRow fila(kLogColumns);
    fila[kColDistintivo] = QStringLiteral("EA1AA");
    fila[kColFecha] = QStringLiteral("2024/03/06");
    bool anotado = true;
    QString error;
    aplicador.durante = [&](const QString &) { anotado = AnotarAltaEnDiario(lbk, fila, &error); };
    orvtest::OtroProgramaConElCerrojo escribiendo(RutaDiarioAltas(lbk));
    ASSERT_TRUE(escribiendo.Tiene());
    despacho->RecibirMensaje(ConId(Log("EA1AA"), QString(32, 'A')), omEsclavo, &a, false);
    ASSERT_EQ(aplicador.tcp.size(), 1);
    EXPECT_TRUE(escribiendo.Tiene()) << "the add waited for the journal's lock";
    EXPECT_FALSE(anotado);
    EXPECT_TRUE(error.contains("bloqueado")) << error.toStdString();
    EXPECT_EQ(AltasSoloEnMemoria(lbk), 1);

    escribiendo.Soltar();
    EXPECT_TRUE(ReintentarDiarioAltas(lbk));
    EXPECT_EQ(AltasSoloEnMemoria(lbk), 0);
    ASSERT_EQ(LeerDiarioAltas(lbk).size(), 1);
    EXPECT_EQ(LeerDiarioAltas(lbk).constFirst().value(kColDistintivo), "EA1AA");
    BorrarDiarioAltas(lbk);
}
