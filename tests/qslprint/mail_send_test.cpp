// The e-mail confirmation end to end: the preview's send button, libcurl,
// a fake SMTP server on 127.0.0.1 with its own certificate, and the marks
// in the log grid.
#include "fake_smtp.h"
#include "qsl_test_util.h"

#include "platform/credentials.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "qslprint/card_preview.h"
#include "qslprint/mail_confirm.h"
#include "qslprint/mail_settings.h"
#include "qslprint/qsl_dialogs.h"
#include "qslprint/qsl_host.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

namespace
{

// Fixture for whole sends: settings and password live in a temporary home, the log is a real grid,
// and dialogs are recorded instead of shown. Member order matters: the home and the environment
// variables come before the objects that may read them, and log comes before the host that keeps
// its address.
class CorreoTest : public ::testing::Test
{
  public:
    orvtest::TempHome home;
    orvtest::ScopedEnv secretos{"ORV_SECRETS", QByteArray("file")};
    // The fake server's own certificate is named as the CA file, so sessions with servidor.pem
    // verify while those with ajeno.pem do not.
    orvtest::ScopedEnv ca{"ORV_CA_FILE", qsltest::Datos("servidor.pem").toLocal8Bit()};
    orv::DialogRecorder rec{orv::BtnOk};
    TStringGrid log;
    TQslHostRejilla host{&log};
    TForm45 vista;
    QStringList modales; // class names of the windows shown modally

    void SetUp() override
    {
        qsltest::LlenarLog(log, 3);
        SetQslHost(&host);
        // Modal windows are noted by class name and answered with 0, so a test can check which one
        // was asked for without anybody closing it.
        SetQslModalHookForTests([this](QWidget *w) {
            modales << QString::fromLatin1(w->metaObject()->className());
            return 0;
        });
        Ajuste("SMTP", "127.0.0.1");
        Ajuste("PuertoSMTP", "587");
        Ajuste("CorreoSMTP", "ea4xyz@example.com");
        Ajuste("RecibirCopiaSMTP", "0");
        Ajuste("Email", "yo@example.com");
        // The password goes to the credential store and not through Ajuste, which writes to the
        // configuration file.
        ASSERT_TRUE(orv::GrabaSecreto("PasswordSMTP", "secreto"));
    }
    void TearDown() override
    {
        // The host and the hook's captured pointer belong to this fixture, so both registrations
        // are withdrawn before it is destroyed.
        SetQslHost(nullptr);
        SetQslModalHookForTests(nullptr);
        SetSmtpConectarAForTests(QString());
    }
    static void Ajuste(const char *clave, const QString &valor) { grabakey(RutaConfig(), clave, valor); }

