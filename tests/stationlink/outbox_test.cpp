// Node identity and the outbox: what survives a restart, what a send pass
// writes as master and as slave, the acknowledgements, the full outbox and
// a failing disk.
#include "link_fixture.h"

#include "platform/atomic_file.h"
#include "stationlink/link_message.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimer>

using namespace linktest;

namespace
{

// Drives the link object's outbox through a fake host, network and clock, and checks the queue in
// memory against sync_cola.dat, the bytes written to each connection and the trace lines. Queueing
// a message saves it and tries to send it at once; later passes are started by hand through
// SincroEnviarCola or SincroTimer. A master drops an entry after one pass, while a slave keeps it
// until an ACK with its id arrives. Host flags, connection state and FSincroLogValido decide
// whether a pass may write, so each test sets them before the call they affect. Reiniciar stands
// for a program restart on the same files.
class Outbox : public LinkTest
{
};

} // namespace

TEST_F(Outbox, NodeIdIsMadeOnceAndKept)
{
    const QByteArray archivo = Leer(QStringLiteral("sync_node.dat"));
    ASSERT_TRUE(archivo.endsWith("\r\n"));
    // Drops the CR LF checked just above, which must be there for the cut to take only the line
    // end.
    const QString id = QString::fromLatin1(archivo.chopped(2));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^N[0-9A-F]{16}$")).match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(enlace->FSincroNodo, id);
    // No temporary file may be left beside the finished one.
    EXPECT_FALSE(QFile::exists(Archivo(QStringLiteral("sync_node.dat.tmp"))));

    Reiniciar();
    EXPECT_EQ(enlace->FSincroNodo, id);
    // Both numbers are written as eight hex digits: 42 is 0000002A and 1000 is 000003E8, which
    // with the N makes 17 characters.
    EXPECT_EQ(TextoNodoId(42, 1000), QStringLiteral("N0000002A000003E8"));

    // A blank file gives a new id, stored for the next start.
    ASSERT_TRUE(orvtest::WriteAll(Archivo(QStringLiteral("sync_node.dat")), " \r\n"));
    Reiniciar();
    EXPECT_EQ(enlace->FSincroNodo.size(), 17);
    EXPECT_EQ(Leer(QStringLiteral("sync_node.dat")), enlace->FSincroNodo.toLatin1() + "\r\n");
}

