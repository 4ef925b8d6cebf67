// The station link driven from a shell through orvtool.
#include "orv_test.h"

#include "platform/credentials.h"
#include "stationlink/ftp_server.h"
#include "stationlink/link_message.h"
#include "stationlink/sync_outbox.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace
{

// Runs the built orvtool as a child process and judges it by exit code, standard output and the
// files it leaves in a temporary home. SetUp finds the program and skips the test when it is
// absent. Correr feeds it standard input and hands back its output lines, while the secret test
// has its own runner because it also needs failing exit codes and error text. Several runs share
// one station folder, so later steps in a test build on what earlier runs stored there. Some
// checks also call the link code directly in this process, to compare its reading of the files
// with what the tool wrote.
class OrvtoolLink : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        orvtool_ = orvtest::BinDir() + QStringLiteral("/orvtool");
        if (!QFileInfo::exists(orvtool_))
            GTEST_SKIP() << "orvtool not built";
    }
    // Runs the tool once and returns its output as lines. A nonzero exit fails the test but does
    // not stop it, since ASSERT macros cannot be used in a function that returns a value.
    QStringList Correr(const QStringList &args, const QByteArray &entrada = {})
    {
        QProcess p;
        p.start(orvtool_, args);
        p.write(entrada);
        // Closing the channel gives the child end of input; a command that reads standard input to
        // its end would otherwise wait until the 60 s limit.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QString salida = QString::fromUtf8(p.readAllStandardOutput());
        // One final newline is cut so that "a\nb\n" gives two lines, not three. Silent output
        // gives an empty list, because splitting an empty string would give one empty line.
        if (salida.endsWith(u'\n'))
            salida.chop(1);
        return salida.isEmpty() ? QStringList() : salida.split(u'\n');
    }

    orvtest::TempHome home;
    QString orvtool_;
};

} // namespace

TEST_F(OrvtoolLink, MessageKeys)
{
    // A contact is reduced to call, date, time, band and mode: the call goes to capitals and
    // 120530 is cut to 1205. A message that is no contact, like the ACK, is keyed by its whole
    // text behind "R|".
    EXPECT_EQ(Correr({QStringLiteral("enlace-clave")},
                     "<COMMAND:3>Log <parameters:72><CALL:5>ea4xx <QSO_DATE:8>20240101 <TIME_ON:6>120530 "
                     "<BAND:3>20M <MODE:3>SSB <EOR> \n"
                     "<COMMAND:21>ACK <MSGID:1>A<EOR>\n"),
              QStringList({QStringLiteral("L|EA4XX|20240101|1205|20M|SSB"),
                           QStringLiteral("R|<COMMAND:21>ACK <MSGID:1>A<EOR>")}));
}

TEST_F(OrvtoolLink, QueueingUntilTheOutboxIsFull)
{
    const QString carpeta = home.file(QStringLiteral("estacion"));
    const QStringList ids = Correr({QStringLiteral("sincro-encolar"), carpeta},
                                   "<COMMAND:3>Log <parameters:16><CALL:2>AB <EOR> \n"
                                   "<COMMAND:3>Log <parameters:16><CALL:2>CD <EOR> \n");
    ASSERT_EQ(ids.size(), 2);
    for (const QString &id : ids)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch())
            << id.toStdString();
    const QList<TSincroEntrada> cola =
        LeerContenidoCola(orvtest::ReadAll(carpeta + QStringLiteral("/sync_cola.dat")));
    ASSERT_EQ(cola.size(), 2);
    EXPECT_EQ(cola[1].Id, ids[1]);
    // The id goes in just before <EOR>, the space after <EOR> is gone, and the parameters figure
    // stays at 16 although the text has grown.
    EXPECT_EQ(cola[1].Texto, QStringLiteral("<COMMAND:3>Log <parameters:16><CALL:2>CD <MSGID:32>") + ids[1] +
                                 QStringLiteral("<EOR>"));
    EXPECT_TRUE(QFileInfo::exists(carpeta + QStringLiteral("/sync_node.dat")));

    // Filled up to 4999 entries by an earlier run.
    QList<TSincroEntrada> llena = cola;
    // The two real entries stay at the front, so the filler ids start at F2 and exactly one place
    // is left free.
    while (llena.size() < kMaxCola - 1)
        llena << TSincroEntrada{QStringLiteral("F%1").arg(llena.size()), 1, 0,
                                QStringLiteral("<CALL:1>X <EOR>")};
    ASSERT_TRUE(orvtest::WriteAll(carpeta + QStringLiteral("/sync_cola.dat"), ContenidoCola(llena)));
    // The first message takes the last place and prints its id; the second prints the refusal
    // where its id would be, and the exit code is still 0.
    const QStringList ultimas =
        Correr({QStringLiteral("sincro-encolar"), carpeta}, "<CALL:1>Y <EOR>\n<CALL:1>Z <EOR>\n");
    ASSERT_EQ(ultimas.size(), 2);
    EXPECT_EQ(ultimas[0].size(), 32);
    EXPECT_EQ(ultimas[1], QStringLiteral("Buzón lleno"));
}