    struct Resultado {
        bool terminado = false;
        bool ok = false;
        QString mensaje;
    };
    // Presses "Enviar y Confirmar por Email" with every connection going to
    // `servidor`, runs `mientras` while the send is under way, and waits.
    Resultado Enviar(FakeSmtp *servidor, const std::function<void()> &mientras = {})
    {
        // Without a server the connection is sent to port 9 of this machine, where the closed port
        // test expects a refusal.
        SetSmtpConectarAForTests(servidor ? servidor->Direccion() : QStringLiteral("127.0.0.1:9"));
        Resultado r;
        QEventLoop bucle;
        // Connected before the button is pressed, because refused input may end the send inside
        // the click itself. The signal would otherwise be missed.
        auto c = QObject::connect(&vista, &TForm45::EnvioTerminado, &bucle, [&](bool ok, const QString &m) {
            r = {true, ok, m};
            bucle.quit();
        });
        vista.SpeedButton2Click();
        if (mientras)
            mientras();
        // A send that has already finished must not enter the loop: a quit() before exec() has no
        // effect, and the wait would last the full 30 seconds.
        if (!r.terminado) {
            // On a timeout, terminado and ok both stay false, so a send that hangs fails the test
            // instead of blocking the run. The loop is the timer's context, so a leftover timer
            // dies with it.
            QTimer::singleShot(30000, &bucle, &QEventLoop::quit);
            bucle.exec();
        }
        // The lambda writes to locals of this call by reference while vista lives on for further
        // sends, so the connection must end here.
        QObject::disconnect(c);
        return r;
    }
    bool Marcada(int fila) const
    {
        // Both cells are needed for a row to count as confirmed: the sent flag and the way it was
        // sent.
        return log.Cells(kColQslEnv, fila) == "Y" && log.Cells(kColQslVia, fila) == "Email";
    }
};

QString Asunto(const QByteArray &datos)
{
    const qsizetype i = datos.indexOf("\r\nSubject: ");
    // The 11 skipped bytes are CRLF plus "Subject: ". Only the first line is read, which is enough
    // here: the subject for EA1AA1 is 31 bytes, so its encoded word has 44 + 12 = 56 characters
    // and needs no fold.
    QByteArray v = datos.mid(i + 11, datos.indexOf("\r\n", i + 11) - i - 11);
    if (!v.startsWith("=?UTF-8?B?"))
        return QString::fromLatin1(v);
    // An encoded word has 10 characters in front of its base64 text and "?=" behind it, hence the
    // 12 taken from the size.
    return QString::fromUtf8(QByteArray::fromBase64(v.mid(10, v.size() - 12)));
}

QImage ImagenAdjunta(const QByteArray &datos)
{
    // The picture's base64 runs from the blank line after its Content-ID to the next delimiter.
    // Base64 has no hyphen, so CRLF and "--" cannot occur inside it.
    const qsizetype parte = datos.indexOf("Content-ID: <Qsl>");
    const qsizetype desde = datos.indexOf("\r\n\r\n", parte) + 4;
    const qsizetype hasta = datos.indexOf("\r\n--", desde);
    return QImage::fromData(QByteArray::fromBase64(datos.mid(desde, hasta - desde)), "JPG");
}

} // namespace

TEST(ModoTlsDePuerto, ImplicitOn465StartTlsElsewhereAndAlwaysWithAPassword)
{
    // The port decides first: 465 is implicit, 25 and 587 demand STARTTLS even without a password.
    // On another port such as 2525 the password decides whether STARTTLS is required or merely
    // used when offered.
    EXPECT_EQ(ModoTlsDePuerto(465, true), TlsSmtp::Implicito);
    EXPECT_EQ(ModoTlsDePuerto(465, false), TlsSmtp::Implicito);
    EXPECT_EQ(ModoTlsDePuerto(587, false), TlsSmtp::StartTlsObligatorio);
    EXPECT_EQ(ModoTlsDePuerto(25, false), TlsSmtp::StartTlsObligatorio);
    EXPECT_EQ(ModoTlsDePuerto(2525, true), TlsSmtp::StartTlsObligatorio);
    EXPECT_EQ(ModoTlsDePuerto(2525, false), TlsSmtp::StartTlsSiSeOfrece);
}

