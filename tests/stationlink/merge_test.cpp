// The merge of the master's log into a slave's: what becomes of each row
// (one case per line, with the counters and the trace), own against
// foreign tombstones, a pending edit protecting its row, the reader's
// bounds, equal contact sets in another order, and the resync's outcomes
// over scripted steps.
#include "link_fixture.h"
#include "other_program_hold.h"

#include "logcore/adif_format.h"
#include "logcore/book_lock.h"
#include "logcore/lbk_file.h"
#include "logcore/log_grid.h"
#include "logcore/qso_key.h"
#include "stationlink/ftp_server.h"
#include "stationlink/link_message.h"
#include "stationlink/link_nodes.h"
#include "stationlink/receive_pipeline.h"
#include "stationlink/sync_merge.h"

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <optional>
#include <stdexcept>

namespace
{

using linktest::LinkTest;

// One contact: call, time, band, mode, comment (the version marker).
struct Fila {
    // The defaults here match the time, band and mode that Clave() writes, so a row built from a
    // call alone has the key Clave(call). A row given another time, band or mode needs its key
    // written out by hand.
    Fila(QString c, QString h = QStringLiteral("12:00"), QString b = QStringLiteral("20M"),
         QString m = QStringLiteral("SSB"), QString n = QString(), QString u = QString())
        : call(c), hora(h), banda(b), modo(m), nota(n), unix(u)
    {
    }
    QString call, hora, banda, modo, nota, unix;
    // Not a constructor argument, so a test that needs another received report sets it on the
    // finished row before calling Log().
    QString rstR = QStringLiteral("59");
};

// Turns a list of contacts into a grid laid out like an open log book: a header in row 0, contact
// i in row i + 1, and the entry row at the bottom. The columns not set here stay as
// PrepararRejillaLog leaves them.
TStringGrid Log(const QList<Fila> &filas)
{
    TStringGrid g;
    PrepararRejillaLog(g);
    // Two rows more than contacts, for the header and the entry row. An empty list therefore gives
    // a grid of two rows, and the checks that subtract 2 from RowCount() get 0 contacts.
    g.SetRowCount(int(filas.size()) + 2);
    for (int i = 0; i < filas.size(); ++i) {
        const Fila &f = filas[i];
        const int r = i + 1;
        // Padded to five digits, so the first contact reads 00001, the same form the merge gives
        // when it numbers the rows again.
        g.SetCell(kColNumeral, r, QStringLiteral("%1").arg(r, 5, 10, QLatin1Char('0')));
        g.SetCell(kColDistintivo, r, f.call);
        g.SetCell(kColUtc, r, f.hora);
        // One fixed date for the whole fixture. It is stored with slashes in the cell and appears
        // in the key as 20240501.
        g.SetCell(kColFecha, r, QStringLiteral("2024/05/01"));
        g.SetCell(kColBanda, r, f.banda);
        g.SetCell(kColModo, r, f.modo);
        g.SetCell(kColRstE, r, QStringLiteral("59"));
        g.SetCell(kColRstR, r, f.rstR);
        g.SetCell(kColUnix, r, f.unix);
        g.SetCell(kColComentarios, r, f.nota);
    }
    return g;
}

// Builds by hand the key of a row that keeps Fila's defaults: EA1AAA gives
// EA1AAA|20240501|1200|20M|SSB, which is 28 characters for a six-letter call. That is the length
// the CLAVEOLD:28 checks below count on.
QString Clave(const QString &call)
{
    return MayusculasAZ(call) + QStringLiteral("|20240501|1200|20M|SSB");
}

// "CALL:nota" of every contact row, in grid order.
QStringList Filas(const TStringGrid &g)
{
    QStringList r;
    // Starts after the header and stops before the entry row, so an empty log gives an empty list
    // and not one blank item.
    for (int i = 1; i < g.RowCount() - 1; ++i)
        r << g.Cells(kColDistintivo, i) + u':' + g.Cells(kColComentarios, i);
    return r;
}

// A station with its own temporary home where COMUN is the shared log. The helpers put on disk
// what a resync would have downloaded from the master, or put commands in the link's queue, so
// that a test can call the merge directly without a network.
class Fusion : public LinkTest
{
  protected:
    Fusion()
    {
        QDir(home.path()).mkpath(QStringLiteral("logs"));
        // The host reports COMUN as the open book, the same log name the tests pass to
        // SincroFusionar and write in the first field of the list files.
        anfitrion.archivo = Archivo(QStringLiteral("logs/COMUN.lbk"));
    }

    // Writes a grid as the downloaded copy of the master's book and returns its path. A second
    // call overwrites the first. The write is checked with EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    QString Maestro(const TStringGrid &g)
    {
        const QString ruta = Archivo(QStringLiteral("logs/COMUN.remoto.lbk"));
        EXPECT_TRUE(orvtest::WriteAll(ruta, EncodeLbk(g.Snapshot())));
        return ruta;
    }
    // A tombstone file of the master: one key made by another node.
    QString TumbasAjenas(const QString &clave)
    {
        const QString ruta = Archivo(QStringLiteral("logs/sync_tumbas_remoto.dat"));
        // Four tab-separated fields: log, key, moment and node. NOTRO stands for a node other than
        // this station, and that makes the tombstone foreign: the merge obeys it but does not send
        // it on as a deletion.
        EXPECT_TRUE(orvtest::WriteAll(ruta, ("COMUN\t" + clave + "\t1714550400\tNOTRO").toLatin1() + "\r\n"));
        return ruta;
    }
    // Leaves an EDITAR waiting in the queue as if the operator had edited a contact and the master
    // had not answered yet. Without a new call the message holds just the old key. With one it
    // also carries the fields from which the contact's new key can be built.
    void EditarPendiente(const QString &claveVieja, const QString &callNueva = QString())
    {
        QString campos;
        if (!callNueva.isEmpty())
            campos = adif(QStringLiteral("CALL"), callNueva) +
                     QStringLiteral("<BAND:3>20M <MODE:3>SSB "
                                    "<QSO_DATE:8>20240501 <TIME_ON:4>1200 ");
        // The old key and the end mark close the inner record, which then travels whole inside the
        // parameters field of the command.
        campos += adif(QStringLiteral("CLAVEOLD"), claveVieja) + QStringLiteral("<EOR>");
        enlace->SincroEncolar(QStringLiteral("<COMMAND:6>EDITAR ") +
                              adif(QStringLiteral("parameters"), campos));
    }
    // The texts of the queued commands in queue order, so that mid() on the result gives what was
    // added after a known point.
    QStringList Cola() const
    {
        QStringList r;
        for (const TSincroEntrada &e : enlace->Cola())
            r << e.Texto;
        return r;
    }
};

TEST_F(Fusion, EachRowMeetsItsFateWithItsCountersAndTrace)
{
    // Propia is noted through the link itself and so carries this station's node. Ajena comes from
    // the master's file under another node. The same key thus leads to a new ELIMINAR in one case
    // and to none in the other.
    enum Tumba { Ninguna, Propia, Ajena };
    struct Caso {
        const char *nombre;
        // An empty optional means that side has no row at all, which differs from a row whose call
        // is blank.
        std::optional<Fila> local, maestro;
        Tumba tumba;
        bool editar;
        // The rows expected in the local grid afterwards, in the form Filas() gives.
        QStringList final;
        // comunes soloLocales soloRemotos ganaMaestro tumbasLocal tumbasRemoto
        std::array<int, 6> n;
        const char *traza;    // a MERGE or SYNC line that must be there
        const char *encolado; // the command queued for the master, or null
    };
    const Fila a{QStringLiteral("EA1AAA")};
    // Takes the row by value, so marking a copy with L or M leaves the shared contact unmarked for
    // the other cases.
    auto Con = [](Fila f, const char *nota) {
        f.nota = QString::fromLatin1(nota);
        return f;
    };
    // Rows are matched by key and then compared cell by cell. In the third case "ea1aaa " and
    // "20m" still give the key of EA1AAA on 20M, and " OK" equals "ok", so it counts as one common
    // row with no win for the master and the local text stays. Rows without a call have no key:
    // the local one stays, the master's is not copied, and neither is counted.
    const Caso casos[] = {
        {"solo local",
         Con(a, "L"),
         {},
         Ninguna,
         false,
         {"EA1AAA:L"},
         {0, 1, 0, 0, 0, 0},
         "solo local: encolo EA1AAA|20240501|1200|20M|SSB",
         "<COMMAND:3>Log"},
        {"solo maestro",
         {},
         Con(a, "M"),
         Ninguna,
         false,
         {"EA1AAA:M"},
         {0, 0, 1, 0, 0, 0},
         "fusion completada: antes=0 despues=1 remotos=1 comunes=0 soloLocales=0 soloRemotos=1 ganaMaestro=0 "
         "tumbasLocal=0 tumbasRemoto=0 duplicadosLocal=0 duplicadosRemoto=0",
         nullptr},
        {"iguales salvo UNIX, blancos y caja",
         Fila{"EA1AAA", "12:00", "20M", "SSB", "ok", "1"},
         Fila{"ea1aaa ", "12:00", "20m", "SSB", " OK", "2"},
         Ninguna,
         false,
         {"EA1AAA:ok"},
         {1, 0, 0, 0, 0, 0},
         "sin cambios: locales=1 remotos=1 comunes=1 soloLocales=0 soloRemotos=0 tumbasLocal=0 "
         "tumbasRemoto=0 "
         "duplicadosLocal=0 duplicadosRemoto=0",
         nullptr},
        {"distintos: gana el maestro",
         Con(a, "L"),
         Con(a, "M"),
         Ninguna,
         false,
         {"EA1AAA:M"},
         {1, 0, 0, 1, 0, 0},
         "ganaMaestro=1",
         nullptr},
        {"distintos con EDITAR pendiente",
         Con(a, "L"),
         Con(a, "M"),
         Ninguna,
         true,
         {"EA1AAA:L"},
         {1, 0, 0, 0, 0, 0},
         "conflicto EA1AAA|20240501|1200|20M|SSB: se conserva el local (edicion pendiente)",
         "<COMMAND:6>EDITAR"},
        {"local con tumba propia",
         Con(a, "L"),
         {},
         Propia,
         false,
         {},
         {0, 0, 0, 0, 1, 0},
         "tumbasLocal=1",
         nullptr},
        {"ambos con tumba ajena",
         Con(a, "L"),
         Con(a, "M"),
         Ajena,
         false,
         {},
         {0, 0, 0, 0, 1, 1},
         "tumbasLocal=1 tumbasRemoto=1",
         nullptr},
        {"borrado aqui, el maestro aun lo tiene",
         {},
         Con(a, "M"),
         Propia,
         false,
         {},
         {0, 0, 0, 0, 0, 1},
         "se pedira otra sincronizacion para ordenar el maestro (0 altas, 1 borrados)",
         "<COMMAND:8>ELIMINAR"},
        {"borrado en el maestro, tumba ajena",
         {},
         Con(a, "M"),
         Ajena,
         false,
         {},
         {0, 0, 0, 0, 0, 1},
         "sin cambios: locales=0 remotos=1 comunes=0",
         nullptr},
        {"local sin indicativo",
         Fila{"  ", "12:00", "20M", "SSB", "L"},
         {},
         Ninguna,
         false,
         {"  :L"},
         {0, 0, 0, 0, 0, 0},
         "sin cambios",
         nullptr},
        {"maestro sin indicativo",
         {},
         Fila{" ", "12:00", "20M", "SSB", "M"},
         Ninguna,
         false,
         {},
         {0, 0, 0, 0, 0, 0},
         "sin cambios",
         nullptr},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nombre);
        // A fresh station for every line.
        QFile::remove(Archivo(QStringLiteral("Orv_qso.log")));
        // The queue and tombstone files go before the restart, otherwise the link would load what
        // the former case left in them. The trace file goes too, so the trace check sees this
        // case's lines alone.
        QFile::remove(Archivo(QStringLiteral("sync_cola.dat")));
        QFile::remove(Archivo(QStringLiteral("logs/sync_tumbas.dat")));
        QFile::remove(Archivo(QStringLiteral("logs/sync_tumbas_remoto.dat")));
        Reiniciar();
        if (k.tumba == Propia)
            enlace->AnotarTumba(Clave(a.call));
        if (k.editar)
            EditarPendiente(Clave(a.call));
        // Measured after the case's own EDITAR was queued, so that what comes later in the queue
        // is the merge's work.
        const int enCola = int(enlace->Cola().size());

        TStringGrid g = Log(k.local ? QList<Fila>{*k.local} : QList<Fila>{});
        const QString remoto = Maestro(Log(k.maestro ? QList<Fila>{*k.maestro} : QList<Fila>{}));
        // An empty path tells the merge that no tombstone list came from the master.
        const QString tumbas = k.tumba == Ajena ? TumbasAjenas(Clave(a.call)) : QString();
        int guardados = 0;
        // The merge changes g in place and calls the last argument to save the book. The counter
        // shows whether it did so, and how often.
        const TResultadoFusion r =
            SincroFusionar(*enlace, g, remoto, tumbas, QStringLiteral("COMUN"), [&] { ++guardados; });

        // True also for the cases whose trace reads "sin cambios": it tells that the merge ran to
        // its end, while r.cambiado tells whether the grid was altered.
        EXPECT_TRUE(r.fusionado);
        EXPECT_EQ(Filas(g), k.final);
        const std::array<int, 6> n{r.n.comunes,     r.n.soloLocales, r.n.soloRemotos,
                                   r.n.ganaMaestro, r.n.tumbasLocal, r.n.tumbasRemoto};
        EXPECT_EQ(n, k.n);
        // The expected line may carry either tag, so the two sets are joined and searched
        // together.
        const QStringList trazas = Trazas(QStringLiteral("MERGE")) + Trazas(QStringLiteral("SYNC"));
        EXPECT_TRUE(trazas.join(u'\n').contains(QString::fromLatin1(k.traza)))
            << trazas.join(u'\n').toStdString();
        const QStringList nuevos = Cola().mid(enCola);
        if (k.encolado) {
            // In the pending-edit case the merge must add nothing, and the EDITAR put there
            // beforehand makes up the 1. In the other cases that expect a command, the merge must
            // have queued exactly one.
            ASSERT_EQ(nuevos.size() + (k.editar ? 1 : 0), 1) << nuevos.join(u'\n').toStdString();
            EXPECT_TRUE(Cola().constLast().startsWith(QString::fromLatin1(k.encolado)));
        } else {
            EXPECT_TRUE(nuevos.isEmpty()) << nuevos.join(u'\n').toStdString();
        }
        // Another resync is asked for when this merge sent something to the master, since the
        // master's book will then change. An EDITAR that was already waiting does not count.
        EXPECT_EQ(r.otraSincro, k.encolado && !k.editar);
        // One save for a changed grid and none for an unchanged one, so a merge that finds nothing
        // to do leaves the book file alone.
        EXPECT_EQ(guardados, r.cambiado ? 1 : 0);
    }
}

