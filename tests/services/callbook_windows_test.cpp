// The callbook windows and switches, the external-services dialog and the
// credentials holder, offscreen with the dialogs answered by the test.
#include "callbook_test_support.h"

#include "platform/credentials.h"
#include "platform/dialogs.h"
#include "platform/write_lock.h"
#include "services/callbook/callbook_windows.h"
#include "services/callbook/services_dialog.h"
#include "services/club/club_login_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using callbooktest::FakeCallbookHost;

namespace
{

// Drives the callbook windows, their two switches, the services dialog and the credentials holder
// by calling their click handlers directly against a local TLS server. A test registers replies
// with fake().Ruta, acts on a window, then compares the fake host, the saved configuration, the
// session texts and the recorded dialogs. The code under test reaches the host through a global
// pointer, which SetUp installs after the base fixture has built its environment and TearDown
// withdraws while the host still exists.
class Ventanas : public callbooktest::ConServidorCallbook
{
  protected:
    void SetUp() override
    {
        ConServidorCallbook::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function alone, so the skip has to be
        // asked for again here. Without this check the host would be installed for a test that has
        // no environment.
        if (IsSkipped())
            return;
        instalado_ = std::make_unique<callbooktest::HostInstalado>(host);
        // The fake host starts with both boxes ticked. Clearing them lets a later EXPECT_TRUE
        // prove that the window ticked the box.
        host.casillaQRZ = host.casillaHam = false;
    }
    // Destroying HostInstalado first waits for the callbook threads, then clears the global host,
    // all before host and the environment go. After a skip the pointer is null and reset() does
    // nothing.
    void TearDown() override { instalado_.reset(); }
    QString Config(const char *clave) const { return leekey(RutaConfig(), QLatin1String(clave)); }

    FakeCallbookHost host;
    std::unique_ptr<callbooktest::HostInstalado> instalado_;
};

// Installs a window in its global for the test's lifetime.
template <class T> struct Global {
    // A reference to the global pointer itself, so the destructor deletes whatever the global
    // holds at that moment. The constructor overwrites the former value without deleting it, so
    // the global must be null on entry.
    T *&ref;
    explicit Global(T *&r, T *w) : ref(r) { ref = w; }
    ~Global()
    {
        delete ref;
        ref = nullptr;
    }
};

} // namespace

TEST_F(Ventanas, QrzWindowBlankFieldsForgetTheCredentials)
{
    orv::DialogRecorder rec;
    Global<TForm20> f(Form20, new TForm20);
    EXPECT_EQ(Form20->Edit1->text(), QStringLiteral("ea1qrz")); // read back at creation
    // A session key and a ticked box are planted first, so that finding them empty and off
    // afterwards shows the click cleared them.
    SetClaveQRZ(QStringLiteral("QRZ-VIEJA-01"));
    host.casillaQRZ = true;
    // Spaces count as blank, and one blank field is enough: Edit1 still holds ea1qrz, yet user and
    // password are both forgotten.
    Form20->Edit2->setText(QStringLiteral("  "));
    Form20->SpeedButton1Click();
    EXPECT_FALSE(HasQRZCredentials());
    EXPECT_TRUE(GetQRZUser().isEmpty());
    EXPECT_TRUE(ClaveQRZ().isEmpty());
    EXPECT_FALSE(host.casillaQRZ);
    EXPECT_EQ(host.paneles[2], "QRZ: OFF");
    EXPECT_EQ(Config("VerQRZ2"), "FALSE");
    EXPECT_EQ(rec.texts(),
              QStringList{"Introduce el usuario y la contraseña de QRZ.com en Servicios externos."});
    EXPECT_TRUE(fake().Peticiones().isEmpty());
}