TEST_F(CorreoTest, SendsOverTlsAsThePortSaysAndMarksTheRow)
{
    const struct {
        const char *puerto;
        FakeSmtp::Modo modo;
    } casos[] = {{"587", FakeSmtp::Modo::StartTls},
                 {"465", FakeSmtp::Modo::Implicito},
                 {"25", FakeSmtp::Modo::StartTls}};
    // Each port mails a different contact, so the row number also counts the sends made so far.
    // The checks on saves and marks below rely on that.
    int fila = 1;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.puerto);
        Ajuste("PuertoSMTP", c.puerto);
        log.SetRow(fila);
        // A new server for each port keeps its list of sessions to the one send being checked.
        FakeSmtp servidor(c.modo, qsltest::Datos("servidor.pem"), qsltest::Datos("servidor.key"));
        const Resultado r = Enviar(&servidor);
        ASSERT_TRUE(r.terminado);
        EXPECT_TRUE(r.ok) << r.mensaje.toStdString();
        ASSERT_EQ(servidor.sesiones.size(), 1u);
        const FakeSmtp::Sesion &s = servidor.sesiones[0];
        EXPECT_TRUE(s.tls);
        EXPECT_FALSE(s.authEnClaro);
        if (c.modo == FakeSmtp::Modo::StartTls) {
            // Encryption has to come before the login. A missing STARTTLS would give -1 and pass
            // this comparison, which is why the tls flag is checked as well. With implicit TLS
            // there is no such command to order.
            EXPECT_LT(s.comandos.indexOf("STARTTLS"), s.comandos.indexOf("AUTH"));
        }
        EXPECT_EQ(s.usuario, "ea4xyz@example.com");
        EXPECT_EQ(s.password, "secreto");
        EXPECT_EQ(s.remitente, "ea4xyz@example.com");
        EXPECT_EQ(s.destinatarios, QStringList{QStringLiteral("dx%1@example.com").arg(fila)});
        EXPECT_TRUE(s.datos.contains("Content-Type: multipart/related; type=\"text/html\""));
        EXPECT_TRUE(s.datos.contains("Content-ID: <Qsl>"));
        EXPECT_TRUE(s.datos.contains("Content-Disposition: inline; filename=\"qsl.jpg\""));
        EXPECT_EQ(Asunto(s.datos), QStringLiteral("Confirmación de QSO con EA1AA%1").arg(fila));
        EXPECT_EQ(ImagenAdjunta(s.datos).size(), QSize(1654, 1063));

        EXPECT_TRUE(Marcada(fila));
        // The host is shared by the three sends and its counters are not reset, so they must read
        // 1, 2 and 3 in turn.
        EXPECT_EQ(host.guardados, fila) << "one background save per send";
        EXPECT_EQ(host.marcasEditor, fila);
        EXPECT_EQ(rec.texts().last(), QStringLiteral("Correo enviado correctamente a EA1AA%1...").arg(fila));
        ++fila;
    }
    // LlenarLog was asked for three contacts, so row 4 is the one after them.
    EXPECT_EQ(log.Cells(kColQslEnv, 4), "") << "the entry row is untouched";
}

TEST_F(CorreoTest, ABlindCopyGoesOnlyIntoTheEnvelopeAndOnlyToAValidOwnAddress)
{
    Ajuste("RecibirCopiaSMTP", "1");
    FakeSmtp servidor(FakeSmtp::Modo::StartTls, qsltest::Datos("servidor.pem"),
                      qsltest::Datos("servidor.key"));
    ASSERT_TRUE(Enviar(&servidor).ok);
    ASSERT_EQ(servidor.sesiones.size(), 1u);
    // The copy is a second envelope recipient after the contact, and the next check makes sure the
    // address is nowhere in the message the contact receives.
    EXPECT_EQ(servidor.sesiones[0].destinatarios, (QStringList{"dx1@example.com", "yo@example.com"}));
    EXPECT_FALSE(servidor.sesiones[0].datos.contains("yo@example.com"));

    // This address has no dot after the @, so the copy is dropped. The confirmation itself must
    // still go out to the contact.
    Ajuste("Email", "yo@ejemplo");
    FakeSmtp otro(FakeSmtp::Modo::StartTls, qsltest::Datos("servidor.pem"), qsltest::Datos("servidor.key"));
    ASSERT_TRUE(Enviar(&otro).ok);
    EXPECT_EQ(otro.sesiones[0].destinatarios, QStringList{"dx1@example.com"});
}