TEST_F(Fusion, OwnDeletionIsSentAgainOnceWhileAForeignOneIsOnlyObeyed)
{
    const Fila propio{QStringLiteral("EA2OWN")}, ajeno{QStringLiteral("EA3FOR")};
    // Noted through the link, so it is this station's own deletion and the master still has to
    // hear of it.
    enlace->AnotarTumba(Clave(propio.call));
    // The master lists the own deletion twice (a duplicate row) and holds
    // the foreign one; the local log still has the foreign contact.
    TStringGrid g = Log({ajeno});
    const QString remoto = Maestro(Log({propio, propio, ajeno}));
    const TResultadoFusion r =
        SincroFusionar(*enlace, g, remoto, TumbasAjenas(Clave(ajeno.call)), QStringLiteral("COMUN"), [] {});
    EXPECT_TRUE(Filas(g).isEmpty());
    // Counted by row, not by key: the two rows of EA2OWN and the one of EA3FOR give 3.
    EXPECT_EQ(r.n.tumbasRemoto, 3);
    EXPECT_EQ(r.n.tumbasLocal, 1);
    // Commands go by key: the two master rows of EA2OWN lead to one ELIMINAR, and the foreign
    // deletion of EA3FOR leads to none.
    ASSERT_EQ(enlace->Cola().size(), 1);
    // Put in capitals so that the checks below do not depend on the case in which the field names
    // were written.
    const QString m = MayusculasAscii(enlace->Cola().front().Texto);
    EXPECT_TRUE(m.startsWith(QStringLiteral("<COMMAND:8>ELIMINAR ")));
    EXPECT_TRUE(m.contains(QStringLiteral("<ELIMINA:1>0 <CLAVEOLD:28>EA2OWN|20240501|1200|20M|SSB")));
    EXPECT_TRUE(r.otraSincro);

    // A later merge while that ELIMINAR still waits queues nothing more.
    const TResultadoFusion r2 = SincroFusionar(*enlace, g, remoto, QString(), QStringLiteral("COMUN"), [] {});
    EXPECT_EQ(enlace->Cola().size(), 1);
    // Nothing was queued this time, yet the master still lists the deleted contact, so the request
    // for a further resync stays up until a later merge finds it gone.
    EXPECT_TRUE(r2.otraSincro);
}

// A slave applied the master's relay of another station's rename (its
// tombstone on disk) and lost the book's save and the relay of its own
// rename back in a power cut: the master's book holds the contact under
// the key the slave still holds, and its tombstones lead the other key
// back to it. The contact stays on both sides; nothing is deleted.
TEST_F(Fusion, ARenameBackThatAPowerCutLostDeletesNothing)
{
    const QString cc = Clave(QStringLiteral("EA2CC")), cb = Clave(QStringLiteral("EA2CB")),
                  cx = Clave(QStringLiteral("EA2CX"));
    // The second argument is the key the contact moved to, which makes this a rename and not a
    // plain deletion. After the next line the local list reads EA2CC to EA2CX and EA2CX to EA2CB,
    // so the key of the row still in the grid has a tombstone of its own.
    enlace->AnotarTumba(cc, cx); // renamed here
    enlace->AnotarTumba(cx, cb); // the master's relay of the other rename
    const QString tumbas = Archivo(QStringLiteral("logs/sync_tumbas_remoto.dat"));
    // The fifth field holds the new key and the sixth the counter. The master's list reads EA2CC
    // to EA2CB and then EA2CB to EA2CX. Following EA2CX through both lists gives EA2CB and then
    // EA2CX again, so the chain ends on the contact it began with.
    ASSERT_TRUE(
        orvtest::WriteAll(tumbas, ("COMUN\t" + cc + "\t900\tNMAESTRO\t" + cb + "\t1\t0\t\t\r\nCOMUN\t" + cb +
                                   "\t901\tNMAESTRO\t" + cx + "\t2\t0\t\t\r\n")
                                      .toLatin1()));
    TStringGrid g = Log({Fila(QStringLiteral("EA2CX"))});
    const TResultadoFusion r = SincroFusionar(*enlace, g, Maestro(Log({Fila(QStringLiteral("EA2CX"))})),
                                              tumbas, QStringLiteral("COMUN"), [] {});
    ASSERT_TRUE(r.fusionado);
    EXPECT_EQ(Filas(g), QStringList{QStringLiteral("EA2CX:")});
    // The queue's front is read just when the check fails, because gtest evaluates the streamed
    // message in that case alone. An empty queue is therefore not touched.
    EXPECT_TRUE(enlace->Cola().isEmpty()) << enlace->Cola().front().Texto.toStdString();
    // The merge also removes the tombstone of the living contact. Left in place, it would mark the
    // row as renamed away in later merges.
    EXPECT_FALSE(enlace->HayTumba(cx));
}

