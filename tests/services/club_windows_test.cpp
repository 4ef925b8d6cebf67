// The club's login dialog, backups window and menu commands, against the
// local TLS stand-in of the service, with a fake main window (host).
#include "club_test_support.h"
#include "other_program_hold.h"

#include "mainwindow/main_window_services.h"
#include "platform/credentials.h"
#include "platform/dialogs.h"
#include "services/club/club_api.h"
#include "services/club/club_backups_window.h"
#include "services/club/club_commands.h"
#include "services/club/club_login_window.h"
#include "services/club/club_session.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

using clubtest::FakeClub;

namespace
{

// Exercises the club windows and menu commands end to end. A test sets canned replies on a local
// HTTPS server, acts on the real windows, then checks the recorded dialogs, the calls made on the
// fake host, the files on disk and the requests the server logged. One server process serves the
// whole suite. The temporary folder, the host and its registration are new for each test, and the
// global session is reset before and after. SetUp needs the server running first, because its port
// goes into the configuration the windows read.
class ClubVentanas : public ::testing::Test
{
  protected:
    // Starting the server means launching a Python process, and the first use also makes a
    // certificate, so the suite shares one. Routes and log left by one test are cleared in SetUp.
    static void SetUpTestSuite() { club_ = new FakeClub; }
    static void TearDownTestSuite()
    {
        delete club_;
        club_ = nullptr;
    }
    void SetUp() override
    {
        // A skip returns from SetUp and the test body is not run, but TearDown still is; resetting
        // an empty instalado_ there does nothing.
        if (!club_->Ok())
            GTEST_SKIP() << "no python3/openssl for the local HTTPS server";
        // Empties both the routes and the request log, so tests can compare exact request lists
        // and counts without leftovers from the previous test.
        club_->Reiniciar();
        env_ = std::make_unique<clubtest::EntornoClub>(*club_);
        host_.carpeta = env_->Logs();
        // Registers a raw pointer to host_ for both the club and the backup code, so host_ must
        // outlive instalado_.
        instalado_ = std::make_unique<clubtest::HostInstalado>(host_);
        SesionClub() = TSesionClub();
    }
    void TearDown() override
    {
        // Takes the host out of the global slots while host_ still exists. The member order below
        // gives the same sequence on destruction: instalado_, then host_, then env_.
        instalado_.reset();
        SesionClub() = TSesionClub();
    }
    static void Eventos()
    {
        // Handling one event can queue another, so a single pass may not reach the end of the
        // chain. The fixed count avoids waiting for an event that never comes.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Fakes a finished login without a request. The token and the host's connection flag are
    // separate state: the upload command refuses when the flag is 0 even if a token is present.
    void Conectado(const QString &token = QStringLiteral("TK"))
    {
        SesionClub().ClubToken = token;
        host_.conexion = 1;
    }
    // `copias` is a raw JSON array pasted into the reply, oldest backup first as the tests write
    // it. Calling this again, or setting the same route key, replaces the earlier reply.
    void Lista(const QByteArray &copias)
    {
        club().Ruta(QStringLiteral("GET /api_backups.php?action=list"), 200,
                    QByteArray(R"({"ok":true,"backups":)") + copias + "}");
    }
    FakeClub &club() { return *club_; }

    static FakeClub *club_;
    std::unique_ptr<clubtest::EntornoClub> env_;
    clubtest::FakeClubHost host_;
    std::unique_ptr<clubtest::HostInstalado> instalado_;
};

FakeClub *ClubVentanas::club_ = nullptr;

} // namespace

// The memo acts as a message channel: a word written into it makes the dialog update the
// connection flag, the panel and its own text. Each row gives a word and the state expected
// afterwards.
TEST_F(ClubVentanas, MailboxWordsTable)
{
    TForm21 w;
    const QString credenciales =
        QStringLiteral("No se puede conectar a Orv, asegúrese de que las credenciales son correctas...");
    // An empty `mensaje` means no dialog may appear, and a null `panel` means the panel must not
    // be touched, which differs from being set to OFF.
    const struct {
        const char *palabra;
        QString mensaje;
        int conexionAntes, conexionDespues;
        const char *panel;
        const char *memoDespues;
    } casos[] = {
        {"ERROR", credenciales, 1, 0, "Orv: OFF", ""},
        {"LIMITE",
         QStringLiteral("Demasiados intentos de acceso. Espera unos minutos antes de volver a probar."), 1, 0,
         "Orv: OFF", ""},
        {"Imposible",
         QStringLiteral("No se puede conectar a Orv, compruebe su conexión a Internet o asegúrese de que las "
                        "credenciales son correctas..."),
         1, 0, "Orv: OFF", ""},
        // 403 closes the dialog and leaves the connection flag alone.
        {"0",
         QStringLiteral("Sin permiso para utilizar esta opción, póngase en contacto con Orv para aumentar su "
                        "membresía de socio..."),
         1, 1, "Orv: OFF", ""},
        {"OK", QString(), 0, 1, "Orv: ON", "CONECTADO"},
        {"CONECTADO", QString(), 0, 0, nullptr, "CONECTADO"},
    };
    // The same window serves all rows, so the flag, panel list and token are set again each time.
    // The count of closed credentials is left to add up over the table.
    for (const auto &c : casos) {
        host_.conexion = c.conexionAntes;
        host_.paneles.clear();
        SesionClub().ClubToken = QStringLiteral("TK");
        orv::DialogRecorder rec;
        w.Memo1->setPlainText(QLatin1String(c.palabra));
        // The reaction must wait for the event loop, so code that writes the word can finish its
        // own work before a message box or a state change cuts in.
        EXPECT_TRUE(rec.texts().isEmpty()) << "acted before the writer returned: " << c.palabra;
        Eventos();
        EXPECT_EQ(rec.texts(), c.mensaje.isEmpty() ? QStringList() : QStringList{c.mensaje}) << c.palabra;
        EXPECT_EQ(host_.conexion, c.conexionDespues) << c.palabra;
        EXPECT_EQ(host_.paneles, c.panel ? QStringList{QLatin1String(c.panel)} : QStringList()) << c.palabra;
        EXPECT_EQ(w.Memo1->toPlainText(), QLatin1String(c.memoDespues)) << c.palabra;
    }
    EXPECT_EQ(w.orvkey, QStringLiteral("TK"));
    // The total over all six rows: just one word may close the credentials dialog.
    EXPECT_EQ(host_.credencialesCerradas, 1);
}

// Covers two ways into the secret store: an old clear-text password moved when the dialog is
// built, and a new one saved by a successful login.
TEST_F(ClubVentanas, LoginDialogStartsEmptyAndKeepsThePasswordInTheStore)
{
    {
        TForm21 w;
        EXPECT_TRUE(w.Edit1->text().isEmpty());
        EXPECT_TRUE(w.Edit2->text().isEmpty());
    }
    // An old config.ini with the password in clear: it moves to the store.
    grabakey(RutaConfig(), QStringLiteral("OrvUser"), QStringLiteral("EA1ABC"));
    grabakey(RutaConfig(), QStringLiteral("OrvPass"), QStringLiteral("viejaclave"));
    TForm21 w;
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("EA1ABC"));
    EXPECT_EQ(w.Edit2->text(), QStringLiteral("viejaclave"));
    // Building the window was enough to move the password; no login has happened yet, and the old
    // key already reads as empty.
    EXPECT_TRUE(leekey(RutaConfig(), QStringLiteral("OrvPass")).isEmpty());