// The password never travels in the clear and never to an unchecked peer.
TEST_F(CorreoTest, AnUntrustedCertificateOrAMissingStartTlsStopsTheSendBeforeTheLogin)
{
    // With implicit TLS the certificate is judged during the handshake, before any SMTP command,
    // so a refusal there keeps the login from being sent.
    FakeSmtp ajeno(FakeSmtp::Modo::Implicito, qsltest::Datos("ajeno.pem"), qsltest::Datos("ajeno.key"));
    Ajuste("PuertoSMTP", "465");
    Resultado r = Enviar(&ajeno);
    ASSERT_TRUE(r.terminado);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.mensaje.startsWith("Error enviando correo: ")) << r.mensaje.toStdString();
    // libcurl's English words reach the operator in Spanish.
    EXPECT_FALSE(r.mensaje.contains("SSL certificate problem")) << r.mensaje.toStdString();
    EXPECT_EQ(rec.texts().last(), r.mensaje);
    // The handshake may fail before the server records a session, so an empty list is accepted. If
    // there is a session, it must hold no password.
    EXPECT_TRUE(ajeno.sesiones.empty() || ajeno.sesiones[0].password.isEmpty());
    EXPECT_FALSE(Marcada(1));
    EXPECT_EQ(host.guardados, 0);

    // The two ports reach the same refusal by different rules: 587 requires STARTTLS in any case,
    // 2525 because a password is set.
    for (const char *puerto : {"587", "2525"}) {
        FakeSmtp sinTls(FakeSmtp::Modo::StartTls, qsltest::Datos("servidor.pem"),
                        qsltest::Datos("servidor.key"));
        // The server still talks plain SMTP but does not announce STARTTLS, so the client has to
        // give up by itself.
        sinTls.ofrecerStartTls = false;
        Ajuste("PuertoSMTP", puerto);
        r = Enviar(&sinTls);
        EXPECT_FALSE(r.ok) << puerto;
        // In Spanish; the library's own words go to the log.
        EXPECT_EQ(r.mensaje,
                  QStringLiteral("Error enviando correo: el servidor no admite conexión segura (STARTTLS)"))
            << puerto;
        // One session shows that the client did connect, so the missing AUTH comes from stopping
        // in time and not from never reaching the server.
        ASSERT_EQ(sinTls.sesiones.size(), 1u);
        EXPECT_FALSE(sinTls.sesiones[0].comandos.contains("AUTH")) << puerto;
        EXPECT_TRUE(sinTls.sesiones[0].password.isEmpty());
        EXPECT_FALSE(Marcada(1));
    }
    // The window shows the Spanish text only, so the log is where the technical cause can be
    // found.
    EXPECT_TRUE(orvtest::ReadAll(home.file(QStringLiteral("Orv_error.log"))).contains("SMTP: STARTTLS"));
}

// A server nobody listens on is told in Spanish too.
TEST_F(CorreoTest, AClosedPortIsToldInSpanish)
{
    const Resultado r = Enviar(nullptr);
    ASSERT_TRUE(r.terminado);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.mensaje, QStringLiteral("Error enviando correo: conexión rechazada"));
    EXPECT_FALSE(Marcada(1));
    EXPECT_TRUE(orvtest::ReadAll(home.file(QStringLiteral("Orv_error.log"))).contains("SMTP: "));
}