// Cells that differ while the keys agree: the master's win, unless this
// station edited the contact where no master saw it (as a promoted master,
// or with its link off) and the master's own list holds no later edit of
// it; then the local cells stay and go to the master as an EDITAR.
TEST_F(Fusion, AnEditNoMasterSawIsKeptAndSentUnlessTheMastersIsLater)
{
    // SinEdicion notes nothing. SinConfirmar notes an edit that no acknowledgement has followed.
    // Confirmada notes one and then confirms it in the name of the master's node.
    enum Aqui { SinEdicion, SinConfirmar, Confirmada };
    const struct {
        const char *nombre;
        Aqui aqui;
        qint64 momentoAqui, momentoMaestro; // 0: no entry in the master's list
        bool igual;                         // the master's cells are the local ones
        const char *final;
        bool enviada;
    } casos[] = {
        {"a slave that only missed the master's edit", SinEdicion, 0, 1000, false, "M", false},
        {"a slave that only missed an edit the master has no moment for", SinEdicion, 0, 0, false, "M",
         false},
        {"edited here, the master never edited it", SinConfirmar, 2000, 0, false, "L", true},
        {"edited here after the master's last edit", SinConfirmar, 2000, 1000, false, "L", true},
        {"edited here before the master's later edit", SinConfirmar, 1000, 2000, false, "M", false},
        {"edited here and taken by the master since", Confirmada, 2000, 1000, false, "M", false},
        {"edited here, the master already holds it", SinConfirmar, 2000, 0, true, "L", false},
    };
    const Fila a{QStringLiteral("EA4EDI")};
    const QString k = Clave(a.call);
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        for (const char *f : {"sync_cola.dat", "logs/sync_ediciones.dat", "logs/sync_ediciones_remoto.dat"})
            QFile::remove(Archivo(QString::fromLatin1(f)));
        Reiniciar();
        // The key the host gives for grid row 1. The link looks the row up through the host when
        // an edit is noted, so this must be set first.
        anfitrion.claves[1] = k;
        if (c.aqui != SinEdicion) {
            // The edit takes its moment from the clock, so the clock is set to the case's value
            // before the edit is noted.
            reloj.utc = QDateTime::fromSecsSinceEpoch(c.momentoAqui, Qt::UTC);
            enlace->SincroAnotarEdicion(k, 1);
            if (c.aqui == Confirmada)
                enlace->ConfirmarEdicion(k, QStringLiteral("NMAESTRO"), 0);
        }
        // Later than the edit moments in the table, 1000 and 2000, so a result that used the time
        // of the merge instead of the time of the edit would show up.
        reloj.utc = QDateTime::fromSecsSinceEpoch(5000, Qt::UTC);
        Reiniciar(); // the list survives a restart

        Fila local = a, maestro = a;
        local.nota = QStringLiteral("L");
        // In the last case both sides hold L. The edit then counts as known to the master and
        // nothing is sent, although it was still unconfirmed.
        maestro.nota = c.igual ? QStringLiteral("L") : QStringLiteral("M");
        TStringGrid g = Log({local});
        const QString edicionesMaestro = Archivo(QStringLiteral("logs/sync_ediciones_remoto.dat"));
        // A moment of 0 writes an empty list, which reads as a master that holds no edit of this
        // contact.
        ASSERT_TRUE(orvtest::WriteAll(
            edicionesMaestro,
            c.momentoMaestro == 0
                ? QByteArray()
                : ("COMUN\t" + k + "\t" + QString::number(c.momentoMaestro) + "\tNMAESTRO\r\n").toLatin1()));
        // The two empty paths stand for the lists of tombstones and of contacts logged again. The
        // edit list is the last argument.
        const TResultadoFusion r = SincroFusionar(
            *enlace, g, Maestro(Log({maestro})), QString(), QStringLiteral("COMUN"), [] {}, QString(),
            edicionesMaestro);
        EXPECT_EQ(Filas(g), QStringList{QStringLiteral("EA4EDI:") + QString::fromLatin1(c.final)});
        EXPECT_EQ(r.edicionesEnviadas, c.enviada ? 1 : 0);
        // With 2000 here against 1000 at the master, L stays and one EDITAR goes out, so another
        // resync must follow. With 1000 against 2000 the master's M is taken and nothing is sent.
        EXPECT_EQ(r.otraSincro, c.enviada);
        if (c.enviada) {
            ASSERT_EQ(enlace->Cola().size(), 1);
            const QString m = enlace->Cola().front().Texto;
            EXPECT_TRUE(m.startsWith(QStringLiteral("<COMMAND:6>EDITAR "))) << m.toStdString();
            EXPECT_TRUE(m.contains(QStringLiteral("<COMMENT:1>L ")));
            EXPECT_TRUE(m.contains(QStringLiteral("<CLAVEOLD:28>") + k));
            // The result is the moment of the waiting edit, or -1 when none waits. Sending the
            // EDITAR does not settle the edit, so if the message were lost a later merge could
            // still see that the edit is open.
            EXPECT_GE(enlace->EdicionSinConfirmar(k), 0) << "waits for the master's acknowledgement";
        } else {
            EXPECT_TRUE(enlace->Cola().isEmpty());
            EXPECT_EQ(enlace->EdicionSinConfirmar(k), -1) << "settled by the master's cells";
        }
    }
}

// The record of an edit no master saw: made by this station's own edits
// and by the edits it applies as master or from another program, not by
// its master's; confirmed by the acknowledgement of the message that
// carried it, unless the contact was edited here again after that.
TEST_F(Fusion, AnEditIsConfirmedByTheAcknowledgementOfTheMessageThatCarriedIt)
{
    const QString k = Clave(QStringLiteral("EA4ACK"));
    anfitrion.claves[1] = k;
    // Passing true marks the edit as coming from the master, which knows it already, so nothing is
    // left to confirm.
    enlace->SincroAnotarEdicion(k, 1, /*DelMaestro=*/true);
    EXPECT_EQ(enlace->EdicionSinConfirmar(k), -1) << "the master's own edit";

    enlace->SincroAnotarEdicion(k, 1);
    // Kept to tell the two edits apart later: the entry holds one moment per contact, and a second
    // edit replaces it.
    const qint64 momento = enlace->EdicionSinConfirmar(k);
    ASSERT_GE(momento, 0);
    // Stands for the message that carries the first edit. It is queued before the second edit is
    // noted, and this order is what lets the link know which edit an acknowledgement covers.
    EditarPendiente(k, QStringLiteral("EA4ACK"));
    const QString primero = enlace->Cola().constLast().Id;
    // Edited again, later, while the first edit travels.
    reloj.Advance(2000);
    enlace->SincroAnotarEdicion(k, 1);
    // Acknowledges the first message by its id. Its edit is older than the one now noted, so the
    // entry must stay open.
    enlace->SincroRecibirAck(QStringLiteral("<COMMAND:21>ACK <MSGID:32>") + primero +
                             QStringLiteral("<EOR>"));
    EXPECT_GT(enlace->EdicionSinConfirmar(k), momento) << "the second edit still waits";
    EditarPendiente(k, QStringLiteral("EA4ACK"));
    const QString segundo = enlace->Cola().constLast().Id;
    // The restart falls between queueing the second message and its acknowledgement, so the tie
    // between message and edit has to come back from the files on disk.
    Reiniciar();
    enlace->SincroRecibirAck(QStringLiteral("<COMMAND:21>ACK <MSGID:32>") + segundo +
                             QStringLiteral("<EOR>"));
    // Now the acknowledged message is the one queued after the last edit, and nothing waits any
    // more.
    EXPECT_EQ(enlace->EdicionSinConfirmar(k), -1);
    EXPECT_TRUE(Leer(QStringLiteral("logs/sync_ediciones.dat")).contains(k.toLatin1()))
        << "its moment is kept for the merges of a later master";
}

