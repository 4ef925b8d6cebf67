// orvtool's club and backup verbs, run as the developer runs them, against
// the local TLS stand-in of the service.
#include "club_test_support.h"

#include "services/club/club_session.h"

namespace
{

// The -1 marks a run that gave no exit code; the tests expect 0 or 1, so such a run fails them.
struct Salida {
    int rc = -1;
    QString out, err;
};

// Each call is a process of its own that shares no session with the one before. What carries over
// between runs is on disk or in the fake server.
Salida Orvtool(const QStringList &args)
{
    Salida s;
    const QString orvtool = orvtest::BinDir() + QStringLiteral("/orvtool");
    QProcess p;
    p.start(orvtool, args);
    // When the program cannot start or takes over a minute, the result goes back with empty texts,
    // and p ends the child on destruction.
    if (!p.waitForFinished(60000))
        return s;
    s.rc = p.exitCode();
    s.out = QString::fromUtf8(p.readAllStandardOutput());
    s.err = QString::fromUtf8(p.readAllStandardError());
    return s;
}

} // namespace

// One server and one program folder serve all the verbs in turn, so the order matters: the upload
// leaves the two files that the refused downloads must not touch and the good one replaces.
TEST(OrvtoolClub, VerbsLogInWorkAndLogOut)
{
    if (!QFileInfo::exists(orvtest::BinDir() + QStringLiteral("/orvtool")))
        GTEST_SKIP() << "orvtool not built";
    clubtest::FakeClub club;
    if (!club.Ok())
        GTEST_SKIP() << "no python3/openssl for the local HTTPS server";
    clubtest::EntornoClub env(club);
    GrabaUsuarioOrv(QStringLiteral("EA1ABC"));
    // The verbs take no credentials as arguments, so user and password have to be stored first;
    // without a stored password the rest would be pointless, hence ASSERT.
    ASSERT_TRUE(GrabaClaveOrv(QStringLiteral("clave")));
    club.Ruta(QStringLiteral("POST /api_login.php"), 200,
              R"({"ok":true,"token":"TK","user":{"call":"EA1ABC"}})");
    club.Ruta(QStringLiteral("POST /api_logout.php"), 200, "");
    // The second entry is odd on purpose: its name climbs out of a folder, and its size is a
    // string where the first has a number.
    club.Ruta(QStringLiteral("GET /api_backups.php?action=list"), 200,
              R"({"ok":true,"backups":[{"id":"1","nombre":"Diario","fecha":"2025-03-05 14:07","tamano":120},)"
              R"({"id":"2","nombre":"../x","fecha":"f","tamano":"7"}]})");

    Salida s = Orvtool({QStringLiteral("club-login")});
    EXPECT_EQ(s.rc, 0) << s.err.toStdString();
    EXPECT_EQ(s.out, QStringLiteral("ok EA1ABC\n"));
    // The exact list shows that club-login closes the session it opened. It has to be checked
    // before the next verb, because the fake goes on collecting requests.
    EXPECT_EQ(club.Rutas(), (QStringList{"POST /api_login.php", "POST /api_logout.php"}));
    EXPECT_TRUE(club.Peticiones()[0].cuerpo.contains("\"p\":\"clave\""));

    s = Orvtool({QStringLiteral("club-list")});
    EXPECT_EQ(s.rc, 0) << s.err.toStdString();
    // Listing prints the name "../x" as the server gave it; it is the download that refuses it.
    EXPECT_EQ(s.out, QStringLiteral("1|Diario|2025-03-05 14:07|120\n2|../x|f|7\n"));

    ASSERT_TRUE(orvtest::WriteAll(env.Logs(QStringLiteral("Diario.lbk")), "contactos"));
    ASSERT_TRUE(orvtest::WriteAll(env.Logs(QStringLiteral("Diario.lbh")), "cabecera"));
    club.Ruta(QStringLiteral("POST /api_backups.php?action=upload&file=lbk&nombre=Diario"), 200,
              R"({"ok":true,"id":"31"})");
    // The id comes from the reply to the first upload, so the contacts must go before the header.
    // A header sent first would have no id=31 to name.
    club.Ruta(QStringLiteral("POST /api_backups.php?action=upload&file=lbh&id=31"), 200, "");
    s = Orvtool({QStringLiteral("club-upload"), QStringLiteral("Diario")});
    EXPECT_EQ(s.rc, 0) << s.err.toStdString();
    EXPECT_EQ(s.out, QStringLiteral("id=31\n"));

    // A backup whose contact file is junk, or a book padded with zeros that
    // the program could not have written, replaces nothing, and says so.
    club.Ruta(QStringLiteral("GET /api_backups.php?action=download&id=1&file=lbh"), 200,
              clubtest::Lbh("cab servidor"));
    // The header served is valid in both rounds, so the contact file alone causes the refusal. The
    // second body is a real book followed by 8 << 20 zeros, that is 8388608 bytes.
    for (const QByteArray &malo :
         {QByteArray("\x01\x02junk junk junk!!!\xff"), clubtest::Lbk("EA1PAD") + QByteArray(8 << 20, '\0')}) {
        club.Ruta(QStringLiteral("GET /api_backups.php?action=download&id=1&file=lbk"), 200, malo);
        // The verb gets just the id; the name "Diario", and with it the two files to replace,
        // comes from the server's list.
        s = Orvtool({QStringLiteral("club-download"), QStringLiteral("1")});
        EXPECT_EQ(s.rc, 1);
        EXPECT_EQ(s.err,
                  QStringLiteral("Lo descargado no es un libro de guardia que se pueda abrir; no se ha "
                                 "cambiado ningún fichero.\n"));
        // Both files still hold what was written before the upload. The header stays too, although
        // its own download was good: the pair is replaced together or not at all.
        EXPECT_EQ(orvtest::ReadAll(env.Logs(QStringLiteral("Diario.lbk"))), QByteArray("contactos"));
        EXPECT_EQ(orvtest::ReadAll(env.Logs(QStringLiteral("Diario.lbh"))), QByteArray("cabecera"));
    }

    club.Ruta(QStringLiteral("GET /api_backups.php?action=download&id=1&file=lbk"), 200,
              clubtest::Lbk("EA1SERV"));
    s = Orvtool({QStringLiteral("club-download"), QStringLiteral("1")});
    EXPECT_EQ(s.rc, 0) << s.err.toStdString();
    // The files end up byte for byte as the server sent them.
    EXPECT_EQ(orvtest::ReadAll(env.Logs(QStringLiteral("Diario.lbk"))), clubtest::Lbk("EA1SERV"));
    EXPECT_EQ(orvtest::ReadAll(env.Logs(QStringLiteral("Diario.lbh"))), clubtest::Lbh("cab servidor"));

    // A server name that leaves "logs" is refused before any download.
    club.Reiniciar();
    // The reset also emptied the list of requests. The downloads made above would otherwise be
    // found by the check for "download" below.
    club.Ruta(QStringLiteral("POST /api_login.php"), 200, R"({"ok":true,"token":"TK"})");
    club.Ruta(QStringLiteral("GET /api_backups.php?action=list"), 200,
              R"({"ok":true,"backups":[{"id":"2","nombre":"../x","fecha":"f"}]})");
    club.Ruta(QStringLiteral("GET /api_backups.php"), 200, "malo");
    s = Orvtool({QStringLiteral("club-download"), QStringLiteral("2")});
    EXPECT_EQ(s.rc, 1);
    EXPECT_FALSE(s.err.isEmpty());
    EXPECT_TRUE(club.Rutas().filter(QStringLiteral("download")).isEmpty());
    // From the logs folder "../x" leads one level up, so that is where a stray file would appear.
    EXPECT_FALSE(QFileInfo::exists(env.Archivo(QStringLiteral("x.lbk"))));

    // The status is 200 and the refusal is in the body: "ok" decides, and the error code is passed
    // on to the user as it came.
    club.Ruta(QStringLiteral("POST /api_backups.php?action=delete&id=1"), 200,
              R"({"ok":false,"error":"no_existe"})");
    s = Orvtool({QStringLiteral("club-delete"), QStringLiteral("1")});
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.err, QStringLiteral("El servidor del Orv respondió: no_existe\n"));

    // Replaces the good login route, so this has to come after the verbs that need a session.
    club.Ruta(QStringLiteral("POST /api_login.php"), 401, R"({"ok":false,"error":"credenciales"})");
    s = Orvtool({QStringLiteral("club-login")});
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.err, QStringLiteral(
                         "No se puede conectar a Orv, asegúrese de que las credenciales son correctas...\n"));
    EXPECT_TRUE(s.out.isEmpty());
}