TEST_F(CorreoTest, BadInputIsRefusedInSpanishAndNothingIsSentOrMarked)
{
    const struct {
        const char *caso;
        // The fixture is passed in because these lambdas capture nothing. Each one spoils a single
        // setting or cell of row 1, so the message can be traced to that one cause.
        std::function<void(CorreoTest &)> preparar;
        const char *mensaje;
    } casos[] = {
        {"no password", [](CorreoTest &) { orv::GrabaSecreto("PasswordSMTP", QString()); },
         "La configuración SMTP está incompleta..."},
        {"blank server", [](CorreoTest &) { Ajuste("SMTP", "  "); },
         "La configuración SMTP está incompleta..."},
        {"operator of 2", [](CorreoTest &t) { t.log.SetCell(kColOperador, 1, "EA"); },
         "No existe el campo Operador o no es correcto para este QSO..."},
        {"two addresses", [](CorreoTest &t) { t.log.SetCell(kColEmail, 1, "a@b.com,c@d.com"); },
         "No existe ninguna dirección de correo donde enviar la confirmación..."},
        {"no address", [](CorreoTest &t) { t.log.SetCell(kColEmail, 1, ""); },
         "No existe ninguna dirección de correo donde enviar la confirmación..."},
        {"CR LF in the call", [](CorreoTest &t) { t.log.SetCell(kColDistintivo, 1, "EA1AA\r\nBcc: x@y.zz"); },
         "El campo \"Distintivo\" de este QSO contiene saltos de línea u otros caracteres de control; no se "
         "ha "
         "enviado nada."},
        {"LF in the operator", [](CorreoTest &t) { t.log.SetCell(kColOperador, 1, "EA4\nX"); },
         "El campo \"Operador\" de este QSO contiene saltos de línea u otros caracteres de control; no se ha "
         "enviado nada."},
        {"CR in the address", [](CorreoTest &t) { t.log.SetCell(kColEmail, 1, "dx@example.com\rRCPT"); },
         "El campo \"Email\" de este QSO contiene saltos de línea u otros caracteres de control; no se ha "
         "enviado nada."},
        {"port not a number", [](CorreoTest &) { Ajuste("PuertoSMTP", "58x"); },
         "El puerto SMTP \"58x\" no es válido; corríjalo en la configuración del correo."},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        // The grid is emptied by assignment and stays the same object, so the address held by the
        // host remains valid.
        log = TStringGrid();
        qsltest::LlenarLog(log, 3);
        // Run again by hand to put back the settings and the password that the previous case
        // changed. Without it the removed password would make the later cases stop at the
        // incomplete configuration.
        SetUp();
        modales.clear();
        // Earlier messages are dropped because the texts are compared as a whole list: exactly one
        // message per refused send.
        rec.requests.clear();
        c.preparar(*this);
        FakeSmtp servidor(FakeSmtp::Modo::StartTls, qsltest::Datos("servidor.pem"),
                          qsltest::Datos("servidor.key"));
        const Resultado r = Enviar(&servidor);
        EXPECT_TRUE(r.terminado);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(rec.texts(), QStringList{QString::fromUtf8(c.mensaje)});
        // Connections are counted, not just sessions, so the refusal must happen before the
        // network is touched.
        EXPECT_EQ(servidor.conexiones, 0);
        EXPECT_FALSE(Marcada(1));
        // Only an incomplete configuration opens the settings window. A bad port also concerns the
        // settings, but its message starts differently and no window is expected.
        const bool ajustes = QString::fromUtf8(c.mensaje).startsWith("La configuración SMTP");
        EXPECT_EQ(modales, ajustes ? QStringList{"TForm55"} : QStringList());
    }
    // Three characters are enough for the operator.
    Ajuste("PuertoSMTP", "587");
    // The counterpart of the case with "EA": two characters are refused and three accepted. The
    // preparation is called directly, since its error text is enough and nothing has to be sent.
    log.SetCell(kColOperador, 1, "EA4");
    EXPECT_TRUE(PrepararConfirmacion(&log, 1, LeerAjustesCorreo()).error.isEmpty());
}

TEST_F(CorreoTest, ThePictureIsMadeForTheContactMailedAndTheMarksFollowItsRow)
{
    TDisenoTarjeta diseno;
    diseno.Para = {20, 20, true};
    vista.UsarDiseno(&diseno);
    log.SetRow(1);
    // Makes the picture for contact 1, so that a stale one exists when contact 2 is mailed.
    vista.PasarDiseno(false);
    ASSERT_EQ(vista.Vista().elementos[ePara].texto, "EA1AA1");

    // Only the row changes here and the picture is not refreshed, so the send has to make it again
    // for EA1AA2.
    log.SetRow(2);
    FakeSmtp servidor(FakeSmtp::Modo::StartTls, qsltest::Datos("servidor.pem"),
                      qsltest::Datos("servidor.key"));
    // The log is sorted while the mail is on its way: contact 2 moves up.
    const Resultado r = Enviar(&servidor, [this] { log.SwapRows(1, 2); });
    ASSERT_TRUE(r.ok) << r.mensaje.toStdString();
    EXPECT_EQ(vista.Vista().elementos[ePara].texto, "EA1AA2");
    EXPECT_EQ(Asunto(servidor.sesiones[0].datos), "Confirmación de QSO con EA1AA2");
    EXPECT_EQ(log.Cells(kColDistintivo, 1), "EA1AA2");
    EXPECT_TRUE(Marcada(1));
    EXPECT_FALSE(Marcada(2));
    // The design is a local of this test and vista outlives it, so the pointer is taken back
    // before the design goes out of scope.
    vista.UsarDiseno(nullptr);
}