// Edits made apart, settled by the contacts' edit counters (the order the
// master applied them) and the columns each side changed: an edit made
// after the other side's was seen wins whatever the clocks say, only edits
// neither side saw go by the clocks, edits of different columns both stand,
// an edit of a contact the master renamed ends on the renamed contact, and
// a deletion of a contact the master renamed deletes the renamed one.
TEST_F(Fusion, CountersAndRenamedKeysSettleEditsMadeApart)
{
    // A list line: key, moment, node, then counter, base and columns.
    auto Linea = [](const QString &clave, qint64 momento, const QString &nodo, qint64 contador, qint64 base,
                    const QString &columnas) {
        // After the node comes an empty field, which in a tombstone holds the new key. The counter
        // and the base follow, then one more empty field and the columns. The tabs must stay even
        // where a value is empty, since the fields are told apart by position.
        return (QStringLiteral("COMUN\t%1\t%2\t%3\t\t%4\t%5\t\t%6\r\n")
                    .arg(clave)
                    .arg(momento)
                    .arg(nodo)
                    .arg(contador)
                    .arg(base)
                    .arg(columnas))
            .toLatin1();
    };
    const QString viejo = Clave(QStringLiteral("EA4OLD")), nuevo = Clave(QStringLiteral("EA4NEW"));
    // The first three cases share one pair of texts, L here and M at the master. Counter 3 on base
    // 2 against the master's 2 keeps L although its moment is 1000 against 5000. Counter 1 against
    // 2 takes M although 9000 is later than 2000. Counters 1 and 1 with base 0 leave it to the
    // clocks, and 3000 beats 2000.
    const struct {
        const char *nombre;
        const char *callLocal; // "" : no local row (deleted here)
        const char *notaLocal, *rstLocal;
        // The counter is the contact's number of edits as this station knows it, and the base is
        // the master's counter it had seen when it made its own.
        qint64 contadorAqui, baseAqui, momentoAqui;
        // Pairs of column and counter, separated by commas: 27 is the comment, 7 the received
        // report and 1 the call in these cases. "27:1,1:2" tells that the comment changed at
        // counter 1 and the call at counter 2.
        const char *columnasAqui;
        const char *callMaestro, *notaMaestro, *rstMaestro;
        qint64 contadorMaestro, momentoMaestro;
        const char *columnasMaestro;
        bool renombrado;     // the master's tombstone: EA4OLD renamed to EA4NEW
        bool renombradoAqui; // this station renamed EA4OLD to EA4NEW, the master never saw it
        // The expected row as call:comment:report. EA4OTH::57 is the master's later call joined
        // with the report edited here, which shows that the call and the other columns are settled
        // apart from each other.
        const char *final;
        const char *enviado; // a field the queued message must hold ("" none)
        // The master's tombstone of EA4OLD, in place of `renombrado`: "-" a
        // deletion, else the call it got (at momentoMaestro).
        const char *tumbaMaestro = nullptr;
        // In the last case the comment was edited at 1000 and the rename made at 9000, with the
        // master's comment edit at 5000 in between. The new call stays and the master's M wins,
        // which needs two separate moments for one contact.
        qint64 renombreAqui = 0; // the moment of this station's rename (0: momentoAqui)
    } casos[] = {
        {"made after the master's was seen, the local clock behind", "EA4OLD", "L", "59", 3, 2, 1000, "27:3",
         "EA4OLD", "M", "59", 2, 5000, "27:2", false, false, "EA4OLD:L:59", "<COMMENT:1>L "},
        {"the master's made after this one was seen, the local clock an hour fast", "EA4OLD", "L", "59", 1, 0,
         9000, "27:1", "EA4OLD", "M", "59", 2, 2000, "27:2", false, false, "EA4OLD:M:59", ""},
        {"neither saw the other: the later by the clocks", "EA4OLD", "L", "59", 1, 0, 3000, "27:1", "EA4OLD",
         "M", "59", 1, 2000, "27:1", false, false, "EA4OLD:L:59", "<COMMENT:1>L "},
        {"different columns: both stand", "EA4OLD", "L", "59", 1, 0, 1000, "27:1", "EA4OLD", "", "55", 1,
         9000, "7:1", false, false, "EA4OLD:L:55", "<COMMENT:1>L "},
        {"edited here while the master renamed it", "EA4OLD", "L", "59", 1, 0, 1000, "27:1", "EA4NEW", "",
         "59", 1, 9000, "1:1", true, false, "EA4NEW:L:59", "<CLAVEOLD:28>EA4NEW|"},
        {"deleted here while the master renamed it", "", "", "", 0, 0, 0, "", "EA4NEW", "", "59", 1, 9000,
         "1:1", true, false, "", "<ELIMINA:1>0 <CLAVEOLD:28>EA4NEW|"},
        {"renamed here while the master edited other columns, the master's edit later", "EA4NEW", "", "59", 1,
         0, 1000, "1:1", "EA4OLD", "M", "55", 1, 9000, "27:1,7:1", false, true, "EA4NEW:M:55",
         "<CALL:6>EA4NEW <MODE:3>SSB <QSO_DATE:8>20240501 <TIME_ON:4>1200 <ESTE:1>1 <CLAVEOLD:28>EA4OLD|"},
        {"renamed and edited here while the master edited another column, this one later", "EA4NEW", "", "57",
         1, 0, 9000, "1:1,7:1", "EA4OLD", "M", "59", 1, 1000, "27:1", false, true, "EA4NEW:M:57",
         "<RST_RCVD:2>57 <ESTE:1>1 <CLAVEOLD:28>EA4OLD|"},
        {"renamed here and at the master, this one later", "EA4NEW", "", "59", 1, 0, 9000, "1:1", "EA4OTH",
         "", "59", 1, 1000, "1:1", false, true, "EA4NEW::59",
         "<CALL:6>EA4NEW <MODE:3>SSB <QSO_DATE:8>20240501 <TIME_ON:4>1200 <ESTE:1>1 <CLAVEOLD:28>EA4OTH|",
         "EA4OTH"},
        {"renamed here and at the master, the master's later", "EA4NEW", "", "59", 1, 0, 1000, "1:1",
         "EA4OTH", "", "59", 1, 9000, "1:1", false, true, "EA4OTH::59", "", "EA4OTH"},
        {"renamed and edited here, renamed at the master later: both", "EA4NEW", "", "57", 1, 0, 1000,
         "1:1,7:1", "EA4OTH", "", "59", 1, 9000, "1:1", false, true, "EA4OTH::57",
         "<CALL:6>EA4OTH <MODE:3>SSB <QSO_DATE:8>20240501 <TIME_ON:4>1200 <RST_RCVD:2>57 <ESTE:1>1 "
         "<CLAVEOLD:28>EA4OTH|",
         "EA4OTH"},
        {"renamed here while the master deleted it", "EA4NEW", "", "59", 1, 0, 9000, "1:1", "EA4ZZZ", "",
         "59", 1, 1000, "27:1", false, true, "EA4ZZZ::59", "", "-"},
        {"renamed here after an edit that the master's later edit of that column beats",
         "EA4NEW",
         "L",
         "59",
         2,
         0,
         1000,
         "27:1,1:2",
         "EA4OLD",
         "M",
         "59",
         1,
         5000,
         "27:1",
         false,
         true,
         "EA4NEW:M:59",
         "<CALL:6>EA4NEW <MODE:3>SSB <QSO_DATE:8>20240501 <TIME_ON:4>1200 <ESTE:1>1 <CLAVEOLD:28>EA4OLD|",
         nullptr,
         9000},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        // The five lists the former case may have left behind. A tombstone that stayed would
        // rename or delete this case's contact.
        for (const char *f : {"sync_cola.dat", "logs/sync_ediciones.dat", "logs/sync_ediciones_remoto.dat",
                              "logs/sync_tumbas.dat", "logs/sync_tumbas_remoto.dat"})
            QFile::remove(Archivo(QString::fromLatin1(f)));
        Reiniciar();
        // Read from the restarted link, because entries count as this station's own when they
        // carry its node name.
        const QString nodo = enlace->FSincroNodo;
        QList<Fila> locales;
        if (*c.callLocal) {
            Fila l{QString::fromLatin1(c.callLocal)};
            l.nota = QString::fromLatin1(c.notaLocal);
            l.rstR = QString::fromLatin1(c.rstLocal);
            locales << l;
            // The edit entry stands under the key the row has now, which is the new one when the
            // contact was renamed here. The old key is then found through the tombstone written
            // below.
            ASSERT_TRUE(
                orvtest::WriteAll(Archivo(QStringLiteral("logs/sync_ediciones.dat")),
                                  Linea(c.renombradoAqui ? nuevo : viejo, c.momentoAqui, nodo, c.contadorAqui,
                                        c.baseAqui, QString::fromLatin1(c.columnasAqui))));
            // The tombstone of the old key names the new one.
            const QString tumba = QStringLiteral("COMUN\t%1\t%2\t%3\t%4\t\t\t\t\r\n")
                                      .arg(viejo)
                                      .arg(c.renombreAqui ? c.renombreAqui : c.momentoAqui)
                                      .arg(nodo, nuevo);
            // The file is written just for the cases renamed here: when the first condition holds,
            // the write is not reached.
            ASSERT_TRUE(!c.renombradoAqui ||
                        orvtest::WriteAll(Archivo(QStringLiteral("logs/sync_tumbas.dat")), tumba.toLatin1()));
        } else {
            // No new key follows the node, so this is a plain deletion. The merge has to follow
            // the master's rename to find which contact it now means, and sends the ELIMINAR for
            // EA4NEW.
            ASSERT_TRUE(orvtest::WriteAll(Archivo(QStringLiteral("logs/sync_tumbas.dat")),
                                          ("COMUN\t" + viejo + "\t1000\t" + nodo + "\r\n").toLatin1()));
        }
        // The second restart makes the link read the lists just written as its own saved state.
        Reiniciar();
        anfitrion.claves[1] = Clave(QString::fromLatin1(c.callLocal));
        Fila m{QString::fromLatin1(c.callMaestro)};
        m.nota = QString::fromLatin1(c.notaMaestro);
        m.rstR = QString::fromLatin1(c.rstMaestro);
        const QString mk = Clave(m.call);
        const QString edicionesMaestro = Archivo(QStringLiteral("logs/sync_ediciones_remoto.dat"));
        // The master's entry stands under the key its row holds, and its base is 0 throughout the
        // table. The cases differ in its counter, moment and columns.
        ASSERT_TRUE(orvtest::WriteAll(edicionesMaestro,
                                      Linea(mk, c.momentoMaestro, QStringLiteral("NMAESTRO"),
                                            c.contadorMaestro, 0, QString::fromLatin1(c.columnasMaestro))));
        const QString tumbasMaestro = Archivo(QStringLiteral("logs/sync_tumbas_remoto.dat"));
        QString tumbaMaestro =
            c.renombrado ? QStringLiteral("COMUN\t%1\t900\tNMAESTRO\t%2\t1\t0\t\t\r\n").arg(viejo, nuevo)
                         : QString();
        // Takes the place of the line above. Without a new key it is a deletion, and otherwise a
        // rename at the moment of the master's edit. In the deletion case the master's one row,
        // EA4ZZZ, is an unrelated contact that simply comes in, while EA4NEW has to go.
        if (c.tumbaMaestro)
            tumbaMaestro =
                QStringLiteral("COMUN\t%1\t%2\tNMAESTRO").arg(viejo).arg(c.momentoMaestro) +
                (*c.tumbaMaestro == '-'
                     ? QString()
                     : QStringLiteral("\t%1\t1\t0\t\t").arg(Clave(QString::fromLatin1(c.tumbaMaestro)))) +
                QStringLiteral("\r\n");
        ASSERT_TRUE(orvtest::WriteAll(tumbasMaestro, tumbaMaestro.toLatin1()));
        // Each side's entity column follows the call it holds.
        TStringGrid g = Log(locales), gm = Log({m});
        // The entity cell is derived from the call, so a merge that took the call from one side
        // and the entity from the other shows up in the check below. An empty log is skipped
        // because its row 1 is the entry row.
        for (TStringGrid *x : {&g, &gm})
            if (x->RowCount() > 2)
                x->SetCell(kColDxcc, 1, QStringLiteral("DE ") + x->Cells(kColDistintivo, 1));
        const TResultadoFusion r = SincroFusionar(
            *enlace, g, Maestro(gm), tumbasMaestro, QStringLiteral("COMUN"), [] {}, QString(),
            edicionesMaestro);
        ASSERT_TRUE(r.fusionado) << r.error.toStdString();
        QStringList filas;
        for (int i = 1; i < g.RowCount() - 1; ++i) {
            filas << g.Cells(kColDistintivo, i) + u':' + g.Cells(kColComentarios, i) + u':' +
                         g.Cells(kColRstR, i);
            // Holds for rows joined from both sides as well: whichever call wins must bring its
            // own entity with it.
            EXPECT_EQ(g.Cells(kColDxcc, i), QStringLiteral("DE ") + g.Cells(kColDistintivo, i));
        }
        EXPECT_EQ(filas.join(u','), QString::fromLatin1(c.final));
        if (*c.enviado) {
            // One message even when the call and another column both changed: the rename and the
            // edit travel together in a single EDITAR.
            ASSERT_EQ(enlace->Cola().size(), 1);
            EXPECT_TRUE(
                enlace->Cola().front().Texto.contains(QString::fromLatin1(c.enviado), Qt::CaseInsensitive))
                << enlace->Cola().front().Texto.toStdString();
            EXPECT_TRUE(r.otraSincro);
        } else {
            EXPECT_TRUE(enlace->Cola().isEmpty());
        }
    }
}