TEST_F(Outbox, EntriesSurviveARestartWhole)
{
    anfitrion.esclavo = true; // queued while not linked: they wait
    // A fixed wall clock makes the creation time stored in each entry predictable.
    reloj.utc = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QString a = enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4AA")));
    // The file separates its fields with bars, so a comment holding bars shows that only the first
    // three split a line and the rest belong to the text.
    const QString b =
        enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4BB"), QStringLiteral("via EA1|EA2 | x")));
    // An entry must stay on one line of the file, so CR LF and a lone LF both become a backslash
    // and an n. The length is counted after that: 3 + 2 + 3 + 2 + 2 = 12.
    const QString c =
        enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4CC"), QStringLiteral("uno\r\ndos\nzz")));
    ASSERT_EQ(enlace->Cola().size(), 3);
    // A copy, since the restart below replaces the object the list came from.
    const QList<TSincroEntrada> antes = enlace->Cola();
    EXPECT_EQ(antes[0].Id, a);
    EXPECT_EQ(antes[1].Id, b);
    EXPECT_EQ(antes[2].Id, c);
    EXPECT_EQ(antes[0].Creado, 1700000000);
    EXPECT_TRUE(antes[1].Texto.contains(QStringLiteral("<COMMENT:15>via EA1|EA2 | x ")));
    EXPECT_TRUE(antes[2].Texto.contains(QStringLiteral("<COMMENT:12>uno\\ndos\\nzz ")));
    EXPECT_TRUE(antes[2].Texto.endsWith(QStringLiteral("<MSGID:32>") + c + QStringLiteral("<EOR>")));

    Reiniciar();
    // Compares whole entries, so creation time and number of attempts must survive as well as id
    // and text.
    EXPECT_EQ(enlace->Cola(), antes);

    // And the first pass once linked sends them again, in order.
    enlace->FSincroLogValido = true;
    red.clienteActivo = red.clienteConectado = true;
    enlace->SincroEnviarCola();
    ASSERT_EQ(red.cliente.escrito.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(red.cliente.escrito[i], TextoACable(antes[i].Texto));
}

TEST_F(Outbox, UnreadableLinesAreSkippedTheRestKept)
{
    // Of these eight lines three are kept. Blank lines, a line without bars, an empty id and an
    // empty text are dropped. Numbers that cannot be read become 0, so BBB keeps its message with
    // 0 and 0, and the attempts of DDD, too large for 32 bits, also become 0 while its text stays
    // "a|b|c".
    const QByteArray archivo = "AAA|10|2|<CALL:2>AB <MSGID:3>AAA<EOR>\r\n"
                               "\r\n"
                               "   \t\r\n"
                               "solo-un-id\r\n"
                               "BBB|x|y|<CALL:2>CD <MSGID:3>BBB<EOR>\r\n"
                               "|1|1|<CALL:2>EF <EOR>\r\n"
                               "CCC|1|1|\r\n"
                               "DDD|5|99999999999|a|b|c\r\n";
    ASSERT_TRUE(orvtest::WriteAll(Archivo(QStringLiteral("sync_cola.dat")), archivo));
    Reiniciar();
    const QList<TSincroEntrada> cola = enlace->Cola();
    ASSERT_EQ(cola.size(), 3);
    EXPECT_EQ(cola[0],
              (TSincroEntrada{QStringLiteral("AAA"), 10, 2, QStringLiteral("<CALL:2>AB <MSGID:3>AAA<EOR>")}));
    EXPECT_EQ(cola[1],
              (TSincroEntrada{QStringLiteral("BBB"), 0, 0, QStringLiteral("<CALL:2>CD <MSGID:3>BBB<EOR>")}));
    EXPECT_EQ(cola[2], (TSincroEntrada{QStringLiteral("DDD"), 5, 0, QStringLiteral("a|b|c")}));
}

TEST_F(Outbox, TheFullOutboxRefusesAndSaysSo)
{
    anfitrion.esclavo = true;
    // 4999 entries from a previous run, then the 5000th queued now.
    QList<TSincroEntrada> llena;
    // Written straight to the file and loaded by a restart, which avoids thousands of queueing
    // calls that would each save the whole outbox.
    for (int i = 0; i < kMaxCola - 1; ++i)
        llena << TSincroEntrada{QStringLiteral("ID%1").arg(i), 1, 0, QStringLiteral("<CALL:1>A <EOR>")};
    ASSERT_TRUE(orvtest::WriteAll(Archivo(QStringLiteral("sync_cola.dat")), ContenidoCola(llena)));
    Reiniciar();
    ASSERT_EQ(enlace->Cola().size(), kMaxCola - 1);
    EXPECT_FALSE(enlace->SincroEncolar(MensajeLog(QStringLiteral("EA5000"))).isEmpty());
    EXPECT_EQ(enlace->Cola().size(), kMaxCola);
    // Holding the maximum is not yet the full state; the flag goes up only when a message is
    // refused.
    EXPECT_FALSE(enlace->BuzonLleno());

    // An empty id is how the caller learns that the message was not queued. The second refusal
    // belongs to the same spell and adds no warning.
    EXPECT_TRUE(enlace->SincroEncolar(MensajeLog(QStringLiteral("EA5001"))).isEmpty());
    EXPECT_TRUE(enlace->SincroEncolar(MensajeLog(QStringLiteral("EA5002"))).isEmpty());
    EXPECT_EQ(enlace->Cola().size(), kMaxCola);
    EXPECT_TRUE(enlace->BuzonLleno());
    EXPECT_EQ(anfitrion.paneles.value(4), QStringLiteral("Buzón lleno"));
    ASSERT_EQ(anfitrion.avisos.size(), 1); // one warning per full spell
    EXPECT_TRUE(anfitrion.avisos[0].startsWith(QStringLiteral("Aviso|")))
        << anfitrion.avisos[0].toStdString();
    // The refused messages did not reach the file either, and nothing older was pushed out to make
    // room.
    EXPECT_EQ(LeerContenidoCola(Leer(QStringLiteral("sync_cola.dat"))).size(), kMaxCola);

    // An ACK makes room; the next message goes in, and a new spell warns
    // again.
    enlace->SincroRecibirAck(MensajeAck(QStringLiteral("ID0")));
    // Going from 5000 entries to 4999 clears the flag. The next message fills the place again, and
    // the one after it is refused and opens the second spell.
    EXPECT_FALSE(enlace->BuzonLleno());
    EXPECT_FALSE(enlace->SincroEncolar(MensajeLog(QStringLiteral("EA5003"))).isEmpty());
    EXPECT_TRUE(enlace->SincroEncolar(MensajeLog(QStringLiteral("EA5004"))).isEmpty());
    EXPECT_EQ(anfitrion.avisos.size(), 2);
}

TEST_F(Outbox, AckRemovesItsEntryWhateverTheCase)
{
    anfitrion.esclavo = true;
    const QString a = enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4AA")));
    const QString b = enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4BB")));
    // Tags, command and id all come in lower case, while the queued id is in capitals; the entry
    // must still be found.
    enlace->SincroRecibirAck(QStringLiteral("<command:21>ack <msgid:32>") + a.toLower() +
                             QStringLiteral("<eor>"));
    ASSERT_EQ(enlace->Cola().size(), 1);
    EXPECT_EQ(enlace->Cola()[0].Id, b);
    EXPECT_EQ(LeerContenidoCola(Leer(QStringLiteral("sync_cola.dat"))), enlace->Cola());

    // An id no longer queued is traced and changes nothing.
    enlace->SincroRecibirAck(MensajeAck(a));
    // The repeated ACK for the first id must not touch the entry of the second.
    EXPECT_EQ(enlace->Cola().size(), 1);
    const QStringList acks = Trazas(QStringLiteral("ACK"));
    ASSERT_EQ(acks.size(), 2);
    EXPECT_TRUE(acks[1].contains(QStringLiteral("id=") + a + QStringLiteral("  recibido | buzón=1")));
    // Without an id there is nothing to look up, so the ACK is traced with "-" in place of the id
    // and then ignored.
    enlace->SincroRecibirAck(QStringLiteral("<COMMAND:21>ACK <EOR>"));
    EXPECT_TRUE(
        Trazas(QStringLiteral("ACK")).last().endsWith(QStringLiteral("id=-  ACK sin MSGID (ignorado)")));

    enlace->SincroRecibirAck(MensajeAck(b));
    EXPECT_TRUE(enlace->Cola().isEmpty());
    // After the last ACK the file has no content left, so a restart would not bring back a
    // confirmed message.
    EXPECT_EQ(Leer(QStringLiteral("sync_cola.dat")), QByteArray());
    // The log is written in a single-byte encoding, where F3 and ED are the accented o and i, so
    // the expected text is given as bytes.
    EXPECT_TRUE(
        Leer(QStringLiteral("Orv_sync.log")).contains("Buz\xF3n vac\xEDo: todo confirmado por el master"));
}

TEST_F(Outbox, AMasterSendsOnceToEverySlaveAndDrops)
{
    anfitrion.master = true;
    red.servidor = true;
    // No slave connected: the entry is written to no one and dropped.
    EXPECT_FALSE(enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4AA"))).isEmpty());
    EXPECT_TRUE(enlace->Cola().isEmpty());
    EXPECT_EQ(Leer(QStringLiteral("sync_cola.dat")), QByteArray());
    // The count in the trace is taken before the entry is dropped, hence 1 with an outbox that
    // ends up empty.
    EXPECT_TRUE(
        Trazas(QStringLiteral("TX")).last().endsWith(QStringLiteral("maestro -> 0 esclavo(s) | buzón=1")));

    // Two slaves, one of them failing: the other gets the message, and it
    // is dropped all the same.
    ConexionPrueba uno, dos;
    // A failing slave must neither stop the write to the others nor keep the entry for another
    // try.
    dos.falla = true;
    red.esclavos = {&uno, &dos};
    const QString id = enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4BB")));
    EXPECT_TRUE(enlace->Cola().isEmpty());
    ASSERT_EQ(uno.escrito.size(), 1);
    EXPECT_TRUE(uno.escrito[0].endsWith("<MSGID:32>" + id.toLatin1() + "<EOR>"));

    // Messages queued while the server was down go out in order on the
    // first pass once it listens.
    red.servidor = false;
    // With the server down the master's pass drops nothing, so both messages wait in the order
    // they were queued.
    enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4CC")));
    enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4DD")));
    EXPECT_EQ(enlace->Cola().size(), 2);
    red.servidor = true;
    enlace->SincroTimer();
    EXPECT_TRUE(enlace->Cola().isEmpty());
    // One message from before and the two that waited; the order is checked by their calls.
    ASSERT_EQ(uno.escrito.size(), 3);
    EXPECT_TRUE(uno.escrito[1].contains("<CALL:5>EA4CC"));
    EXPECT_TRUE(uno.escrito[2].contains("<CALL:5>EA4DD"));
}

TEST_F(Outbox, ASlaveRepeatsUntilAcknowledged)
{
    anfitrion.esclavo = true;
    const QString id = enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4AA")));
    enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4BB")));
    // Not linked: one "sin enlace" line however many entries and passes,
    // the next only after a minute of the monotonic clock.
    for (int i = 0; i < 5; ++i)
        enlace->SincroEnviarCola();
    EXPECT_EQ(Trazas(QStringLiteral("TX")).size(), 1);
    EXPECT_TRUE(Trazas(QStringLiteral("TX"))[0].endsWith(
        QStringLiteral("sin enlace | rol=ESCLAVO cliente=False servidor=False")));
    // Exactly 60000 ms is still too soon. The line comes again only when more than a minute has
    // passed, which the single extra millisecond below shows.
    reloj.tick += 60000;
    reloj.utc = reloj.utc.addYears(-1); // the wall clock jumping back changes nothing
    enlace->SincroEnviarCola();
    EXPECT_EQ(Trazas(QStringLiteral("TX")).size(), 1);
    reloj.tick += 1;
    enlace->SincroEnviarCola();
    EXPECT_EQ(Trazas(QStringLiteral("TX")).size(), 2);

    // Connected, but the master has not confirmed the log: still waiting.
    red.clienteActivo = red.clienteConectado = true;
    // A connection alone is not enough; the entries stay unsent until FSincroLogValido is set.
    enlace->SincroEnviarCola();
    EXPECT_TRUE(red.cliente.escrito.isEmpty());

    enlace->FSincroLogValido = true;
    // Each pass writes both entries again, as no ACK arrives: 41 passes of 2 make 82 writes, and
    // each entry counts 41 attempts.
    for (int pasada = 1; pasada <= 41; ++pasada)
        enlace->SincroEnviarCola();
    EXPECT_EQ(red.cliente.escrito.size(), 82);
    EXPECT_EQ(enlace->Cola()[0].Intentos, 41);
    QStringList intentos;
    // The other entry is traced in the same passes, so lines are picked by id before the number
    // after "intento=" is cut out.
    for (const QString &l : Trazas(QStringLiteral("TX")))
        if (l.contains(QStringLiteral("id=") + id) && l.contains(QStringLiteral("esclavo -> maestro")))
            intentos << l.section(QStringLiteral("intento="), 1).section(u' ', 0, 0);
    // Only the first attempt and every twentieth are traced, which keeps a long wait from filling
    // the log; attempt 41 leaves no line.
    EXPECT_EQ(intentos, QStringList({QStringLiteral("1"), QStringLiteral("20"), QStringLiteral("40")}));
    EXPECT_TRUE(Trazas(QStringLiteral("TX")).last().endsWith(QStringLiteral("| buzón=2 | faltan=1")));
    // The counts are on disk.
    EXPECT_EQ(LeerContenidoCola(Leer(QStringLiteral("sync_cola.dat")))[1].Intentos, 41);

    // A write error leaves the entry for the next pass.
    red.cliente.falla = true;
    // A write that fails is not counted as an attempt, so the figure stays at 41.
    enlace->SincroEnviarCola();
    EXPECT_EQ(enlace->Cola()[0].Intentos, 41);

    red.cliente.falla = false;
    // Only the ACK removes an entry, however often it was written; the second one stays both in
    // memory and on disk.
    enlace->SincroRecibirAck(MensajeAck(id));
    EXPECT_EQ(enlace->Cola().size(), 1);
    EXPECT_EQ(LeerContenidoCola(Leer(QStringLiteral("sync_cola.dat"))).size(), 1);
}

TEST_F(Outbox, AFailedSaveLosesNothingAndNeverReachesTheCaller)
{
    anfitrion.esclavo = true;
    enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4AA")));
    const QByteArray antes = Leer(QStringLiteral("sync_cola.dat"));
    // Only writes to the outbox file fail, so the log can still record the error that is checked
    // below.
    orv::SetAtomicWriteFaultForTests(
        [](const QString &ruta) { return ruta.endsWith(QStringLiteral("sync_cola.dat")); });
    const QString id = enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4BB")));
    // The fault stays in place until it is replaced, so it is lifted as soon as the one call that
    // needs it is over.
    orv::SetAtomicWriteFaultForTests(nullptr);
    // The message counts as queued although it could not be saved: the caller gets its id, memory
    // holds both entries and the file keeps its earlier content whole.
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(enlace->Cola().size(), 2);
    EXPECT_EQ(Leer(QStringLiteral("sync_cola.dat")), antes);
    EXPECT_TRUE(Leer(QStringLiteral("Orv_sync.log")).contains("No se pudo guardar el buz"));

    // The next pass writes what is in memory, although nothing changed.
    enlace->SincroEnviarCola();
    EXPECT_EQ(LeerContenidoCola(Leer(QStringLiteral("sync_cola.dat"))), enlace->Cola());
}

TEST_F(Outbox, AcknowledgingASlavesMessage)
{
    ConexionPrueba esclavo;
    anfitrion.master = true;
    const QString id = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // The tag and the id arrive in lower case, and the ACK goes back with the id in capitals, the
    // form in which ids are queued.
    enlace->SincroEnviarAck(&esclavo, MensajeLog(QStringLiteral("EA4AA")) + QStringLiteral("<msgid:32>") +
                                          id.toLower() + QStringLiteral("<EOR>"));
    ASSERT_EQ(esclavo.escrito.size(), 1);
    EXPECT_EQ(esclavo.escrito[0], "<COMMAND:21>ACK <MSGID:32>" + id.toLatin1() + "<EOR>");
    EXPECT_TRUE(Trazas(QStringLiteral("ACK"))
                    .last()
                    .endsWith(QStringLiteral("id=") + id + QStringLiteral("  enviado | rol=MAESTRO")));

    // A missing connection is reported in the trace together with the id, and the call returns
    // normally.
    enlace->SincroEnviarAck(nullptr, QStringLiteral("<MSGID:2>AB<EOR>"));
    EXPECT_TRUE(Trazas(QStringLiteral("ACK"))
                    .last()
                    .endsWith(QStringLiteral("id=AB  no enviado: socket nulo | rol=MAESTRO")));
    // Without an id the slave could not match an ACK to an entry, so the trace gives the reason
    // and "-" for the id.
    enlace->SincroEnviarAck(&esclavo, MensajeLog(QStringLiteral("EA4AA")));
    EXPECT_TRUE(Trazas(QStringLiteral("ACK"))
                    .last()
                    .endsWith(QStringLiteral("id=-  no enviado: mensaje sin MSGID | rol=MAESTRO")));
    // A failed write ends in the trace with the connection's own error text and does not reach the
    // caller.
    esclavo.falla = true;
    enlace->SincroEnviarAck(&esclavo, QStringLiteral("<MSGID:2>AB<EOR>"));
    EXPECT_TRUE(Trazas(QStringLiteral("ACK"))
                    .last()
                    .endsWith(QStringLiteral("id=AB  error al enviar: conexión cerrada | rol=MAESTRO")));

    // An id that would carry a command back to the slave is sent harmless.
    esclavo.falla = false;
    // The declared length takes the embedded command into the id. The check is made on the decoded
    // text, that is, on what the slave would read from the wire.
    enlace->SincroEnviarAck(&esclavo, QStringLiteral("<MSGID:28>A<COMMAND:30>MASTER_OFF <EOR>"));
    EXPECT_FALSE(CableATexto(esclavo.escrito.last()).contains(QStringLiteral("<COMMAND:30>")));
}

TEST_F(Outbox, LinkUpAndRoleNames)
{
    EXPECT_FALSE(enlace->EnlaceSincroActivo());
    EXPECT_EQ(enlace->NombreRolSincro(), QStringLiteral("INACTIVO"));
    // For a client, being active is enough for the link to count as up; a master needs its server
    // listening and at least one slave in the list.
    red.clienteActivo = true;
    EXPECT_TRUE(enlace->EnlaceSincroActivo());
    red.clienteActivo = false;
    anfitrion.master = true;
    red.servidor = true;
    EXPECT_FALSE(enlace->EnlaceSincroActivo()); // listening, nobody connected
    ConexionPrueba uno;
    red.esclavos = {&uno};
    EXPECT_TRUE(enlace->EnlaceSincroActivo());
    // Both host flags may be set at once, and the role name then joins the two.
    anfitrion.esclavo = true;
    EXPECT_EQ(enlace->NombreRolSincro(), QStringLiteral("MAESTRO+ESCLAVO"));
    anfitrion.master = false;
    EXPECT_EQ(enlace->NombreRolSincro(), QStringLiteral("ESCLAVO"));
}

TEST_F(Outbox, StartReadsTheKnownNodesAndTraces)
{
    // The spaces around the value are there to show that they are trimmed, while the bar between
    // the addresses is kept.
    ASSERT_TRUE(orvtest::WriteAll(Archivo(QStringLiteral("config.ini")),
                                  "[section 1]\r\nNodosConocidos=  10.0.0.2|10.0.0.3 \r\n"));
    anfitrion.esclavo = true;
    // Queued before the restart so that the start has one entry to load and report.
    enlace->SincroEncolar(MensajeLog(QStringLiteral("EA4AA")));
    Reiniciar();
    EXPECT_EQ(enlace->FPeersTexto, QStringLiteral("10.0.0.2|10.0.0.3"));
    EXPECT_TRUE(
        Leer(QStringLiteral("Orv_sync.log")).contains(QByteArray("  SincroInit ok (buz\xF3n: 1)\r\n")));
    // Stops the test here if either timer is missing, because the lines below use both pointers.
    ASSERT_TRUE(enlace->FTimerSincro && enlace->FTimerPanelIP);
    EXPECT_EQ(enlace->FTimerSincro->interval(), 3000);
    EXPECT_TRUE(enlace->FTimerSincro->isActive());
    EXPECT_EQ(enlace->FTimerPanelIP->interval(), 5000);
    const QStringList cola = Trazas(QStringLiteral("COLA"));
    ASSERT_FALSE(cola.isEmpty());
    // The count already includes the new entry, and the command is shown in capitals while the
    // text keeps it as written.
    EXPECT_TRUE(
        cola[0].contains(QStringLiteral("  encolado rol=ESCLAVO buzón=1 cmd=LOG texto=<COMMAND:3>Log ")));
}