// Needs no server: a backup is a local archive. The folder is not an argument of the verbs, so
// they work on the logs folder of the temporary home.
TEST(OrvtoolClub, BackupCreateAndRestore)
{
    if (!QFileInfo::exists(orvtest::BinDir() + QStringLiteral("/orvtool")))
        GTEST_SKIP() << "orvtool not built";
    orvtest::TempHome home;
    const QString logs = home.file(QStringLiteral("logs"));
    QDir().mkpath(logs);
    ASSERT_TRUE(orvtest::WriteAll(logs + QStringLiteral("/a.lbk"), clubtest::Lbk("a")));
    ASSERT_TRUE(orvtest::WriteAll(logs + QStringLiteral("/a.lbh"), "h\r\n"));
    // Not a log book file, so it stays out of the archive and the count printed below is 2, not 3.
    ASSERT_TRUE(orvtest::WriteAll(logs + QStringLiteral("/x.txt"), "x"));
    const QString archivo = home.file(QStringLiteral("copia.bkz"));
    Salida s = Orvtool({QStringLiteral("backup-create"), archivo});
    EXPECT_EQ(s.rc, 0) << s.err.toStdString();
    EXPECT_EQ(s.out, QStringLiteral("2\n"));

    // Changed after the backup; with the old content still in place, the comparison below would
    // pass even if nothing had been restored.
    ASSERT_TRUE(orvtest::WriteAll(logs + QStringLiteral("/a.lbk"), clubtest::Lbk("cambiado")));
    s = Orvtool({QStringLiteral("backup-restore"), archivo});
    EXPECT_EQ(s.rc, 0) << s.err.toStdString();
    EXPECT_EQ(s.out, QStringLiteral("a.lbh\na.lbk\n"));
    EXPECT_EQ(orvtest::ReadAll(logs + QStringLiteral("/a.lbk")), clubtest::Lbk("a"));

    // A plain return and not a skip, since the checks above have already run. Python is needed
    // just to build an archive with a hostile entry name.
    if (clubtest::Python().isEmpty())
        return;
    // Mode 'w' overwrites the earlier archive. The first entry has the right extension but a path
    // that leaves the folder; the second is a copy of a real book, so that its content gives no
    // reason to reject it.
    clubtest::RunPython(QStringLiteral("import sys, zipfile\n"
                                       "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                       "z.writestr('../x.lbk', 'fuera')\n"
                                       "z.writestr('b.lbk', open(sys.argv[2], 'rb').read())\n"
                                       "z.close()\n"),
                        {archivo, logs + QStringLiteral("/a.lbk")});
    // What was left out is said with its reason, and the exit tells it.
    s = Orvtool({QStringLiteral("backup-restore"), archivo});
    // One rejected entry makes the exit code 1, yet the good entry is restored all the same.
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.out, QStringLiteral("b.lbk\nrechazada: ../x.lbk\n"));
    EXPECT_EQ(s.err, QStringLiteral("../x.lbk: no es un fichero de un libro de guardia (.lbk o .lbh)\n"));
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("x.lbk"))));
}