// A rename alone keeps the moment of the contact's last edit of its other
// columns (the rename's own is its tombstone's): an edit of another column
// the master made between the two still wins over the earlier one here.
TEST_F(Fusion, ARenameAloneKeepsTheMomentOfTheLastEditOfTheOtherColumns)
{
    const QString viejo = Clave(QStringLiteral("EA4OLD")), nuevo = Clave(QStringLiteral("EA4NEW"));
    anfitrion.claves[1] = viejo;
    reloj.utc = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    enlace->SincroAnotarEdicion(viejo, 1, false, {kColComentarios});
    // Set before the rename is noted. The link is told the old key and asks the host for the row's
    // present one, and the difference between them is what makes this edit a rename.
    anfitrion.claves[1] = nuevo;
    reloj.utc = QDateTime::fromSecsSinceEpoch(9000, Qt::UTC);
    enlace->SincroAnotarEdicion(viejo, 1, false, {kColDistintivo});
    // The entry has moved from the old key to the new one and is looked up there.
    const TTumbaSincro *e = enlace->EntradaEdicion(nuevo);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Momento, 1000);
    // The rename still raises the counter from 1 to 2, although the moment stays at 1000. The
    // order of edits therefore counts it, while the clock comparison of the other columns does
    // not.
    EXPECT_EQ(e->Contador, 2);
    const int t = enlace->Tumbas().Buscar(QStringLiteral("COMUN"), viejo);
    ASSERT_GE(t, 0);
    // Tombstones keep their moment with the local offset added, while the edit entry above holds
    // plain UTC. Comparing the two needs that offset taken into account.
    EXPECT_EQ(enlace->Tumbas().Entradas().at(t).Momento, 9000 + reloj.localOffsetSecs)
        << "the rename's moment is its tombstone's";
    // An edit of another column with the rename moves it on.
    reloj.utc = QDateTime::fromSecsSinceEpoch(9500, Qt::UTC);
    anfitrion.claves[1] = Clave(QStringLiteral("EA4NXT"));
    enlace->SincroAnotarEdicion(nuevo, 1, false, {kColDistintivo, kColComentarios});
    EXPECT_EQ(enlace->EntradaEdicion(Clave(QStringLiteral("EA4NXT")))->Momento, 9500);
}