    club().Ruta(QStringLiteral("POST /api_login.php"), 200,
                R"({"ok":true,"token":"NUEVO","exp":99,"user":{"call":"EA1ABC"}})");
    w.Edit2->setText(QStringLiteral("nuevaclave"));
    orv::DialogRecorder rec;
    w.SpeedButton1Click();
    // Right after the click the session and the connection flag are set, but the memo still says
    // OK. CONECTADO and orvkey follow once the queued reaction has run.
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("OK"));
    EXPECT_EQ(SesionClub().ClubToken, QStringLiteral("NUEVO"));
    EXPECT_EQ(SesionClub().ClubTokenExp, 99);
    EXPECT_EQ(SesionClub().ClubCall, QStringLiteral("EA1ABC"));
    EXPECT_EQ(host_.conexion, 1);
    Eventos();
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("CONECTADO"));
    EXPECT_EQ(w.orvkey, QStringLiteral("NUEVO"));
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("OrvPass")), QStringLiteral("nuevaclave"));
    // Searches the raw bytes of the file, so a password left under another key or in a leftover
    // line would be found too.
    const QByteArray config = orvtest::ReadAll(RutaConfig());
    EXPECT_FALSE(config.contains("nuevaclave"));
    EXPECT_FALSE(config.contains("viejaclave"));
    EXPECT_FALSE(orvtest::ReadAll(orv::ProgramFile(QStringLiteral("Orv_error.log"))).contains("NUEVO"));
}

