// Tombstones: per log book, keys compared without letter case, the file
// format, importing the master's file, the edit rule, and the hash index
// agreeing with a plain scan.
#include "link_fixture.h"

#include "platform/atomic_file.h"
#include "stationlink/link_message.h"

#include <QDir>
#include <QRandomGenerator>

#include <functional>

using namespace linktest;

namespace
{

class Tumbas : public LinkTest
{
  protected:
    void Abrir(const QString &log)
    {
        anfitrion.archivo =
            log.isEmpty() ? QString() : home.file(QStringLiteral("logs/") + log + QStringLiteral(".lbk"));
    }
    QByteArray Fichero() const { return Leer(QStringLiteral("logs/sync_tumbas.dat")); }
};

const QString kClave = QStringLiteral("EA4XX|20240131|0709|40M|SSB");

} // namespace

TEST_F(Tumbas, KeysArePerLogBookAndIgnoreLetterCase)
{
    reloj.localOffsetSecs = 3600; // the local clock, counted as if it were UTC
    reloj.utc = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    Abrir(QStringLiteral("Campo"));
    enlace->AnotarTumba(kClave);
    enlace->AnotarTumba(kClave.toLower()); // the same contact deleted again
    EXPECT_EQ(enlace->Tumbas().Cuenta(), 1);
    EXPECT_TRUE(enlace->HayTumba(QStringLiteral("ea4xx|20240131|0709|40m|ssb")));
    EXPECT_TRUE(enlace->TumbaPropia(kClave));
    EXPECT_EQ(Fichero(),
              "Campo\t" + kClave.toLatin1() + "\t1700003600\t" + enlace->FSincroNodo.toLatin1() + "\r\n");

    // Another log book has its own tombstones.
    Abrir(QStringLiteral("Diario"));
    EXPECT_FALSE(enlace->HayTumba(kClave));
    enlace->AnotarTumba(kClave);
    EXPECT_EQ(enlace->Tumbas().Cuenta(), 2);
    enlace->QuitarTumba(kClave.toLower());
    EXPECT_FALSE(enlace->HayTumba(kClave));
    Abrir(QStringLiteral("campo")); // log book names ignore letter case too
    EXPECT_TRUE(enlace->HayTumba(kClave));

    // With no log book open the tombstone says so.
    Abrir(QString());
    EXPECT_EQ(enlace->NombreLogActual(), QStringLiteral("(sin log)"));
    enlace->AnotarTumba(QStringLiteral("AB|1|2|3|4"));
    EXPECT_EQ(enlace->Tumbas().Entradas().last().Log, QStringLiteral("(sin log)"));

    // Blank keys do nothing; removing what is not there writes nothing.
    const QByteArray antes = Fichero();
    enlace->AnotarTumba(QStringLiteral("  \t"));
    enlace->QuitarTumba(QStringLiteral("ZZ|1|2|3|4"));
    EXPECT_EQ(Fichero(), antes);
    const QStringList trazas = Trazas(QStringLiteral("TUMBA"));
    EXPECT_TRUE(trazas[0].endsWith(QStringLiteral("id=-  añadida ") + kClave));
    EXPECT_TRUE(trazas[2].endsWith(QStringLiteral("id=-  quitada ") + kClave.toLower()));

    // Everything is back after a restart, in the same order.
    const QList<TTumbaSincro> lista = enlace->Tumbas().Entradas();
    Reiniciar();
    EXPECT_EQ(enlace->Tumbas().Entradas(), lista);
}

TEST_F(Tumbas, ATombstoneMadeElsewhereIsNotOwn)
{
    Abrir(QStringLiteral("Campo"));
    ASSERT_TRUE(orvtest::WriteAll(enlace->RutaTumbas(), "Campo\tAB|1|2|3|4\t5\tNOTRO\r\n"));
    Reiniciar();
    EXPECT_TRUE(enlace->HayTumba(QStringLiteral("AB|1|2|3|4")));
    EXPECT_FALSE(enlace->TumbaPropia(QStringLiteral("AB|1|2|3|4")));
    EXPECT_FALSE(enlace->TumbaPropia(QStringLiteral("CD|1|2|3|4")));
}