TEST_F(Fusion, AContactLoggedAgainWinsOverATombstoneThatDidNotSeeIt)
{
    const Fila x{QStringLiteral("EA3XYZ")};
    const QString k = Clave(x.call);
    // The same line serves as a tombstone and as a record of a contact logged again. What it means
    // depends on which of the master's two files it is written to.
    const QByteArray linea = ("COMUN\t" + k + "\t1714550400\tNOTRO\r\n").toLatin1();
    const struct {
        const char *nombre;
        // Aqui is this station's state and Maestro the master's. When a contact was logged again
        // and then deleted, the master holds both the tombstone and the record, and having both is
        // how it shows that the deletion came after.
        bool tumbaAqui, deNuevoAqui, filaAqui;
        bool filaMaestro, tumbaMaestro, deNuevoMaestro;
        QStringList final;
        bool tumbaAlFinal;
        const char *encolado; // the command queued for the master, or null
    } casos[] = {
        {"logged again on the master after the deletion held here",
         true,
         false,
         false,
         true,
         false,
         true,
         {"EA3XYZ:"},
         false,
         nullptr},
        {"deleted there again after that", true, false, false, false, true, true, {}, true, nullptr},
        {"logged again here; the master never saw it undone",
         false,
         true,
         true,
         false,
         true,
         false,
         {"EA3XYZ:"},
         false,
         "<COMMAND:3>Log"},
        {"logged again here; the master deleted it after seeing that",
         false,
         true,
         true,
         false,
         true,
         true,
         {},
         true,
         nullptr},
        {"deleted here, never logged again: sent to the master again",
         true,
         false,
         false,
         true,
         false,
         false,
         {},
         true,
         "<COMMAND:8>ELIMINAR"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        for (const char *f : {"sync_cola.dat", "logs/sync_tumbas.dat", "logs/sync_realtas.dat"})
            QFile::remove(Archivo(QString::fromLatin1(f)));
        Reiniciar();
        // A contact can be logged again just after a deletion, so both situations begin with a
        // tombstone here.
        if (c.tumbaAqui || c.deNuevoAqui)
            enlace->AnotarTumba(k);
        // Taking the tombstone away leaves the record that the contact was logged again, which
        // HayRealta() finds below. The merge needs it to tell an undone deletion from one that
        // never happened.
        if (c.deNuevoAqui)
            enlace->QuitarTumba(k);
        TStringGrid g = Log(c.filaAqui ? QList<Fila>{x} : QList<Fila>{});
        const QString tumbas = Archivo(QStringLiteral("logs/sync_tumbas_remoto.dat"));
        const QString deNuevo = Archivo(QStringLiteral("logs/sync_realtas_remoto.dat"));
        // Both files exist in every case and are empty when the master has nothing to list, as in
        // a resync that downloaded empty lists.
        ASSERT_TRUE(orvtest::WriteAll(tumbas, c.tumbaMaestro ? linea : QByteArray()));
        ASSERT_TRUE(orvtest::WriteAll(deNuevo, c.deNuevoMaestro ? linea : QByteArray()));
        const TResultadoFusion r = SincroFusionar(
            *enlace, g, Maestro(Log(c.filaMaestro ? QList<Fila>{x} : QList<Fila>{})), tumbas,
            QStringLiteral("COMUN"), [] {}, deNuevo);
        ASSERT_TRUE(r.fusionado);
        EXPECT_EQ(Filas(g), c.final);
        // In the second case the master's deletion is the later step, so the tombstone stays. In
        // the first the master's record undoes the tombstone held here, and it must go or it would
        // delete the contact again.
        EXPECT_EQ(enlace->HayTumba(k), c.tumbaAlFinal);
        // A record from either side ends up in this station's list, even where the contact is
        // deleted in the end.
        EXPECT_EQ(enlace->HayRealta(k), c.deNuevoAqui || c.deNuevoMaestro);
        if (c.encolado) {
            ASSERT_EQ(enlace->Cola().size(), 1);
            EXPECT_TRUE(enlace->Cola().front().Texto.startsWith(QString::fromLatin1(c.encolado)));
        } else {
            EXPECT_TRUE(enlace->Cola().isEmpty());
        }
    }
}

TEST_F(Fusion, APendingEditKeepsItsRowAndItsNewKeyIsNotSentAsALog)
{
    // EA4OLD was renamed EA4NEW here; the EDITAR has not reached the master.
    EditarPendiente(Clave(QStringLiteral("EA4OLD")), QStringLiteral("EA4NEW"));
    // No new call is given, so this edit protects the row under the key it already has.
    EditarPendiente(Clave(QStringLiteral("EA5MOD")));
    TStringGrid g =
        Log({{QStringLiteral("EA4NEW")}, {QStringLiteral("EA5MOD"), "12:00", "20M", "SSB", "nuevo"}});
    const QString remoto = Maestro(
        Log({{QStringLiteral("EA4OLD")}, {QStringLiteral("EA5MOD"), "12:00", "20M", "SSB", "viejo"}}));
    const TResultadoFusion r = SincroFusionar(*enlace, g, remoto, QString(), QStringLiteral("COMUN"), [] {});
    // The pending EDITAR does not hide EA4OLD: no tombstone was noted for it, so the master's row
    // comes in beside EA4NEW. EA5MOD is on both sides with different comments and keeps "nuevo"
    // because its edit still waits.
    EXPECT_EQ(Filas(g), (QStringList{"EA4NEW:", "EA4OLD:", "EA5MOD:nuevo"}));
    EXPECT_EQ(enlace->Cola().size(), 2) << "no LOG for the edited row";
    const QString trazas = Trazas(QStringLiteral("MERGE")).join(u'\n');
    EXPECT_TRUE(trazas.contains(QStringLiteral("clave nueva de un EDITAR pendiente: no encolo LOG EA4NEW|")));
    EXPECT_TRUE(trazas.contains(QStringLiteral("conflicto EA5MOD|")));
    // EA4NEW is counted as a row held only here although no LOG is queued for it, so this counter
    // may be higher than the number of commands sent.
    EXPECT_EQ(r.n.soloLocales, 1);
}

TEST_F(Fusion, DuplicatesAreCountedMasterOnesDroppedLocalOnesKept)
{
    const Fila d{QStringLiteral("EA6DUP")};
    TStringGrid g = Log({d, d});
    const QString remoto = Maestro(Log({d, d, {QStringLiteral("EA7NEW")}}));
    const TResultadoFusion r = SincroFusionar(*enlace, g, remoto, QString(), QStringLiteral("COMUN"), [] {});
    // Counts the extra rows and not the rows involved: two rows of one key give 1 on each side.
    EXPECT_EQ(r.n.duplicadosLocal, 1);
    EXPECT_EQ(r.n.duplicadosRemoto, 1);
    // Both local rows stay, because the merge removes no contact here merely for being a
    // duplicate. The master's second row is not added, so the result has three rows and not four.
    EXPECT_EQ(Filas(g), (QStringList{"EA6DUP:", "EA6DUP:", "EA7NEW:"}));
    // Renumbered after the merge; the entry row closes the grid.
    EXPECT_EQ(g.Cells(kColNumeral, 3), QStringLiteral("00003"));
    EXPECT_EQ(g.Cells(kColNumeral, g.RowCount() - 1), QStringLiteral(">>"));
}

TEST_F(Fusion, AMasterHoldingTwoRowsOfOneKeyLeavesTheSignaturesApartAndTheResyncSaysSoOnce)
{
    // The master's file and the merged log end with different signatures
    // only when the master holds what a merge never copies.
    const Fila d{QStringLiteral("EA6DUP")}, n{QStringLiteral("EA7NEW")};
    const struct {
        const char *nombre;
        TStringGrid maestro;
        bool iguales;
    } casos[] = {{"one row per key", Log({d, n}), true}, {"one key twice", Log({d, d, n}), false}};
    for (const auto &k : casos) {
        // Starts without the duplicated contact, so its rows can come from the master alone.
        TStringGrid g = Log({n});
        const TResultadoFusion r =
            SincroFusionar(*enlace, g, Maestro(k.maestro), QString(), QStringLiteral("COMUN"), [] {});
        ASSERT_TRUE(r.fusionado) << k.nombre;
        // Nothing was sent, so a further resync would download the same file and end with the same
        // difference.
        EXPECT_FALSE(r.otraSincro) << k.nombre;
        // Two empty signatures would compare as equal, so the next check needs this one to mean
        // anything.
        EXPECT_FALSE(r.firmaMaestro.isEmpty()) << k.nombre;
        // With one key twice the master signs three rows and the merged log two, EA6DUP and
        // EA7NEW, so the signatures cannot agree.
        EXPECT_EQ(r.firmaMaestro == r.firmaLocal, k.iguales) << k.nombre;
        // The signature must be that of the grid as the merge left it, taken over the contact rows
        // without the header and the entry row.
        EXPECT_EQ(r.firmaLocal, FirmaLog(g.RowCount() - 2, [&g](int c, int f) { return g.Cells(c, f); }));
    }
}

TEST_F(Fusion, TheMergedRowSendsTheReceivedExchangeAsMatri)
{
    Fila f{QStringLiteral("EA8CON")};
    // Report and exchange share one cell, separated by a blank. The message splits them: 59 goes
    // out as the report and ABC as MATRI.
    f.rstR = QStringLiteral("59 ABC");
    TStringGrid g = Log({f});
    g.SetCell(kColRstE, 1, QStringLiteral("59 001"));
    // A cell filled in to show that the message leaves the name out.
    g.SetCell(kColNombre, 1, QStringLiteral("PEPE"));
    const QString m = MensajeLogDeFila(g, 1);
    EXPECT_TRUE(m.contains(QStringLiteral("<MATRI:3>ABC ")));
    EXPECT_TRUE(m.contains(QStringLiteral("<RST_RCVD:2>59 ")));
    EXPECT_TRUE(m.contains(QStringLiteral("<RST_SENT:2>59 ")));
    EXPECT_FALSE(m.contains(QStringLiteral("PEPE")));
    // Row 0 is the header and row 2 the entry row of a log with one contact. Neither is a contact,
    // so no message is made that could add an empty one to the master.
    EXPECT_TRUE(MensajeLogDeFila(g, 0).isEmpty());
    EXPECT_TRUE(MensajeLogDeFila(g, 2).isEmpty());
    // Without an exchange the reports go as stored and MATRI is empty.
    EXPECT_TRUE(
        MensajeLogDeFila(Log({{QStringLiteral("EA8X")}}), 1).contains(QStringLiteral("<RST_RCVD:2>59 <")));
}

TEST_F(Fusion, TheSameContactsInAnotherOrderEndInTheMastersOrder)
{
    // Three different times, so the order of the rows is definite and does not rest on how equal
    // times are sorted.
    const Fila a{QStringLiteral("EA1A"), "10:00"}, b{QStringLiteral("EA1B"), "11:00"},
        c{QStringLiteral("EA1C"), "12:00"};
    TStringGrid g = Log({c, a, b});
    TStringGrid maestro = Log({a, b, c});
    const QString remoto = Maestro(maestro);
    int guardados = 0;
    const TResultadoFusion r =
        SincroFusionar(*enlace, g, remoto, QString(), QStringLiteral("COMUN"), [&] { ++guardados; });
    // No cell differs and no row is missing, yet the new order counts as a change and is saved.
    // Without it the log's signature would go on differing from the master's.
    EXPECT_TRUE(r.cambiado);
    EXPECT_EQ(guardados, 1);
    auto Firma = [](const TStringGrid &x) {
        return FirmaLog(x.RowCount() - 2, [&](int col, int fila) { return x.Cells(col, fila); });
    };
    EXPECT_EQ(Firma(g), Firma(maestro));
    // Already in the master's order: nothing is saved.
    const TResultadoFusion r2 =
        SincroFusionar(*enlace, g, remoto, QString(), QStringLiteral("COMUN"), [&] { ++guardados; });
    // The second merge meets the grid as the first one left it. This shows that sorting settles
    // and does not save the book again on each resync.
    EXPECT_FALSE(r2.cambiado);
    EXPECT_EQ(guardados, 1);
}

TEST_F(Fusion, LeerGridDatosKeepsToItsBounds)
{
    struct Caso {
        const char *nombre;
        QByteArray contenido;
        bool ok;
    };
    // Builds a grid file as text: columns, rows, a third number, then one width per column and one
    // cell per line. The number of cells written is given apart from the size announced, so a file
    // can be made too short on purpose.
    auto Archivo1 = [](int cols, int filas, int escritas) {
        QByteArray b = QByteArray::number(cols) + "\r\n" + QByteArray::number(filas) + "\r\n" +
                       QByteArray::number(cols - 1) + "\r\n";
        for (int c = 0; c < cols; ++c)
            b += "64\r\n";
        for (int i = 0; i < escritas; ++i)
            b += "x\r\n";
        return b;
    };
    // At least one column and one row, and at most 200 columns. A grid of 2 by 3 needs 6 cells:
    // with 5 the read fails instead of leaving the last one blank.
    const Caso casos[] = {
        {"200 columnas", Archivo1(200, 1, 200), true},
        {"201 columnas", Archivo1(201, 1, 201), false},
        {"0 columnas", Archivo1(0, 1, 0), false},
        {"0 filas", Archivo1(1, 0, 0), false},
        {"2000001 filas, sin celdas", Archivo1(1, 2000001, 3), false},
        {"cabecera sin numero", "seis\r\n2\r\n5\r\n", false},
        {"corto por una celda", Archivo1(2, 3, 5), false},
        {"justo", Archivo1(2, 3, 6), true},
    };
    for (const Caso &k : casos) {
        const QString ruta = Archivo(QStringLiteral("x.lbk"));
        ASSERT_TRUE(orvtest::WriteAll(ruta, k.contenido));
        TGridDatos d;
        EXPECT_EQ(LeerGridDatos(ruta, d), k.ok) << k.nombre;
    }
    // Widths that are not numbers read 80; cells keep their blanks; LF alone
    // ends a line as well as CR LF.
    const QString ruta = Archivo(QStringLiteral("y.lbk"));
    // The lines end in different ways, and the last cell has no line end at all. An empty line
    // among the cells is an empty cell and must not be skipped, or the cells after it would move
    // up.
    ASSERT_TRUE(orvtest::WriteAll(ruta, "2\n2\n1\nancho\r\n 30 \r\n a \n\r\nb\nc "));
    TGridDatos d;
    ASSERT_TRUE(LeerGridDatos(ruta, d));
    EXPECT_EQ(d.Widths, (QList<int>{80, 30}));
    EXPECT_EQ(d.Cells(0, 0), QStringLiteral(" a "));
    // The second cell line is read at (0, 1) and the fourth at (1, 1), so the second index runs
    // fastest in the file.
    EXPECT_EQ(d.Cells(0, 1), QString());
    EXPECT_EQ(d.Cells(1, 1), QStringLiteral("c "));
    EXPECT_FALSE(LeerGridDatos(Archivo(QStringLiteral("falta.lbk")), d));
}

TEST_F(Fusion, AnUnreadableOrMalformedMasterFileChangesNothing)
{
    struct Caso {
        QByteArray contenido;
        const char *error;
    };
    TStringGrid cinco(5, 3);
    // The first two files can be read but do not have the shape of a log, so the merge itself
    // refuses them. The third announces 201 columns and already fails in the reader, which gives
    // the other message.
    const Caso casos[] = {
        {EncodeLbk(cinco.Snapshot()), "formato remoto no valido"},
        {EncodeLbk(TStringGrid(30, 1).Snapshot()), "formato remoto no valido"},
        {"201\r\n3\r\n", "no se pudo leer COMUN.remoto.lbk"},
    };
    for (const Caso &k : casos) {
        const QString ruta = Archivo(QStringLiteral("logs/COMUN.remoto.lbk"));
        ASSERT_TRUE(orvtest::WriteAll(ruta, k.contenido));
        TStringGrid g = Log({{QStringLiteral("EA1AAA")}});
        // A copy taken before the merge. The merge works on g in place, so this is what proves
        // that a refused file left the rows as they were.
        const TStringGrid antes = g;
        bool guardado = false;
        const TResultadoFusion r =
            SincroFusionar(*enlace, g, ruta, QString(), QStringLiteral("COMUN"), [&] { guardado = true; });
        EXPECT_FALSE(r.fusionado);
        EXPECT_EQ(r.error, QString::fromLatin1(k.error));
        EXPECT_EQ(g.Snapshot().rows, antes.Snapshot().rows);
        EXPECT_FALSE(guardado);
        // A file that cannot be used must not be taken for an empty log: that would queue EA1AAA
        // as a contact the master lacks.
        EXPECT_TRUE(enlace->Cola().isEmpty());
    }
}

// ------------------------------------------------------------------ resync

struct PasosPrueba : TPasosResync {
    Fusion *t = nullptr;
    // Switches for the checks before the download: an editor in use, a log that is not valid, a
    // master that cannot be reached. The values given here let a resync run through.
    bool ocupado = false, valido = true, conecta = true;
    QString abierto = QStringLiteral("COMUN");
    QSet<QString> faltan;   // names the master lacks
    QSet<QString> rechazan; // names the master refuses for now
    // Contents by remote name. A name not listed downloads as "x", which is enough because
    // Fusionar() below does not read the files.
    QHash<QString, QByteArray> archivos;
    bool resinc = false;
    int pedidas = 0;
    // hechos keeps the steps in the order they were called, which several tests compare whole.
    // paneles keeps the texts shown to the operator.
    QStringList hechos, paneles;
    // The merge's outcome is set in advance, so these tests cover how the resync reacts to it and
    // not the merge.
    TResultadoFusion fusion;

    bool Ocupado(int *ctx) override
    {
        *ctx = 2;
        return ocupado;
    }
    QString NombreLogRemoto() override { return QStringLiteral("COMUN"); }
    bool LogValido() override { return valido; }
    QString NombreLogAbierto() override { return abierto; }
    // Records the step and reports success. It does not change abierto, so the test can still see
    // which log was open at the start.
    bool AdoptarLog(const QString &ruta, QString *) override
    {
        hechos << QStringLiteral("adopta ") + QFileInfo(ruta).completeBaseName();
        return true;
    }
    QString DireccionMaestro() override { return QStringLiteral("127.0.0.1"); }
    int Pendientes() override { return 0; }
    void Panel(const QString &s) override { paneles << s; }
    void ProcesarMensajes() override {}
    // Does not wait, so that pauses inside the resync cost the test no time.
    void Dormir(int) override {}
    bool Conectar(const QString &, int ms, QString *e) override
    {
        // Noted before the outcome is known, so a refused connection still shows as tried.
        hechos << QStringLiteral("conecta %1").arg(ms);
        if (!conecta)
            *e = QStringLiteral("Connection refused");
        return conecta;
    }
    std::function<void()> alBajar; // while the contacts travel
    // Tells two failures apart. A missing file sets noExiste and gives a 550, and a refused one
    // leaves noExiste false and gives a 450. The resync may take the first as an empty list but
    // has to stop at the second, since the master has data it is not handing over yet. Failed
    // downloads are not added to hechos.
    bool Descargar(const QString &remoto, const QString &local, QString *e, bool *noExiste) override
    {
        if (alBajar && remoto == QLatin1String("COMUN.lbk"))
            alBajar();
        // The caller may pass no pointer when it does not need to know why a download failed.
        if (noExiste)
            *noExiste = faltan.contains(remoto);
        if (faltan.contains(remoto)) {
            *e = QStringLiteral("550 File not found: ") + remoto;
            return false;
        }
        if (rechazan.contains(remoto)) {
            *e = QStringLiteral("450 File not saved yet: ") + remoto;
            return false;
        }
        hechos << QStringLiteral("baja ") + remoto;
        return orvtest::WriteAll(local, archivos.value(remoto, "x"));
    }
    void Desconectar() override { hechos << QStringLiteral("desconecta"); }
    TResultadoFusion Fusionar(const QString &remoto, const QString &, const QString &, const QString &,
                              const QString &) override
    {
        hechos << QStringLiteral("fusiona ") + QFileInfo(remoto).fileName();
        return fusion;
    }
    void TomarCabecera(const QString &) override { hechos << QStringLiteral("cabecera"); }
    void AbreLog(const QString &L) override
    {
        hechos << QStringLiteral("abre ") + L;
        // Opening the log fails on purpose once the step is noted, so a test that gets here also
        // covers the path after a failed open.
        throw std::runtime_error("sin cabecera");
    }
    void TrasAbreLogFallido() override { hechos << QStringLiteral("panel habilitado"); }
    void RefrescarListaLogs() override {}
    int FilasLog() override { return 0; }
    // The running mark is given by reference: the resync sets and clears it in place, and the test
    // can read it afterwards or set it beforehand.
    bool &Resincronizando() override { return resinc; }
    void AlEmpezar() override {}
    void PedirOtraSincro() override { ++pedidas; }
    QStringList sinArreglo;
    void FirmasSinArreglo(const QString &m, const QString &propia) override
    {
        sinArreglo << m + u'|' + propia;
    }
};

TEST_F(Fusion, TheResyncReportsAMergeOnlyWhenOneRan)
{
    struct Caso {
        const char *nombre;
        std::function<void(PasosPrueba &)> prepara;
        TFinResync fin;
        const char *panel;
        int pedidas;
    };
    // The last number is how often another resync was asked for. Errors and the postponed run ask
    // once, so that they are tried again. A cancelled run asks for none, and a completed merge
    // asks just when its result says so.
    const Caso casos[] = {
        {"fusion", [](PasosPrueba &p) { p.fusion.fusionado = true; }, TFinResync::Fusionado, "Log fusionado",
         0},
        {"fusion que pide otra",
         [](PasosPrueba &p) {
             p.fusion.fusionado = true;
             p.fusion.otraSincro = true;
         },
         TFinResync::Fusionado, "Log fusionado", 1},
        {"maestro inalcanzable", [](PasosPrueba &p) { p.conecta = false; }, TFinResync::Error,
         "Error sincronizando: Connection refused", 1},
        {"sin fichero de contactos", [](PasosPrueba &p) { p.faltan << QStringLiteral("COMUN.lbk"); },
         TFinResync::Error, "Error sincronizando: 550 File not found: COMUN.lbk", 1},
        // A list the master refuses (not on its disk yet) fails the
        // resync; only one it lacks counts as empty.
        {"lapidas rechazadas", [](PasosPrueba &p) { p.rechazan << QStringLiteral("sync_tumbas.dat"); },
         TFinResync::Error, "Error sincronizando: sync_tumbas.dat: 450 File not saved yet: sync_tumbas.dat",
         1},
        {"altas de nuevo rechazadas",
         [](PasosPrueba &p) { p.rechazan << QStringLiteral("sync_realtas.dat"); }, TFinResync::Error,
         "Error sincronizando: sync_realtas.dat: 450 File not saved yet: sync_realtas.dat", 1},
        {"ediciones rechazadas", [](PasosPrueba &p) { p.rechazan << QStringLiteral("sync_ediciones.dat"); },
         TFinResync::Error,
         "Error sincronizando: sync_ediciones.dat: 450 File not saved yet: sync_ediciones.dat", 1},
        {"listas que el maestro no tiene",
         [](PasosPrueba &p) {
             p.fusion.fusionado = true;
             p.faltan << QStringLiteral("sync_tumbas.dat") << QStringLiteral("sync_realtas.dat")
                      << QStringLiteral("sync_ediciones.dat");
         },
         TFinResync::Fusionado, "Log fusionado", 0},
        {"fichero malformado",
         [](PasosPrueba &p) { p.fusion.error = QStringLiteral("formato remoto no valido"); },
         TFinResync::Error, "Error sincronizando: formato remoto no valido", 1},
        {"editor abierto", [](PasosPrueba &p) { p.ocupado = true; }, TFinResync::Aplazado, nullptr, 1},
        {"log no validado", [](PasosPrueba &p) { p.valido = false; }, TFinResync::Cancelado, nullptr, 0},
    };
    for (const Caso &k : casos) {
        PasosPrueba p;
        k.prepara(p);
        EXPECT_EQ(SincroResincronizar(p), k.fin) << k.nombre;
        // QList::value() gives an empty string for an index out of range, so a run that showed
        // nothing compares equal to the empty text and does not read before the start of the list.
        EXPECT_EQ(p.paneles.value(p.paneles.size() - 1), k.panel ? QString::fromUtf8(k.panel) : QString())
            << k.nombre;
        EXPECT_EQ(p.pedidas, k.pedidas) << k.nombre;
        // Checked for each outcome: a mark left up after an error would block later resyncs, as
        // the end of this test shows.
        EXPECT_FALSE(p.resinc) << k.nombre;
        EXPECT_FALSE(QFile::exists(Archivo(QStringLiteral("logs/COMUN.remoto.lbk"))) &&
                     k.fin == TFinResync::Fusionado);
    }

    // A running resync is not started again.
    PasosPrueba p;
    // As if an earlier resync were still under way, for instance when a message handled during the
    // download asks for another.
    p.resinc = true;
    EXPECT_EQ(SincroResincronizar(p), TFinResync::Nada);
    EXPECT_TRUE(p.hechos.isEmpty());
}

TEST_F(Fusion, TheResyncHandsOnOnlyASignaturePairThatNoFurtherResyncCanChange)
{
    // A merge that left the signatures apart with nothing sent to the
    // master hands the pair on (no other does), so the PONGs that show it
    // ask for no further resync.
    const struct {
        // The first case hands on "3-0000000A|2-0000000B". In the third the signatures differ as
        // well, but rows are on their way to the master and its signature will change, so the
        // difference is not final.
        const char *nombre;
        bool otra;
        QString maestro, propia;
        QStringList esperado;
    } resyncs[] = {
        {"apart", false, "3-0000000A", "2-0000000B", {"3-0000000A|2-0000000B"}},
        {"equal", false, "2-0000000B", "2-0000000B", {}},
        {"rows went to the master", true, "3-0000000A", "4-0000000C", {}},
    };
    for (const auto &k : resyncs) {
        PasosPrueba p;
        p.fusion.fusionado = true;
        p.fusion.otraSincro = k.otra;
        p.fusion.firmaMaestro = k.maestro;
        p.fusion.firmaLocal = k.propia;
        EXPECT_EQ(SincroResincronizar(p), TFinResync::Fusionado) << k.nombre;
        EXPECT_EQ(p.sinArreglo, k.esperado) << k.nombre;
    }
}

TEST_F(Fusion, TheResyncFetchesTheMastersFilesAndAdoptsTheSharedLogBook)
{
    PasosPrueba p;
    p.fusion.fusionado = true;
    // Same log book open: the downloaded header is taken in, nothing reopens.
    ASSERT_EQ(SincroResincronizar(p), TFinResync::Fusionado);
    // The header is taken in before the merge, and the connection is closed before it too, so the
    // master's server is not kept busy while the rows are compared.
    EXPECT_EQ(p.hechos,
              (QStringList{"conecta 10000", "baja COMUN.lbk", "baja sync_tumbas.dat", "baja sync_realtas.dat",
                           "baja sync_ediciones.dat", "baja COMUN.lbh", "cabecera", "baja diplomas.orv",
                           "desconecta", "fusiona COMUN.remoto.lbk"}));

    // Another log book open: the shared one is adopted first and opened at
    // the end; a failed open is survived.
    PasosPrueba q;
    q.fusion.fusionado = true;
    q.abierto = QStringLiteral("OTRO");
    // One list and one extra file are missing at the master. Neither stops the run: they are just
    // absent from the steps below.
    q.faltan << QStringLiteral("sync_tumbas.dat") << QStringLiteral("diplomas.orv");
    ASSERT_EQ(SincroResincronizar(q), TFinResync::Fusionado);
    // Adoption comes before the connection, so nothing is fetched for a book this program could
    // not take. The header is downloaded but not taken in here, because the log that is open is
    // another one.
    EXPECT_EQ(q.hechos,
              (QStringList{"adopta COMUN", "conecta 10000", "baja COMUN.lbk", "baja sync_realtas.dat",
                           "baja sync_ediciones.dat", "baja COMUN.lbh", "desconecta",
                           "fusiona COMUN.remoto.lbk", "abre COMUN", "panel habilitado"}));
    // The exception thrown by AbreLog() ends as a trace line. The outcome stays Fusionado, because
    // the merge was already done by then.
    EXPECT_TRUE(Trazas(QStringLiteral("SYNC"))
                    .join(u'\n')
                    .contains(QStringLiteral("AbreLog tras fusion fallo: sin cabecera")));
}

// The slave's copy of the shared book is held from the resync's check to its
// end: another program of the folder that tries to open it while the
// master's copy travels is turned away. An adopted book stays held as the
// open one; a book that cannot be held is neither adopted nor fetched.
TEST_F(Fusion, TheResyncHoldsTheBookFromItsCheckToItsEndAndAdoptsOnlyAHeldOne)
{
    const QString lbk = Archivo(QStringLiteral("logs/COMUN.lbk"));
    // A real file on disk, since the other program in this test has to try to lock it.
    ASSERT_TRUE(orvtest::WriteAll(lbk, EncodeLbk(Log({Fila{QStringLiteral("EA1COM")}}).Snapshot())));
    for (const char *abierto : {"COMUN", "OTRO"}) {
        SCOPED_TRACE(abierto);
        PasosPrueba p;
        p.fusion.fusionado = true;
        p.abierto = QString::fromLatin1(abierto);
        // -1 means the download hook did not run, which would also fail the check below. 0 means
        // the other program was turned away and 1 that it got the book.
        int entradas = -1;
        p.alBajar = [&] { entradas = orvtest::OtroProgramaConElLibro(lbk).Tiene() ? 1 : 0; };
        EXPECT_EQ(SincroResincronizar(p), TFinResync::Fusionado);
        EXPECT_EQ(entradas, 0);
        const bool adoptado = p.abierto == QLatin1String("OTRO");
        // With COMUN as the open log the resync gives back its hold at the end. With OTRO open the
        // book was adopted and must stay held, since it is now the one in use.
        EXPECT_EQ(LibroRetenidoAqui(lbk), adoptado);
        // Frees the book for the next round and for the cases below, which start from a book that
        // nobody holds.
        SoltarLibro(lbk);
    }

    const struct {
        bool otro; // else no lock can be had
        const char *panel;
    } refusados[] = {
        {false, "Error sincronizando: No se puede reservar el log COMUN para este programa"},
        {true, "Error sincronizando: El log COMUN está abierto en otro"},
    };
    for (const auto &k : refusados) {
        SCOPED_TRACE(k.panel);
        // Lives for one round of the loop, so the other program's hold ends before the next case
        // begins.
        std::optional<orvtest::OtroProgramaConElLibro> otro;
        if (k.otro)
            otro.emplace(lbk);
        else
            SetFalloBloqueoForTests([](const QString &) { return ENOLCK; });
        PasosPrueba p;
        p.fusion.fusionado = true;
        p.abierto = QStringLiteral("OTRO");
        EXPECT_EQ(SincroResincronizar(p), TFinResync::Cancelado);
        // Takes the forced lock error back before anything else runs, because it is set for the
        // whole process and not for this one call.
        SetFalloBloqueoForTests(nullptr);
        // No step was noted, so the hold comes before adopting and before connecting. A run that
        // failed here has changed nothing and needs no undoing.
        EXPECT_TRUE(p.hechos.isEmpty()) << p.hechos.join(u'|').toStdString();
        EXPECT_TRUE(p.paneles.value(p.paneles.size() - 1).startsWith(QString::fromUtf8(k.panel)))
            << p.paneles.join(u'|').toStdString();
        EXPECT_FALSE(LibroRetenidoAqui(lbk));
    }
}

// The real thing over loopback: the master's file server, our client, the
// merge into the slave's grid.
struct PasosReales : TPasosResyncFTP {
    using TPasosResyncFTP::TPasosResyncFTP;
    // guardados counts the calls of TrasFusion(), the step in which the merged book would be
    // saved.
    int guardados = 0, pedidas = 0;
    QStringList paneles;
    bool Ocupado(int *) override { return false; }
    QString NombreLogRemoto() override { return QStringLiteral("COMUN"); }
    bool LogValido() override { return true; }
    // Written in another case than the remote name, COMUN, to cover log names that differ in case
    // alone.
    QString NombreLogAbierto() override { return QStringLiteral("comun"); }
    bool AdoptarLog(const QString &, QString *) override { return true; }
    QString DireccionMaestro() override { return QStringLiteral("127.0.0.1"); }
    void Panel(const QString &t) override { paneles << t; }
    void ProcesarMensajes() override {}
    void TomarCabecera(const QString &) override {}
    void AbreLog(const QString &) override {}
    void TrasAbreLogFallido() override {}
    void RefrescarListaLogs() override {}
    void AlEmpezar() override {}
    void PedirOtraSincro() override { ++pedidas; }
    // Replaces the saving of the book with a count, so the merged rows stay in the test's grid.
    void TrasFusion() override { ++guardados; }
};

TEST_F(Fusion, ASlaveResyncsFromARealMasterOverLoopback)
{
    orvtest::ScopedEnv secretos("ORV_SECRETS", QByteArray("file"));
    const Fila comun{QStringLiteral("EA1COM")}, borrada{QStringLiteral("EA2DEL")},
        soloM{QStringLiteral("EA3MAS")}, soloE{QStringLiteral("EA4ESC")};
    QTemporaryDir carpetaMaestro;
    // Declared outside the block below because it must go on serving after the home folder has
    // been switched back to the slave's.
    TServidorFTP servidor;
    {
        // For the length of this block the home folder is the master's, and the server is started
        // inside it so that it serves that folder. Started after the block, it would serve the
        // slave's own files back to it.
        orvtest::ScopedEnv casa("ORV_HOME", carpetaMaestro.path().toLocal8Bit());
        QDir(carpetaMaestro.path()).mkdir(QStringLiteral("logs"));
        const QString logs = carpetaMaestro.filePath(QStringLiteral("logs/"));
        // Stored in lower case while the slave asks for COMUN, so the download also depends on the
        // server finding the file whatever the case.
        ASSERT_TRUE(orvtest::WriteAll(logs + "comun.lbk", EncodeLbk(Log({comun, soloM}).Snapshot())));
        ASSERT_TRUE(orvtest::WriteAll(logs + "comun.lbh", "cabecera del maestro\r\n"));
        ASSERT_TRUE(orvtest::WriteAll(logs + "sync_tumbas.dat",
                                      ("COMUN\t" + Clave(borrada.call) + "\t1\tNMAESTRO\r\n").toLatin1()));
        ASSERT_TRUE(orvtest::WriteAll(carpetaMaestro.filePath(QStringLiteral("diplomas.orv")), "DME\r\n"));
        QString error;
        // Port 0 lets the system choose a free one, which Puerto() then tells, so that test runs
        // side by side do not collide.
        ASSERT_TRUE(servidor.Activar(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    }

    // One row for each fate: EA1COM is on both sides, EA2DEL has a tombstone at the master, and
    // EA4ESC is known just here. EA3MAS is missing and has to arrive.
    TStringGrid g = Log({comun, borrada, soloE});
    PasosReales p(*enlace, g, servidor.Puerto());
    ASSERT_EQ(SincroResincronizar(p), TFinResync::Fusionado) << p.paneles.join(u'|').toStdString();
    EXPECT_EQ(p.paneles.constLast(), QStringLiteral("Log fusionado"));
    EXPECT_EQ(Filas(g), (QStringList{"EA1COM:", "EA3MAS:", "EA4ESC:"}));
    EXPECT_EQ(p.guardados, 1);
    EXPECT_EQ(p.pedidas, 1) << "the slave's own row went to the master: one more resync";
    ASSERT_EQ(enlace->Cola().size(), 1);
    EXPECT_TRUE(enlace->Cola().front().Texto.contains(QStringLiteral("<CALL:6>EA4ESC")));
    // The header and the award list are copied to the slave byte for byte, next to the merge of
    // the contacts.
    EXPECT_EQ(Leer(QStringLiteral("logs/COMUN.lbh")), QByteArray("cabecera del maestro\r\n"));
    EXPECT_EQ(Leer(QStringLiteral("diplomas.orv")), QByteArray("DME\r\n"));
    // The downloaded copies are working files and are removed after the merge, so a later resync
    // cannot mistake them for fresh ones.
    EXPECT_FALSE(QFile::exists(Archivo(QStringLiteral("logs/COMUN.remoto.lbk"))));
    EXPECT_FALSE(QFile::exists(Archivo(QStringLiteral("logs/sync_tumbas_remoto.dat"))));
    // The master's deletion is now in this station's own list, so it still holds in later merges
    // when the downloaded file is gone.
    EXPECT_TRUE(enlace->HayTumba(Clave(borrada.call)));

    // The master gone: an error, and a later try asked for.
    const quint16 puerto = servidor.Puerto();
    servidor.Desactivar();
    PasosReales q(*enlace, g, puerto);
    EXPECT_EQ(SincroResincronizar(q), TFinResync::Error);
    EXPECT_TRUE(q.paneles.constLast().startsWith(QStringLiteral("Error sincronizando: ")));
    EXPECT_EQ(q.pedidas, 1);
    // The failed run leaves the rows of the earlier merge as they were.
    EXPECT_EQ(Filas(g), (QStringList{"EA1COM:", "EA3MAS:", "EA4ESC:"}));
}

// What the master sends while the resync downloads waits for it: control
// commands go on, log commands are applied after the merge, except a LOG
// the merge already brought in.
struct AplicadorRegistro : TAplicadorMensajes {
    // The keys of the applied messages in order. They show which contacts got through, without
    // needing a grid to apply them to.
    QStringList aplicados;
    TResultadoAplicar AplicarTCP(const QString &Datos, TConexionEnlace *, bool) override
    {
        aplicados << ClaveContactoDeMensaje(Datos);
        return TResultadoAplicar::Aplicado;
    }
    TResultadoAplicar AplicarUDP(const QString &) override { return TResultadoAplicar::Aplicado; }
};
struct ControlRegistro : TManejadorControl {
    int pongs = 0;
    void ProcesarPong(const QString &) override { ++pongs; }
};

TEST_F(Fusion, MasterMessagesDuringTheResyncWaitAndAreNotAddedTwice)
{
    // The messages below come from a master, so the host has to be in the slave's role.
    anfitrion.esclavo = true;
    TDespachoEnlace despacho(*enlace);
    AplicadorRegistro aplicador;
    ControlRegistro control;
    despacho.SetAplicador(&aplicador);
    despacho.SetManejadorControl(&control);
    linktest::ConexionPrueba maestro;

    // From here on the log commands of the master are kept in a list until SoltarRetenidos() is
    // called, so a merge in progress does not have rows added under it.
    despacho.RetenerDelMaestro();
    despacho.RecibirMensaje(
        InsertarMsgId(linktest::MensajeLog(QStringLiteral("EA1TRA")), QStringLiteral("M1")), omMaster,
        &maestro, false);
    despacho.RecibirMensaje(
        MensajePong(QStringLiteral("N1"), QStringLiteral("0-0"), QStringLiteral("COMUN"), {}), omMaster,
        &maestro, false);
    despacho.RecibirMensaje(
        InsertarMsgId(linktest::MensajeLog(QStringLiteral("EA2NUE")), QStringLiteral("M2")), omMaster,
        &maestro, false);
    // The PONG came between the two contacts and was handled at once, so the link is still known
    // to be alive during a long download.
    EXPECT_EQ(control.pongs, 1);
    EXPECT_TRUE(aplicador.aplicados.isEmpty());
    // The two LOG messages with ids M1 and M2, in the order they came.
    EXPECT_EQ(despacho.Retenidos().size(), 2);

    // The merge brought EA1TRA's contact in already.
    const QString traido = QStringLiteral("EA1TRA|20240101|1200|20M|SSB");
    // The function given answers true for a message whose contact is already in the log. Such a
    // message is dropped and the others are applied in turn. Applying EA1TRA as well would leave
    // the contact in the log twice.
    despacho.SoltarRetenidos([&](const QString &d) { return ClaveContactoDeMensaje(d) == traido; });
    EXPECT_EQ(aplicador.aplicados, QStringList{QStringLiteral("EA2NUE|20240101|1200|20M|SSB")});
    EXPECT_TRUE(despacho.Retenidos().isEmpty());
    // Released: the next one is applied at once.
    despacho.RecibirMensaje(
        InsertarMsgId(linktest::MensajeLog(QStringLiteral("EA3DES")), QStringLiteral("M3")), omMaster,
        &maestro, false);
    // Two in total: EA2NUE from the release and EA3DES, which went straight through. Releasing
    // must therefore also end the holding and not just empty the list.
    EXPECT_EQ(aplicador.aplicados.size(), 2);
}

} // namespace