TEST_F(ClubVentanas, LoginRefusedWith403ShowsTheMembershipMessage)
{
    club().Ruta(QStringLiteral("POST /api_login.php"), 403, R"({"ok":false,"error":"nivel"})");
    TForm21 w;
    w.Edit1->setText(QStringLiteral("EA1ABC"));
    // Starts at 1 so that a refusal which wrongly cleared the flag would show; the panel still
    // goes to OFF.
    host_.conexion = 1;
    orv::DialogRecorder rec;
    w.SpeedButton1Click();
    // The HTTP status 403 reaches the memo as the word 0, which the queued handler then turns into
    // the membership message.
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("0"));
    Eventos();
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts()[0].startsWith(QStringLiteral("Sin permiso para utilizar esta opción")));
    EXPECT_EQ(host_.conexion, 1);
    EXPECT_EQ(host_.paneles, QStringList{QStringLiteral("Orv: OFF")});
}

TEST_F(ClubVentanas, BackupsListNewestFirst)
{
    Conectado();
    Lista(R"([{"id":"1","nombre":"A","fecha":"f1"},{"id":"2","nombre":"B","fecha":"f2"},)"
          R"({"id":"3","nombre":"C","fecha":"f3"}])");
    TForm22 w;
    w.Refrescar();
    ASSERT_EQ(w.ListBox1->count(), 3);
    EXPECT_EQ(w.ListBox1->item(0)->text(), QStringLiteral("C   f3"));
    EXPECT_EQ(w.ListBox1->item(2)->text(), QStringLiteral("A   f1"));
    // FIds and FNombres run parallel to the list rows, so they must be reversed with it: the
    // server's 1, 2, 3 becomes 3, 2, 1. Otherwise a row would act on another backup's id.
    EXPECT_EQ(w.FIds, (QStringList{"3", "2", "1"}));
    EXPECT_EQ(w.FNombres, (QStringList{"C", "B", "A"}));
    EXPECT_TRUE(w.DescargarLibrodeGuardia1->isEnabled());

    // The session the server no longer takes is dropped.
    club().Ruta(QStringLiteral("GET /api_backups.php?action=list"), 401, R"({"ok":false})");
    orv::DialogRecorder rec;
    // This button asks for the list again. The 401 must empty the rows, disable the actions and
    // drop both the token and the flag, so that nothing keeps using the old session.
    w.SpeedButton1Click();
    EXPECT_EQ(w.ListBox1->count(), 0);
    EXPECT_FALSE(w.borrarLibrodeGuardia1->isEnabled());
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("La sesion del Orv ha caducado. Vuelve a conectar.")});
    EXPECT_TRUE(SesionClub().ClubToken.isEmpty());
    EXPECT_EQ(host_.conexion, 0);
}