TEST_F(Ventanas, QrzWindowLogsIn)
{
    orv::DialogRecorder rec;
    Global<TForm20> f(Form20, new TForm20);
    // The reply is tied to the newly typed user and password, so a login sent with the stored
    // ea1qrz and pq would not fetch this key.
    fake().Ruta(callbooktest::RutaQRZLogin(QStringLiteral("EA1NEW"), QStringLiteral("nueva")), 200,
                callbooktest::QRZSesion(QStringLiteral("QRZ-NUEVA-01")));
    Form20->Edit1->setText(QStringLiteral("EA1NEW"));
    Form20->Edit2->setText(QStringLiteral("nueva"));
    Form20->SpeedButton1Click();
    EXPECT_TRUE(rec.texts().isEmpty());
    EXPECT_TRUE(Form20->FConectado);
    EXPECT_FALSE(Form20->SpeedButton1->isEnabled());
    EXPECT_EQ(ClaveQRZ(), QStringLiteral("QRZ-NUEVA-01"));
    EXPECT_TRUE(host.casillaQRZ);
    EXPECT_EQ(host.paneles[2], "QRZ: ON");
    EXPECT_EQ(Config("VerQRZ2"), "TRUE");
    EXPECT_EQ(GetQRZUser(), QStringLiteral("EA1NEW"));
    EXPECT_EQ(GetQRZPass(), QStringLiteral("nueva"));
    // A click into a field lets the operator log in anew.
    Form20->Edit1Click();
    EXPECT_TRUE(Form20->SpeedButton1->isEnabled());
}

TEST_F(Ventanas, HamQthWindowSavesWithoutLoginAndKeepsCredentialsOnBlankConnect)
{
    TFormHamQTH w;
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("ea1ham"));
    // Saving switches HamQTH on from the stored credentials alone; no request confirms them.
    w.SpeedButtonGuardarClick();
    EXPECT_TRUE(host.casillaHam);
    EXPECT_EQ(host.paneles[1], "HamQTH: ON");
    EXPECT_EQ(Config("VerQRZ"), "TRUE");
    EXPECT_EQ(w.LabelEstado->text(), QStringLiteral("Credenciales guardadas"));
    EXPECT_TRUE(fake().Peticiones().isEmpty());

    // Unlike the QRZ window, a blank field here switches the panel off but leaves the stored
    // credentials in place.
    w.Edit1->clear();
    w.SpeedButtonConectarClick();
    EXPECT_EQ(w.LabelEstado->text(), QStringLiteral("Introduce usuario y contraseña"));
    EXPECT_EQ(host.paneles[1], "HamQTH: OFF");
    EXPECT_EQ(GetHamQTHUser(), QStringLiteral("ea1ham")); // left alone

    w.Edit1->setText(QStringLiteral("ea1ham"));
    fake().Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
                callbooktest::HamSesion(QStringLiteral("HAM-SESION-01")));
    w.SpeedButtonConectarClick();
    EXPECT_EQ(w.LabelEstado->text(), QStringLiteral("Conectado a HamQTH"));
    EXPECT_EQ(ClaveHamQTH(), QStringLiteral("HAM-SESION-01"));
}