TEST_F(Tumbas, UnreadableLinesAreSkipped)
{
    ASSERT_TRUE(orvtest::WriteAll(enlace->RutaTumbas(),
                                  "Campo\tA|1\t10\tN1\r\n"
                                  "Campo\tB|1\t10\t\r\n" // empty node: trimmed away
                                  "\tC|1\t10\tN1\r\n"    // empty log: trimmed away
                                  "Campo\tD|1\r\n"       // too few fields
                                  "garbage\r\n"
                                  "  Campo\tE|1\tmucho\tN2\tF|1\t3\t1\tID\t27:3  \r\n"));
    Reiniciar();
    const QList<TTumbaSincro> l = enlace->Tumbas().Entradas();
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0], (TTumbaSincro{QStringLiteral("Campo"), QStringLiteral("A|1"), 10, QStringLiteral("N1")}));
    // The fields after the node: the key a rename gave the contact, the
    // edit counter, its base, the message id and the columns' counters.
    TTumbaSincro e{
        QStringLiteral("Campo"), QStringLiteral("E|1"), 0, QStringLiteral("N2"), QStringLiteral("F|1"), 3, 1,
        QStringLiteral("ID"),    QStringLiteral("27:3")};
    EXPECT_EQ(l[1], e);
    EXPECT_EQ(LineaTumba(e), QStringLiteral("Campo\tE|1\t0\tN2\tF|1\t3\t1\tID\t27:3"));
    EXPECT_EQ(LineaTumba(l[0]), QStringLiteral("Campo\tA|1\t10\tN1")) << "no more fields than it needs";
    // A key that holds a line break or a TAB cannot break the file.
    Abrir(QStringLiteral("Campo"));
    enlace->AnotarTumba(QStringLiteral("X|1\r\nCampo\tY|1\t1\tN"));
    Reiniciar();
    EXPECT_EQ(enlace->Tumbas().Cuenta(), 3);
}

TEST_F(Tumbas, ImportRelabelsFiltersAndSkipsKnownKeys)
{
    Abrir(QStringLiteral("Mio"));
    enlace->AnotarTumba(QStringLiteral("A|1|2|3|4"));
    const QString remoto = enlace->RutaTumbas() + QStringLiteral(".otro");
    ASSERT_TRUE(orvtest::WriteAll(remoto, "MAESTRO\ta|1|2|3|4\t100\tNM\r\n" // known already (any case)
                                          "maestro\tB|1|2|3|4\t101\tNM\r\n"
                                          "Maestro\tB|1|2|3|4\t102\tNM\r\n" // twice in the file: once here
                                          "Otro\tC|1|2|3|4\t103\tNM\r\n"
                                          "MAESTRO\t \t104\tNM\r\n")); // blank key
    enlace->ImportarTumbas(remoto, QStringLiteral("Maestro"));
    const QList<TTumbaSincro> l = enlace->Tumbas().Entradas();
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[1],
              (TTumbaSincro{QStringLiteral("Mio"), QStringLiteral("B|1|2|3|4"), 101, QStringLiteral("NM")}));
    EXPECT_FALSE(enlace->TumbaPropia(QStringLiteral("B|1|2|3|4")));

    // An empty filter takes every log book's lines.
    enlace->ImportarTumbas(remoto, QString());
    EXPECT_TRUE(enlace->HayTumba(QStringLiteral("C|1|2|3|4")));
    EXPECT_EQ(enlace->Tumbas().Cuenta(), 3);
    Reiniciar();
    EXPECT_EQ(enlace->Tumbas().Cuenta(), 3);

    // A missing file changes nothing, not even the own file.
    QFile::remove(enlace->RutaTumbas());
    enlace->ImportarTumbas(remoto + QStringLiteral(".no"), QString());
    EXPECT_FALSE(QFile::exists(enlace->RutaTumbas()));
}