// config.ini is Windows-1252: a server or address it cannot hold is
// refused with the field and the characters named, and nothing is written.
TEST_F(CorreoTest, TheSettingsWindowRefusesWhatConfigCannotHold)
{
    Ajuste("SMTP", "smtp.example.com");
    Ajuste("CorreoSMTP", "yo@example.com");
    TForm55 ajustes;
    ajustes.FormShow();
    // The messages list only what Windows-1252 lacks, each character once: "ó" and "ü" are
    // accepted, and the second "р" of "пример" is not repeated.
    const struct {
        QLineEdit *caja;
        const char *texto, *mensaje;
    } casos[] = {
        {ajustes.Edit1, "smtp.łódź.example",
         "El campo Servidor SMTP tiene caracteres que la configuración no puede guardar: ł ź"},
        {ajustes.Edit3, "jürgen@пример.example",
         "El campo Dirección de Correo tiene caracteres que la configuración no puede guardar: п р и м е"},
    };
    for (const auto &c : casos) {
        // Loads the stored settings again, so the text refused in the first case is not still in
        // its box when the second field is tested.
        ajustes.FormShow();
        c.caja->setText(QString::fromUtf8(c.texto));
        // The whole file is compared byte by byte, so a partial save of the valid fields would be
        // noticed too.
        const QByteArray antes = orvtest::ReadAll(RutaConfig());
        // This recorder hides the fixture's one inside the loop, so its list holds only the
        // message of this click.
        orv::DialogRecorder rec;
        ajustes.SpeedButton1Click();
        EXPECT_EQ(rec.texts(), QStringList{QString::fromUtf8(c.mensaje) +
                                           ". Cámbialos y vuelve a guardar; no se ha guardado."});
        EXPECT_TRUE(c.caja->styleSheet().contains("red")) << c.texto;
        EXPECT_NE(ajustes.result(), QDialog::Accepted);
        EXPECT_EQ(orvtest::ReadAll(RutaConfig()), antes) << c.texto;
    }
}

TEST_F(CorreoTest, TheSettingsWindowKeepsThePasswordInTheCredentialStore)
{
    // SetUp has already put "secreto" in the store. The clear value in the configuration is
    // expected to win over it, to be moved to the store and to be emptied in the file.
    Ajuste("PasswordSMTP", "viejo");
    TForm55 ajustes;
    ajustes.FormShow();
    EXPECT_EQ(ajustes.Edit4->text(), "viejo") << "an old clear password moves into the store";
    EXPECT_EQ(leekey(RutaConfig(), "PasswordSMTP"), "");
    EXPECT_EQ(orv::LeeSecreto("PasswordSMTP"), "viejo");
    EXPECT_EQ(ajustes.Edit4->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(ajustes.CheckBox1->isChecked());

    ajustes.Edit1->setText("smtp.example.com");
    ajustes.Edit2->setText("465");
    ajustes.Edit3->setText("yo@example.com");
    ajustes.Edit4->setText("nuevo");
    ajustes.CheckBox1->setChecked(true);
    ajustes.SpeedButton1Click();
    EXPECT_EQ(leekey(RutaConfig(), "SMTP"), "smtp.example.com");
    EXPECT_EQ(leekey(RutaConfig(), "PuertoSMTP"), "465");
    EXPECT_EQ(leekey(RutaConfig(), "CorreoSMTP"), "yo@example.com");
    EXPECT_EQ(leekey(RutaConfig(), "RecibirCopiaSMTP"), "1");
    EXPECT_EQ(orv::LeeSecreto("PasswordSMTP"), "nuevo");
    // Searches the raw file and not just the password key, so the new password may not turn up
    // under another key either.
    EXPECT_FALSE(orvtest::ReadAll(RutaConfig()).contains("nuevo"));

    // An edit left unsaved: after closing, the configuration must still hold the server saved
    // above.
    ajustes.Edit1->setText("otro");
    ajustes.SpeedButton2Click();
    EXPECT_EQ(leekey(RutaConfig(), "SMTP"), "smtp.example.com") << "Cerrar writes nothing";
}