TEST_F(OrvtoolLink, Tombstones)
{
    const QString carpeta = home.file(QStringLiteral("estacion"));
    const QString clave = QStringLiteral("EA4XX|20240101|1200|20M|SSB");
    // The operations of one command line run in order on the same log book. "anotar" prints
    // nothing, so the two answers belong to "hay", asked in lower case to show that case does not
    // matter, and to "propia".
    EXPECT_EQ(Correr({QStringLiteral("tumbas"), carpeta, QStringLiteral("Campo"), QStringLiteral("anotar"),
                      clave, QStringLiteral("hay"), clave.toLower(), QStringLiteral("propia"), clave}),
              QStringList({QStringLiteral("si"), QStringLiteral("si")}));
    // Another log book, then the same again after removing it.
    EXPECT_EQ(
        Correr({QStringLiteral("tumbas"), carpeta, QStringLiteral("Diario"), QStringLiteral("hay"), clave}),
        QStringList{QStringLiteral("no")});
    EXPECT_EQ(Correr({QStringLiteral("tumbas"), carpeta, QStringLiteral("Campo"), QStringLiteral("quitar"),
                      clave, QStringLiteral("hay"), clave}),
              QStringList{QStringLiteral("no")});

    // The master's file, relabelled to the open log book; its node is not
    // this station's.
    const QString remoto = home.file(QStringLiteral("sync_tumbas_remoto.dat"));
    ASSERT_TRUE(orvtest::WriteAll(remoto, "MAESTRO\tAB|1|2|3|4\t7\tNM\r\nOTRO\tCD|1|2|3|4\t7\tNM\r\n"));
    // Only the MAESTRO row is taken, and it is filed under Diario: AB is then found but is not
    // this station's own, as its node is NM. CD belonged to OTRO and stays unknown.
    EXPECT_EQ(Correr({QStringLiteral("tumbas"), carpeta, QStringLiteral("Diario"), QStringLiteral("importar"),
                      remoto, QStringLiteral("maestro"), QStringLiteral("hay"), QStringLiteral("AB|1|2|3|4"),
                      QStringLiteral("propia"), QStringLiteral("AB|1|2|3|4"), QStringLiteral("hay"),
                      QStringLiteral("CD|1|2|3|4")}),
              QStringList({QStringLiteral("si"), QStringLiteral("no"), QStringLiteral("no")}));
    // No log book open.
    EXPECT_EQ(Correr({QStringLiteral("tumbas"), carpeta, QString(), QStringLiteral("anotar"), clave}),
              QStringList());
    // With an empty log book name the key is still written, under the label "(sin log)".
    EXPECT_TRUE(orvtest::ReadAll(carpeta + QStringLiteral("/logs/sync_tumbas.dat"))
                    .contains("(sin log)\t" + clave.toLatin1()));
}

// The club's secret is set from a shell: read from stdin, never from the
// arguments, kept in the credential store; "--nuevo" prints a new random
// one and changes nothing; the public default and a secret of fewer than 8
// characters are refused, saying why; any characters go, "€" too.
TEST_F(OrvtoolLink, ClubSecret)
{
    // Set before the first run, because the children inherit this environment and the direct reads
    // further down must look in the same store as they do.
    orvtest::ScopedEnv secretos("ORV_SECRETS", QByteArray("file"));
    // Returns the exit code instead of insisting on 0, and hands over standard output and errors
    // only where the caller asks for them.
    auto correr = [this](const QStringList &args, const QByteArray &entrada, QByteArray *salida = nullptr,
                         QByteArray *errores = nullptr) {
        QProcess p;
        p.start(orvtool_, args);
        p.write(entrada);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        if (salida)
            *salida = p.readAllStandardOutput();
        if (errores)
            *errores = p.readAllStandardError();
        return p.exitCode();
    };
    QByteArray a, b;
    EXPECT_EQ(correr({"enlace-secreto", "--nuevo"}, {}, &a), 0);
    EXPECT_EQ(correr({"enlace-secreto", "--nuevo"}, {}, &b), 0);
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{24}\n$").match(QString::fromLatin1(a)).hasMatch())
        << a.data();
    EXPECT_NE(a, b);
    EXPECT_FALSE(QFileInfo::exists(orv::RutaSecretos())) << "--nuevo stores nothing";

    // Code 2 is for a wrong command line, code 1 for a secret that was read but refused. "1234567"
    // is one character short of the minimum.
    const struct {
        QStringList args;
        QByteArray entrada;
        int codigo;
        const char *dice;
    } rechazos[] = {
        {{"enlace-secreto", "secreto-en-la-linea"}, {}, 2, "uso:"},
        {{"enlace-secreto"}, "\n", 1, "vacía"},
        {{"enlace-secreto"}, QByteArray(kClaveFTPEnlaceDef) + "\n", 1, "por defecto"},
        {{"enlace-secreto"}, "1234567\n", 1, "tiene menos de 8 caracteres"},
        {{"enlace-secreto"}, "x\n", 1, "tiene menos de 8 caracteres"},
    };
    for (const auto &r : rechazos) {
        QByteArray errores;
        EXPECT_EQ(correr(r.args, r.entrada, nullptr, &errores), r.codigo) << r.args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(errores).contains(QString::fromUtf8(r.dice))) << errores.data();
    }
    // Checked after all the refusals and before the first accepted secret, so it shows that none
    // of them was stored.
    EXPECT_TRUE(ClaveEnlacePorDefecto());
    EXPECT_EQ(correr({"enlace-secreto"}, "€uros-del-club\n"), 0);
    EXPECT_EQ(ClaveFTPEnlace(), QString::fromUtf8("€uros-del-club"));

    // Only the first line counts, without its carriage return, and it replaces the secret stored
    // just before.
    EXPECT_EQ(correr({"enlace-secreto"}, "clave del club\r\notra linea\n"), 0);
    EXPECT_EQ(orv::LeeSecreto(QLatin1String(kSecretoFTPEnlace)), "clave del club");
    EXPECT_FALSE(ClaveEnlacePorDefecto());
}