TEST_F(Tumbas, AnEditTombsTheOldKeyOnlyWhenTheKeyChanged)
{
    Abrir(QStringLiteral("Campo"));
    // A comment-only edit: the same key (letter case aside); a tombstone
    // that key had is lifted, none is added.
    enlace->AnotarTumba(kClave);
    anfitrion.claves[5] = kClave;
    enlace->SincroAnotarEdicion(kClave.toLower(), 5);
    EXPECT_EQ(enlace->Tumbas().Cuenta(), 0);

    // A new callsign: the old key is tombed, the new one is free.
    const QString nueva = QStringLiteral("EA4YY|20240131|0709|40M|SSB");
    enlace->AnotarTumba(nueva);
    anfitrion.claves[5] = nueva;
    enlace->SincroAnotarEdicion(kClave, 5);
    EXPECT_TRUE(enlace->HayTumba(kClave));
    EXPECT_FALSE(enlace->HayTumba(nueva));

    // A contact logged again lifts its tombstone.
    anfitrion.claves[9] = kClave;
    enlace->QuitarTumbaFila(9);
    EXPECT_FALSE(enlace->HayTumba(kClave));
}

// The index must give what a scan of the list from the start gives, through
// any mix of additions, removals, imports and log books.
TEST_F(Tumbas, TheIndexAnswersAsTheScan)
{
    const quint32 semilla = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "semilla " << semilla);
    QRandomGenerator rng(semilla);
    const QStringList logs = {QStringLiteral("Uno"), QStringLiteral("uno"), QStringLiteral("Dos"), QString()};
    const auto clave = [&] {
        QString k = QStringLiteral("ea%1|1|2|3|4").arg(rng.bounded(30));
        return rng.bounded(2) ? MayusculasAscii(k) : k;
    };
    const auto escaneo = [&](const QString &k) {
        const QString log = enlace->NombreLogActual();
        const QList<TTumbaSincro> &l = enlace->Tumbas().Entradas();
        for (int i = 0; i < l.size(); ++i)
            if (MayusculasAscii(l[i].Log) == MayusculasAscii(log) &&
                MayusculasAscii(l[i].Clave) == MayusculasAscii(k))
                return i;
        return -1;
    };
    TListaTumbas ajena;
    for (int i = 0; i < 400; ++i) {
        Abrir(logs[int(rng.bounded(int(logs.size())))]);
        const QString k = clave();
        switch (rng.bounded(3)) {
        case 0:
            enlace->AnotarTumba(k);
            break;
        case 1:
            enlace->QuitarTumba(k);
            break;
        default:
            ajena.Anadir({QStringLiteral("Uno"), k, i, QStringLiteral("N")});
            break;
        }
        if (i % 50 == 49) {
            const QString f = home.file(QStringLiteral("remoto.dat"));
            ASSERT_TRUE(orvtest::WriteAll(f, ContenidoTumbas(ajena.Entradas())));
            enlace->ImportarTumbas(f, rng.bounded(2) ? QStringLiteral("UNO") : QString());
        }
        for (int j = 0; j < 30; ++j) {
            const QString q = QStringLiteral("EA%1|1|2|3|4").arg(j);
            const int s = escaneo(q);
            ASSERT_EQ(enlace->Tumbas().Buscar(enlace->NombreLogActual(), q), s)
                << i << " " << q.toStdString();
            ASSERT_EQ(enlace->HayTumba(q), s >= 0);
        }
    }
}

TEST(TumbasRutas, PathsStayInsideTheLogsFolder)
{
    orvtest::TempHome home;
    const QString logs = QDir(home.path()).filePath(QStringLiteral("logs/"));
    EXPECT_EQ(RutaEnLogs(QStringLiteral("sync_tumbas.dat")), logs + QStringLiteral("sync_tumbas.dat"));
    EXPECT_TRUE(QDir(logs).exists());
    // Anything but one plain file name gives no path at all.
    for (const char *n : {"sub/dir/x.lbk", "../../etc/passwd", "/abs\\..\\y.lbk", "..", ".", "", "a\nb"})
        EXPECT_TRUE(RutaEnLogs(QString::fromLatin1(n)).isEmpty()) << n;
    // An existing file is found without regard to case.
    ASSERT_TRUE(orvtest::WriteAll(logs + QStringLiteral("Diario.lbk"), "x"));
    EXPECT_EQ(RutaEnLogsSinCaso(QStringLiteral("DIARIO.LBK")), logs + QStringLiteral("Diario.lbk"));
    EXPECT_EQ(RutaEnLogsSinCaso(QStringLiteral("OTRO.lbk")), logs + QStringLiteral("OTRO.lbk"));
    EXPECT_TRUE(RutaEnLogsSinCaso(QStringLiteral("../Diario.lbk")).isEmpty());
}