TEST_F(ClubVentanas, DownloadRefusesATraversalNameAndWritesNothing)
{
    Conectado();
    // Joined to the logs folder, this name would land one level up as fuera.lbk in the program
    // folder, which is the path checked at the end.
    Lista(R"([{"id":"9","nombre":"../fuera","fecha":"f"}])");
    club().Ruta(QStringLiteral("GET /api_backups.php"), 200, "contenido");
    TForm22 w;
    w.Refrescar();
    w.ListBox1->setCurrentRow(0);
    // The recorder would answer Yes, so a question here would let the download go ahead. The
    // single dialog must therefore be a refusal, not a question.
    orv::DialogRecorder rec(orv::BtnYes);
    w.DescargarLibrodeGuardia1Click();
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_NE(rec.requests[0].kind, orv::DialogKind::Question);
    EXPECT_EQ(club().Rutas(), QStringList{QStringLiteral("GET /api_backups.php?action=list")});
    EXPECT_TRUE(QDir(env_->Logs()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(env_->Archivo(QStringLiteral("fuera.lbk"))));
}

// First a blank name falls back to the id, giving 42.lbk and 42.lbh; then " Abierto " is trimmed
// and hits the pair the host reports as open.
TEST_F(ClubVentanas, DownloadBlankNameUnderItsIdAndOverTheOpenBook)
{
    Conectado();
    Lista(R"([{"id":"42","nombre":"  ","fecha":"f"},{"id":"7","nombre":" Abierto ","fecha":"g"}])");
    club().Ruta(QStringLiteral("GET /api_backups.php?action=download&id=42&file=lbk"), 200,
                clubtest::Lbk("K42"));
    club().Ruta(QStringLiteral("GET /api_backups.php?action=download&id=42&file=lbh"), 200,
                clubtest::Lbh("h42"));
    club().Ruta(QStringLiteral("GET /api_backups.php?action=download&id=7&file=lbk"), 200,
                clubtest::Lbk("K7"));
    club().Ruta(QStringLiteral("GET /api_backups.php?action=download&id=7&file=lbh"), 200,
                clubtest::Lbh("h7"));
    TForm22 w;
    w.Refrescar();
    w.ListBox1->setCurrentRow(1); // the server's first: blank name
    {
        orv::DialogRecorder rec(orv::BtnYes);
        w.ListBox1DblClick();
        ASSERT_GE(rec.texts().size(), 2);
        EXPECT_EQ(rec.texts()[0], QStringLiteral("Quieres descargar el log \"42\"?"));
        EXPECT_EQ(rec.texts().last(), QStringLiteral("Archivo descargado correctamente..."));
    }
    EXPECT_EQ(orvtest::ReadAll(env_->Logs(QStringLiteral("42.lbk"))), clubtest::Lbk("K42"));
    EXPECT_EQ(orvtest::ReadAll(env_->Logs(QStringLiteral("42.lbh"))), clubtest::Lbh("h42"));
    // The downloaded pair is not the open log book, so the host must not be asked to read it
    // again.
    EXPECT_EQ(host_.reaperturas, 0);

    // Over the open log book: the question says so, No changes nothing,
    // Yes replaces the pair and the book is read again.
    host_.lbk = env_->Logs(QStringLiteral("Abierto.lbk"));
    host_.lbh = env_->Logs(QStringLiteral("Abierto.lbh"));
    ASSERT_TRUE(orvtest::WriteAll(host_.lbk, "viejo"));
    ASSERT_TRUE(orvtest::WriteAll(host_.lbh, "viejo"));
    w.Refrescar();
    w.ListBox1->setCurrentRow(0);
    // Counted after the refresh, so its list request is already included and any increase would
    // come from the download answered with No.
    const int antes = int(club().Peticiones().size());
    {
        orv::DialogRecorder rec(orv::BtnNo);
        w.ListBox1DblClick();
        EXPECT_EQ(rec.texts(),
                  QStringList{QStringLiteral(
                      "Ya existe un log con el nombre \"Abierto\". Se sobrescribira. Quieres continuar?")});
    }
    EXPECT_EQ(club().Peticiones().size(), antes);
    EXPECT_EQ(orvtest::ReadAll(host_.lbk), QByteArray("viejo"));
    {
        orv::DialogRecorder rec(orv::BtnYes);
        w.ListBox1DblClick();
    }
    EXPECT_EQ(orvtest::ReadAll(host_.lbk), clubtest::Lbk("K7"));
    EXPECT_EQ(orvtest::ReadAll(host_.lbh), clubtest::Lbh("h7"));
    EXPECT_EQ(host_.reaperturas, 1);
}

// Another program of the folder holds the book: the download is refused
// before anything is asked, fetched or written, naming the book (it used to
// overwrite the book and say "Archivo descargado correctamente..."; the
// holder then saved its own contacts over the downloaded ones).
TEST_F(ClubVentanas, DownloadLeavesABookAnotherProgramHoldsAndSaysSo)
{
    Conectado();
    Lista(R"([{"id":"5","nombre":"Libro","fecha":"f"}])");
    club().Ruta(QStringLiteral("GET /api_backups.php?action=download&id=5&file=lbk"), 200,
                clubtest::Lbk("NUBE"));
    club().Ruta(QStringLiteral("GET /api_backups.php?action=download&id=5&file=lbh"), 200,
                clubtest::Lbh("nube"));
    // The header path is left without a file on purpose: if it exists at the end, a download wrote
    // it.
    const QString lbk = env_->Logs(QStringLiteral("Libro.lbk")),
                  lbh = env_->Logs(QStringLiteral("Libro.lbh"));
    ASSERT_TRUE(orvtest::WriteAll(lbk, clubtest::Lbk("MIO")));
    // Lives to the end of the test, so the book is held during both the window's attempt and the
    // direct call below.
    orvtest::OtroProgramaConElLibro otro(lbk);
    ASSERT_TRUE(otro.Tiene());
    TForm22 w;
    w.Refrescar();
    w.ListBox1->setCurrentRow(0);
    {
        orv::DialogRecorder rec(orv::BtnYes);
        w.ListBox1DblClick();
        ASSERT_EQ(rec.requests.size(), 1) << rec.texts().join('|').toStdString();
        EXPECT_EQ(rec.requests[0].kind, orv::DialogKind::Warning);
        EXPECT_TRUE(rec.texts()[0].startsWith(
            QStringLiteral("El log Libro está abierto en otro OrvDesktop que usa esta misma carpeta.")))
            << rec.texts()[0].toStdString();
    }
    // The download itself holds the book before it fetches anything.
    QString error;
    // Skips the window and its warning, showing that the download function makes its own check. It
    // returns a code in `error`, which TextoErrorClub turns into the text for the user.
    EXPECT_FALSE(ClubDownloadBackup(QStringLiteral("TK"), QStringLiteral("5"), lbk, lbh, error));
    EXPECT_EQ(TextoErrorClub(error),
              QStringLiteral("El libro de guardia está abierto en otro OrvDesktop que "
                             "usa esta misma carpeta; no se ha cambiado ningún fichero."));
    EXPECT_TRUE(club().Rutas().filter(QStringLiteral("download")).isEmpty());
    EXPECT_EQ(orvtest::ReadAll(lbk), clubtest::Lbk("MIO"));
    EXPECT_FALSE(QFileInfo::exists(lbh));
}

// The contact file arrives whole and the header file is cut short. Neither may be put in place
// until both have arrived, or the old contacts would be paired with the wrong header.
TEST_F(ClubVentanas, HalfDownloadChangesNothing)
{
    Conectado();
    Lista(R"([{"id":"5","nombre":"Libro","fecha":"f"}])");
    club().Ruta(QStringLiteral("GET /api_backups.php?action=download&id=5&file=lbk"), 200, "nuevo");
    club().Ruta(QStringLiteral("GET /api_backups.php?action=download&id=5&file=lbh"), 200, "nuevo",
                QJsonObject{{QStringLiteral("truncate"), true}});
    ASSERT_TRUE(orvtest::WriteAll(env_->Logs(QStringLiteral("Libro.lbk")), "viejo"));
    TForm22 w;
    w.Refrescar();
    w.ListBox1->setCurrentRow(0);
    orv::DialogRecorder rec(orv::BtnYes);
    w.ListBox1DblClick();
    EXPECT_EQ(rec.texts().last(),
              QStringLiteral("Error al descargar: No se pudo conectar con el servidor Orv."));
    EXPECT_EQ(orvtest::ReadAll(env_->Logs(QStringLiteral("Libro.lbk"))), QByteArray("viejo"));
    EXPECT_FALSE(QFileInfo::exists(env_->Logs(QStringLiteral("Libro.lbh"))));
    // Only the old contact file remains, so no partial or temporary file is left in the folder
    // either.
    EXPECT_EQ(QDir(env_->Logs()).entryList(QDir::Files).size(), 1);
}

TEST_F(ClubVentanas, DeleteAsksThenRefreshes)
{
    Conectado();
    Lista(R"([{"id":"5","nombre":"Libro","fecha":"f"}])");
    club().Ruta(QStringLiteral("POST /api_backups.php?action=delete&id=5"), 200, R"({"ok":true})");
    TForm22 w;
    w.Refrescar();
    w.ListBox1->setCurrentRow(0);
    {
        orv::DialogRecorder rec(orv::BtnNo);
        w.borrarLibrodeGuardia1Click();
        EXPECT_EQ(rec.texts(),
                  QStringList{QStringLiteral("De verdad quieres borrar esta copia de seguridad?")});
    }
    EXPECT_FALSE(club().Rutas().contains(QStringLiteral("POST /api_backups.php?action=delete&id=5")));
    orv::DialogRecorder rec(orv::BtnYes);
    w.borrarLibrodeGuardia1Click();
    // One list request comes from the first Refrescar and one from the refresh after the deletion;
    // the answer No caused none.
    EXPECT_EQ(club().Rutas().filter(QStringLiteral("action=list")).size(), 2);
    EXPECT_TRUE(club().Rutas().contains(QStringLiteral("POST /api_backups.php?action=delete&id=5")));
}

// Walks through the upload's checks: too few rows, no connection, then the server's refusals, and
// last a book that fails to save.
TEST_F(ClubVentanas, UploadGuardsAndRefusals)
{
    orv::DialogRecorder rec;
    // Two rows count as nothing to save, while the five used further on pass. The session is
    // connected here, so the row count alone causes the refusal.
    host_.filas = 2;
    Conectado();
    N10Click(host_);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("No hay nada que guardar...")});
    EXPECT_TRUE(club().Peticiones().isEmpty());

    host_.filas = 5;
    host_.conexion = 0;
    N10Click(host_);
    EXPECT_EQ(rec.texts().last(), QStringLiteral("Sin conexión al Orv..."));

    Conectado();
    host_.lbk = env_->Logs(QStringLiteral("Mi Libro.lbk"));
    host_.lbh = env_->Logs(QStringLiteral("Mi Libro.lbh"));
    ASSERT_TRUE(orvtest::WriteAll(host_.lbk, "k"));
    ASSERT_TRUE(orvtest::WriteAll(host_.lbh, "h"));
    // The backup's name is the open file's name without folder or extension, percent-encoded: "Mi
    // Libro.lbk" gives nombre=Mi%20Libro.
    club().Ruta(QStringLiteral("POST /api_backups.php?action=upload&file=lbk&nombre=Mi%20Libro"), 413, "");
    N10Click(host_);
    // Exactly one save also shows that the two earlier refusals came before the book was written.
    EXPECT_EQ(host_.guardados, 1); // saved before it went up
    EXPECT_EQ(rec.texts().last(), QStringLiteral("La copia es demasiado grande para el servidor."));
    // The user sees a plain sentence, while the error log keeps the book's name and the raw code.
    EXPECT_TRUE(QString::fromLatin1(orvtest::ReadAll(orv::ProgramFile(QStringLiteral("Orv_error.log"))))
                    .contains(QStringLiteral("Copia en la nube fallida: Mi Libro (http_413)")));

    club().Ruta(QStringLiteral("POST /api_backups.php?action=upload&file=lbk&nombre=Mi%20Libro"), 401, "");
    N10Click(host_);
    EXPECT_EQ(rec.texts().last(), QStringLiteral("La sesión del Orv ha caducado. Vuelve a conectar."));
    EXPECT_TRUE(SesionClub().ClubToken.isEmpty());
    EXPECT_EQ(host_.conexion, 0);

    // A log book that cannot be saved is not sent.
    Conectado();
    // The 401 dropped the session, so it was set up again first; the failed save is now the one
    // thing stopping the upload. The host supplies the reason "disco lleno", which must reach the
    // message.
    host_.guardarOk = false;
    const auto antes = club().Peticiones().size();
    N10Click(host_);
    EXPECT_EQ(club().Peticiones().size(), antes);
    EXPECT_TRUE(rec.texts().last().contains(QStringLiteral("disco lleno")));
}