// Credentials another program keeps locked past the bound are not stored,
// and the window says so instead of "guardadas".
TEST_F(Ventanas, HamQthWindowNeverCallsSavedWhatWasNotStored)
{
    orv::DialogRecorder rec;
    TFormHamQTH w;
    // Read before the attempt, so the last check compares with what was really stored.
    const QString antes = GetHamQTHPass();
    w.Edit2->setText(QStringLiteral("otra-clave"));
    orv::SetEsperaCerrojoParaPruebas(100);
    {
        // flock locks belong to the open file description, so this second open of the lock file
        // conflicts with the program's own, within one process, as another program's would.
        // Closing it releases the lock.
        const int otro = ::open(QFile::encodeName(orv::RutaCandadoEscritura(orv::RutaSecretos())).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(otro, 0);
        ASSERT_EQ(::flock(otro, LOCK_EX | LOCK_NB), 0);
        w.SpeedButtonGuardarClick();
        ::close(otro);
    }
    orv::SetEsperaCerrojoParaPruebas(0);
    EXPECT_EQ(w.LabelEstado->text(), QStringLiteral("Credenciales no guardadas"));
    // value(0) gives an empty text when no dialog appeared, so the check fails instead of indexing
    // past the end.
    EXPECT_EQ(rec.texts().value(0),
              QStringLiteral("No se pudieron guardar las credenciales de HamQTH; inténtalo de nuevo."));
    EXPECT_EQ(GetHamQTHPass(), antes);
}

TEST_F(Ventanas, SwitchesLogInWhenTurnedOn)
{
    orv::DialogRecorder rec;
    // On without credentials.
    GrabaCredencialesQRZ(QString(), QString());
    // The handler takes the box's new state as its order, so the box is set before the call:
    // ticked means log in, unticked means switch off.
    host.casillaQRZ = true;
    DatosdeQRZcom2Click();
    EXPECT_FALSE(host.casillaQRZ);
    // The names cross over: QRZ uses DatosdeQRZcom2Click, VerQRZ2 and panel 2, while HamQTH uses
    // DatosdeQRZcom1Click, VerQRZ and panel 1.
    EXPECT_EQ(Config("VerQRZ2"), "FALSE");
    EXPECT_EQ(host.paneles[2], "QRZ: OFF");
    EXPECT_EQ(rec.texts().value(0), "Configura el usuario y la contraseña de QRZ.com en Servicios externos.");

    // On while offline: the login fails.
    SetInternetForzadoForTests(false);
    host.casillaHam = true;
    DatosdeQRZcom1Click();
    EXPECT_FALSE(host.casillaHam);
    EXPECT_EQ(Config("VerQRZ"), "FALSE");
    // A failed login leaves the text "error" as the session, so a session text that is not empty
    // is no proof of a login.
    EXPECT_EQ(ClaveHamQTH(), QStringLiteral("error"));
    EXPECT_EQ(rec.texts().value(1), "No ha sido posible conectarse a HamQTH, pruebe de nuevo más tarde...");
    // The wait notice is closed after a failure too. The count of one also shows that the QRZ
    // attempt without credentials opened none.
    EXPECT_EQ(host.esperas, 1);
    EXPECT_EQ(host.esperasCerradas, 1);

    // On with a session, then off: the session text stays.
    SetInternetForzadoForTests(true);
    fake().Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
                callbooktest::HamSesion(QStringLiteral("HAM-SESION-02")));
    host.casillaHam = true;
    DatosdeQRZcom1Click();
    EXPECT_TRUE(host.casillaHam);
    EXPECT_EQ(host.paneles[1], "HamQTH: ON");
    EXPECT_EQ(Config("VerQRZ"), "TRUE");
    host.casillaHam = false;
    DatosdeQRZcom1Click();
    EXPECT_EQ(host.paneles[1], "HamQTH: OFF");
    EXPECT_EQ(Config("VerQRZ"), "FALSE");
    EXPECT_EQ(ClaveHamQTH(), QStringLiteral("HAM-SESION-02"));
    // Still the two dialogs from the failures above: a successful login and a switch-off are
    // silent.
    EXPECT_EQ(rec.texts().size(), 2);
    // The trace carries the length of the session: HAM-SESION-02 has 13 characters.
    EXPECT_TRUE(env_->ErrorLog().contains("HamQTH manual: idlen=13"));
}