TEST(TumbasRutas, RemoteLogNameFromTheSettingOrTheSlaveChoice)
{
    orvtest::TempHome home;
    AnfitrionPrueba anfitrion;
    TEnlaceSincro enlace(anfitrion);
    enlace.remoteName = QStringLiteral("  Expedicion ");
    EXPECT_EQ(enlace.NombreLogRemoto(), QStringLiteral("Expedicion"));
    ASSERT_TRUE(
        orvtest::WriteAll(home.file(QStringLiteral("config.ini")), "[section 1]\r\nRemoteLog= Campo \r\n"));
    EXPECT_EQ(enlace.NombreLogRemoto(), QStringLiteral("Campo"));
}

// A list whose write failed (a full disk) is not on disk, which the file
// server waits for, until the link's timer has written it again.
TEST_F(Tumbas, AListWhoseWriteFailedIsWrittenAgainByTheTimer)
{
    Abrir(QStringLiteral("Campo"));
    anfitrion.claves[1] = kClave;
    const struct {
        const char *archivo;
        std::function<void(TEnlaceSincro &)> cambio;
    } listas[] = {
        {"logs/sync_tumbas.dat", [](TEnlaceSincro &e) { e.AnotarTumba(kClave); }},
        {"logs/sync_realtas.dat", [](TEnlaceSincro &e) { e.QuitarTumba(kClave); }},
        {"logs/sync_ediciones.dat", [](TEnlaceSincro &e) { e.SincroAnotarEdicion(QString(), 1); }},
    };
    for (const auto &l : listas) {
        SCOPED_TRACE(l.archivo);
        const QString ruta = Archivo(QString::fromLatin1(l.archivo));
        bool lleno = true;
        orv::SetAtomicWriteFaultForTests([&](const QString &r) { return lleno && r == ruta; });
        l.cambio(*enlace);
        EXPECT_FALSE(enlace->ListasEnDisco());
        enlace->SincroTimer();
        EXPECT_FALSE(enlace->ListasEnDisco()) << "still full";
        lleno = false;
        enlace->SincroTimer();
        orv::SetAtomicWriteFaultForTests(nullptr);
        EXPECT_TRUE(enlace->ListasEnDisco());
        EXPECT_TRUE(Leer(QString::fromLatin1(l.archivo)).contains(kClave.toLatin1()));
    }
}

// A master's clock more than a minute away from this station's is said
// once in the status line and Orv_sync.log, and again only after the
// clocks agreed in between; a PONG without HORA (an older master) says
// nothing.
TEST_F(Tumbas, AClockAMinuteOffTheMastersIsSaidOnce)
{
    const qint64 ahora = reloj.utc.toSecsSinceEpoch();
    auto Pong = [&](qint64 hora) { return MensajePong("NM", "0-0", "COMUN", "", hora); };
    EXPECT_TRUE(Pong(ahora).endsWith(QStringLiteral(" <HORA:10>%1<EOR>").arg(ahora)));
    EXPECT_FALSE(Pong(-1).contains("HORA"));
    enlace->CompararReloj(Pong(-1));
    enlace->CompararReloj(Pong(ahora - 60));
    EXPECT_TRUE(anfitrion.paneles.value(4).isEmpty());
    enlace->CompararReloj(Pong(ahora - 3600));
    EXPECT_EQ(anfitrion.paneles.value(4),
              QString::fromUtf8(
                  "El reloj de esta estación va 3600 s adelantado respecto al del maestro: ajústalo"));
    anfitrion.paneles.clear();
    enlace->CompararReloj(Pong(ahora - 3600));
    EXPECT_TRUE(anfitrion.paneles.isEmpty()) << "once";
    enlace->CompararReloj(Pong(ahora));
    enlace->CompararReloj(Pong(ahora + 90));
    EXPECT_TRUE(anfitrion.paneles.value(4).contains("90 s atrasado"));
    EXPECT_EQ(QString::fromUtf8(Leer(QStringLiteral("Orv_sync.log")))
                  .count(QStringLiteral("respecto al del maestro")),
              2);
}