TEST_F(ClubVentanas, ImportaNubeLogsInAndOpensTheBackupsWindow)
{
    // The menu command works through these global windows, so the test creates them, then deletes
    // them and sets the pointers back to null for the tests that follow.
    Form21 = new TForm21;
    Form22 = new TForm22;
    Form21->Edit1->setText(QStringLiteral("EA1ABC"));
    Form21->Edit2->setText(QStringLiteral("clave"));
    club().Ruta(QStringLiteral("POST /api_login.php"), 200,
                R"({"ok":true,"token":"TKN","user":{"call":"EA1ABC"}})");
    orv::DialogRecorder rec;
    ImportaNube(host_);
    Eventos();
    EXPECT_TRUE(rec.texts().isEmpty());
    EXPECT_EQ(SesionClub().ClubToken, QStringLiteral("TKN"));
    EXPECT_EQ(host_.conexion, 1);
    EXPECT_EQ(Form21->orvkey, QStringLiteral("TKN"));
    EXPECT_EQ(Form21->Memo1->toPlainText(), QStringLiteral("CONECTADO"));
    EXPECT_EQ(host_.paneles, QStringList{QStringLiteral("Orv: ON")});
    // The fake host records the window's object name and returns at once, so the modal window does
    // not block the test.
    EXPECT_EQ(host_.modales, QStringList{QStringLiteral("Form22")});

    club().Ruta(QStringLiteral("POST /api_login.php"), 429, R"({"ok":false})");
    ImportaNube(host_);
    Eventos();
    EXPECT_EQ(rec.texts(),
              QStringList{QStringLiteral(
                  "Demasiados intentos de acceso. Espera unos minutos antes de volver a probar.")});
    // Still the one window from the first call: a refused login must not open the backups list,
    // even though the earlier login had succeeded.
    EXPECT_EQ(host_.modales.size(), 1);
    delete Form21;
    delete Form22;
    Form21 = nullptr;
    Form22 = nullptr;
}