TEST_F(Ventanas, ServicesDialogKeepsEachWindowInItsTab)
{
    // Both windows are created outside the dialog's block because the dialog borrows them and they
    // must outlive it.
    Global<TForm21> club(Form21, new TForm21);
    Global<TForm20> qrz(Form20, new TForm20);
    // The eQSL window is a plain member of the host. A Qt parent deletes the children it still
    // has, so the dialog must hand this one back before it is destroyed.
    struct HostEqsl : FakeCallbookHost {
        QDialog ancha;
        QWidget *VentanaAccesoEQSL() override { return &ancha; }
    } h;
    h.ancha.setFixedSize(500, 100);
    SetCallbookHost(&h);
    {
        TFormServicios dialogo;
        ASSERT_NE(FormHamQTH, nullptr);
        dialogo.show();
        QStringList pestanas;
        for (int i = 0; i < dialogo.PageControl1->count(); ++i)
            pestanas << dialogo.PageControl1->widget(i)->objectName();
        EXPECT_EQ(pestanas, (QStringList{"TabOrv", "TabEQSL", "TabQRZ", "TabHamQTH"}));
        EXPECT_EQ(dialogo.PageControl1->currentIndex(), 0);
        EXPECT_EQ(Form21->parentWidget(), dialogo.TabOrv);
        EXPECT_EQ(Form20->parentWidget(), dialogo.TabQRZ);
        EXPECT_EQ(FormHamQTH->parentWidget(), dialogo.TabHamQTH);
        EXPECT_EQ(h.ancha.parentWidget(), dialogo.TabEQSL);
        // A window 500 wide starts at 8 and is not pushed to a negative x.
        EXPECT_EQ(h.ancha.x(), 8); // wider than its tab
        EXPECT_EQ(Form21->y(), 12);
        EXPECT_FALSE(Form21->SpeedButton2->isVisibleTo(Form21));
        EXPECT_TRUE(Form21->Label6->isVisibleTo(Form21));
        // QRect::bottom() is the last row inside the label, so in a window 200 high it may be 196
        // at most.
        EXPECT_LE(Form21->Label6->geometry().bottom(), Form21->height() - 4);

        // The club login closes itself after a login: it stays in its tab.
        Form21->close();
        EXPECT_TRUE(Form21->isVisibleTo(&dialogo));
        EXPECT_EQ(Form21->parentWidget(), dialogo.TabOrv);
        dialogo.ButtonCerrarClick();
        EXPECT_FALSE(dialogo.isVisible());
    }
    // The program's windows outlive the dialog; the HamQTH window was its own.
    EXPECT_EQ(Form21->parentWidget(), nullptr);
    EXPECT_EQ(FormHamQTH, nullptr);
    // The fixture's host goes back before h leaves scope; otherwise the global would point at a
    // destroyed object during TearDown's wait.
    SetCallbookHost(&host);
}

TEST_F(Ventanas, CredentialsHolderDecodesTheHamQthAnswer)
{
    TForm42 w;
    // Sevens are planted so that the zeros below must come from decoding the text.
    host.conexionQrz = host.conexionOrv = 7;
    // Setting the memo's text is what triggers the decoding; the holder then empties the memo
    // itself.
    w.Memo1->setPlainText(QStringLiteral("Imposible"));
    EXPECT_TRUE(w.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(host.conexionQrz, 0);
    EXPECT_EQ(host.conexionOrv, 0);

    w.Memo1->setPlainText(
        QStringLiteral("<HAMQTH><SESSION><ERROR>WRONG USER NAME OR PASSWORD</ERROR></SESSION>"));
    EXPECT_EQ(host.paneles[1], "BD: error");
    // Missing credentials are no success either.
    host.paneles[1].clear();
    GrabaCredencialesHamQTH(QString(), QString());
    w.conecta();
    EXPECT_EQ(host.paneles[1], "BD: error");
    EXPECT_EQ(host.conexionQrz, 0);

    fake().Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
                callbooktest::HamSesion(QStringLiteral("abc123def456")));
    GrabaCredencialesHamQTH(QStringLiteral("ea1ham"), QStringLiteral("ph"));
    // The call is shown in capitals, and the fake host adds " +4" when it is told the state is
    // connected.
    w.Edit1->setText(QStringLiteral("ea1orv"));
    w.conecta();
    EXPECT_EQ(host.paneles[1], "BD: ON");
    // The service sent abc123def456; the holder keeps the session in capitals.
    EXPECT_EQ(w.Sesion(), QStringLiteral("ABC123DEF456"));
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("CONECTADO"));
    EXPECT_EQ(host.editor.last(), QStringLiteral("QRZ: EA1ORV +4"));
}