TEST_F(ClubVentanas, ShutdownLogsOutAndForgetsTheSession)
{
    TServiciosPrograma servicios;
    SesionClub().ClubToken = QStringLiteral("TK");
    SesionClub().ClubTokenExp = 1234;
    EXPECT_EQ(servicios.ClubToken(), QStringLiteral("TK"));
    club().Ruta(QStringLiteral("POST /api_logout.php"), 200, "");
    // An empty text means success; a failure comes back as a code built from the status, as with
    // 503 and http_503 below.
    EXPECT_EQ(servicios.ClubApiLogout(QStringLiteral("TK")), QString());
    club().Ruta(QStringLiteral("POST /api_logout.php"), 503, "");
    EXPECT_EQ(servicios.ClubApiLogout(QStringLiteral("TK")), QStringLiteral("http_503"));
    // The first logged request is the successful logout. It must carry the token passed as
    // argument in its authorization header.
    EXPECT_EQ(club().Peticiones().value(0).cabeceras.value(QStringLiteral("authorization")),
              QStringLiteral("Bearer TK"));
    // Forgetting the session is a step of its own, checked here after a logout the server refused,
    // so a failing server does not keep the token alive locally.
    servicios.BorrarSesionClub();
    EXPECT_TRUE(SesionClub().ClubToken.isEmpty());
    EXPECT_EQ(SesionClub().ClubTokenExp, 0);
}
