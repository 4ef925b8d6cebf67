/*
 * Logs the operator in to the QRZ and HamQTH callbooks and keeps each service's lookup switch in
 * step with the result. The entry panel's switches go through Switch, which logs in with the
 * stored credentials; the two credential windows save what was typed and log in with that text.
 * All of them end in Poner, which updates the host window and config.ini together. They share the
 * session texts kept behind SetClaveQRZ and SetClaveHamQTH, and the host from AnfitrionCallbook,
 * which can be null. Logins block the calling thread, so a host pointer fetched before one must be
 * fetched again after it.
 */
#include "services/callbook/callbook_windows.h"

#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "platform/storable_text.h"
#include "services/callbook/callbook_api.h"
#include "services/callbook/callbook_fill.h"
#include "services/callbook/callbook_host.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Null until a window is created. TFormServicios creates FormHamQTH when there is none and sets
// the pointer back to null when that window is destroyed, so test it before use.
TForm20 *Form20 = nullptr;
TFormHamQTH *FormHamQTH = nullptr;
TForm43 *Form43 = nullptr;

namespace
{

void Verde(QLabel *l)
{
    l->setStyleSheet(QStringLiteral("color: green;"));
}

// The hourglass over the whole program while a login blocks it.
struct CursorEspera {
    // Initialised before the constructor body runs. With a plain QCoreApplication, or no
    // application at all, the cast gives null and both ends leave the cursor alone.
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    CursorEspera()
    {
        if (gui)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Qt stacks override cursors, so the one pushed by the constructor must be popped exactly
    // once. Doing it in the destructor covers early returns and a login that throws.
    ~CursorEspera()
    {
        if (gui)
            QApplication::restoreOverrideCursor();
    }
};

// One service switched on or off, in the window, the status bar and
// config.ini.
void Poner(bool qrz, bool encendido)
{
    // Without a host the check mark and the status bar are skipped, but the setting is still
    // written below.
    if (CallbookHost *h = AnfitrionCallbook()) {
        if (qrz)
            h->SetCasillaQRZ(encendido);
        else
            h->SetCasillaHamQTH(encendido);
        // QRZ has status panel 2 and HamQTH panel 1. Poner(true, false), for example, puts "QRZ:
        // OFF" in panel 2.
        h->EstadoPanel(qrz ? 2 : 1, (qrz ? QStringLiteral("QRZ: ") : QStringLiteral("HamQTH: ")) +
                                        (encendido ? QStringLiteral("ON") : QStringLiteral("OFF")));
    }
    // The key names do not show the service: VerQRZ2 belongs to QRZ and VerQRZ to HamQTH. Swapping
    // them would store each switch under the other service.
    grabakey(RutaConfig(), qrz ? QStringLiteral("VerQRZ2") : QStringLiteral("VerQRZ"),
             encendido ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

// The argument picks the service, not the state: Apagar(false) turns HamQTH off, and
// Encender(false) turns HamQTH on.
void Apagar(bool qrz)
{
    Poner(qrz, false);
}

void Encender(bool qrz)
{
    Poner(qrz, true);
}

// Acts on the check mark as the menu item has already left it. Turning on needs stored credentials
// and a login that yields a session; if either is missing, Apagar takes the mark off again and the
// operator is told why.
void Switch(bool qrz)
{
    CallbookHost *h = AnfitrionCallbook();
    if (!h)
        return;
    const bool marcada = qrz ? h->CasillaQRZ() : h->CasillaHamQTH();
    const QString web = qrz ? QRZWebName() : QStringLiteral("HamQTH");
    // Turning off leaves the stored session untouched, so only the mark, the panel and the setting
    // change.
    if (!marcada) {
        Apagar(qrz);
        if (!qrz)
            QCoreApplication::processEvents();
        h->CerrarEspera();
        return;
    }
    // Checked before the wait box appears, so this exit has nothing to close.
    if (!(qrz ? HasQRZCredentials() : HasHamQTHCredentials())) {
        Apagar(qrz);
        orv::ShowMessage(MensajeSinCredenciales(web), h->Ventana());
        return;
    }
    h->MostrarEspera();
    // Lets pending paint events through before the HamQTH login blocks this thread.
    if (!qrz)
        QCoreApplication::processEvents();
    const QString sesion =
        qrz ? QRZLogin(GetQRZUser(), GetQRZPass()) : HamQTHLogin(GetHamQTHUser(), GetHamQTHPass());
    // Stored before it is judged, so a failed login also replaces the earlier session with
    // whatever text came back.
    if (qrz)
        SetClaveQRZ(sesion);
    else
        SetClaveHamQTH(sesion);
    // Only the length goes to the log, never the session itself.
    TrazaError((qrz ? QStringLiteral("QRZ manual: keylen=") : QStringLiteral("HamQTH manual: idlen=")) +
               QString::number(sesion.size()));
    // The host may have gone while the login blocked.
    h = AnfitrionCallbook();
    // With no host left, the session just stored remains, but the switch and its setting keep
    // their previous state.
    if (!h)
        return;
    // The wait box is still open while this message shows; CerrarEspera below closes it on both
    // outcomes.
    if (!EsSesion(sesion)) {
        Apagar(qrz);
        orv::ShowMessage(MensajeSinConexionCallbook(web), h->Ventana());
    } else {
        Encender(qrz);
    }
    h->CerrarEspera();
}

} // namespace

void DatosdeQRZcom2Click()
{
    Switch(true);
}

void DatosdeQRZcom1Click()
{
    Switch(false);
}

// ---- TForm20 -------------------------------------------------------------------

TForm20::TForm20(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form20"));
    setWindowTitle(QRZWebName());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(220, 140);

    Label1 = new QLabel(QStringLiteral("Usuario de ") + QRZWebName(), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 6);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 22, 204, 22);
    Label2 = new QLabel(QStringLiteral("Contraseña de ") + QRZWebName(), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(8, 48);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(8, 64, 204, 22);
    Edit2->setEchoMode(QLineEdit::Password);
    SpeedButton1 = new QPushButton(QStringLiteral("Loguearse en ") + QRZWebName(), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(8, 92, 204, 26);
    Label6 = new QLabel(QStringLiteral("Ya estás conectado..."), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->move(8, 120);
    Verde(Label6);
    Label6->hide();

    // A mouse press in a line edit is handled by the edit and raises no signal, so the dialog
    // watches both boxes through eventFilter.
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm20::SpeedButton1Click);
    // Must come last: FormCreate writes into the edits created above.
    FormCreate();
}

// Loads the stored credentials. FConectado starts false even when a session from an earlier login
// exists, because it records only logins made from this window.
void TForm20::FormCreate()
{
    Edit1->setText(GetQRZUser());
    Edit2->setText(GetQRZPass());
    FConectado = false;
}

void TForm20::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Notices a click in either box without consuming it: the base class result is returned, so the
// edit still gets focus and places its cursor.
bool TForm20::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == Edit1)
            Edit1Click();
        else if (watched == Edit2)
            Edit2Click();
    }
    return QDialog::eventFilter(watched, event);
}

// After a successful login the button stays disabled and the green label visible each time the
// window is shown again, until a click in a box enables the button.
void TForm20::FormShow()
{
    Label6->setVisible(FConectado);
    SpeedButton1->setEnabled(!FConectado);
}

void TForm20::Edit1Click()
{
    SpeedButton1->setEnabled(true);
}

void TForm20::Edit2Click()
{
    SpeedButton1->setEnabled(true);
}

// Saves the typed credentials, logs in with them and sets the switch by the outcome. The boxes are
// the source throughout, not the stored copy.
void TForm20::SpeedButton1Click()
{
    // A blank user or password means forgetting the account: stored credentials, session and
    // switch are all cleared. Text of spaces counts as blank, because it is trimmed for this test.
    if (Edit1->text().trimmed().isEmpty() || Edit2->text().trimmed().isEmpty()) {
        GrabaCredencialesQRZ(QString(), QString());
        SetClaveQRZ(QString());
        Apagar(true);
        FConectado = false;
        Label6->hide();
        orv::ShowMessage(QStringLiteral("Introduce el usuario y la contraseña de ") + QRZWebName() +
                             QStringLiteral(" en Servicios externos."),
                         this);
        return;
    }
    if (!orv::CamposGuardablesEnConfig({{Label1->text(), Edit1->text(), Edit1}}, this))
        return;
    // A failed save only warns. The login still goes ahead, since it uses the text in the boxes.
    if (!GrabaCredencialesQRZ(Edit1->text(), Edit2->text()))
        orv::ShowWarning(QStringLiteral("No se pudieron guardar las credenciales de ") + QRZWebName() +
                             QStringLiteral("."),
                         this);
    // Disabled for the length of the login, then set again below from FConectado.
    SpeedButton1->setEnabled(false);
    try {
        // Lives only inside the try block, so the normal cursor is back before the failure message
        // opens.
        CursorEspera espera;
        const QString sesion = QRZLogin(Edit1->text(), Edit2->text());
        // A session has at least 6 characters. The failure text "error" has 5, so it gives false.
        FConectado = sesion.size() > 5;
        Label6->setVisible(FConectado);
        if (FConectado) {
            SetClaveQRZ(sesion);
            Encender(true);
        } else {
            SetClaveQRZ(QString());
            Apagar(true);
        }
    } catch (...) {
    }
    SpeedButton1->setEnabled(!FConectado);
    if (!FConectado)
        orv::ShowMessage(QStringLiteral("No se pudo conectar a ") + QRZWebName() +
                             QStringLiteral(". Comprueba usuario y contraseña."),
                         this);
}

// ---- TFormHamQTH -----------------------------------------------------------------

TFormHamQTH::TFormHamQTH(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormHamQTH"));
    setWindowTitle(QStringLiteral("HamQTH"));
    setFixedSize(220, 150);

    Label1 = new QLabel(QStringLiteral("Usuario de HamQTH"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 6);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 22, 204, 22);
    Label2 = new QLabel(QStringLiteral("Contraseña de HamQTH"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(8, 48);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(8, 64, 204, 22);
    Edit2->setEchoMode(QLineEdit::Password);
    SpeedButtonGuardar = new QPushButton(QStringLiteral("&Guardar"), this);
    SpeedButtonGuardar->setObjectName(QStringLiteral("SpeedButtonGuardar"));
    SpeedButtonGuardar->setGeometry(8, 92, 98, 26);
    SpeedButtonConectar = new QPushButton(QStringLiteral("&Conectar"), this);
    SpeedButtonConectar->setObjectName(QStringLiteral("SpeedButtonConectar"));
    SpeedButtonConectar->setGeometry(114, 92, 98, 26);
    LabelEstado = new QLabel(this);
    LabelEstado->setObjectName(QStringLiteral("LabelEstado"));
    LabelEstado->setGeometry(8, 124, 204, 18);
    Verde(LabelEstado);

    // Guardar stores without contacting the server; Conectar stores and then logs in.
    connect(SpeedButtonGuardar, &QPushButton::clicked, this, &TFormHamQTH::SpeedButtonGuardarClick);
    connect(SpeedButtonConectar, &QPushButton::clicked, this, &TFormHamQTH::SpeedButtonConectarClick);
    FormCreate();
}

void TFormHamQTH::FormCreate()
{
    Edit1->setText(GetHamQTHUser());
    Edit2->setText(GetHamQTHPass());
    LabelEstado->clear();
}

// Saves first and sets the switch from what was saved. No login is made, so with both boxes filled
// HamQTH is switched on and the stored session stays as it was.
void TFormHamQTH::SpeedButtonGuardarClick()
{
    if (!orv::CamposGuardablesEnConfig({{Label1->text(), Edit1->text(), Edit1}}, this))
        return;
    // On a failed save the method stops here, leaving the switch and the session unchanged.
    if (!GrabaCredencialesHamQTH(Edit1->text(), Edit2->text())) {
        // Never "guardadas" for what is not on disk.
        LabelEstado->setText(QStringLiteral("Credenciales no guardadas"));
        orv::ShowWarning(
            QStringLiteral("No se pudieron guardar las credenciales de HamQTH; inténtalo de nuevo."), this);
        return;
    }
    if (!Edit1->text().trimmed().isEmpty() && !Edit2->text().trimmed().isEmpty()) {
        Encender(false);
        LabelEstado->setText(QStringLiteral("Credenciales guardadas"));
    } else {
        // Blank credentials have by now been written to disk, so the session obtained with the old
        // ones is dropped as well.
        SetClaveHamQTH(QString());
        Apagar(false);
        LabelEstado->setText(QStringLiteral("Sin credenciales: HamQTH desactivado"));
    }
}

// Logs in with the text in the boxes. Every path past the storability check ends with the session,
// the switch and LabelEstado agreeing.
void TFormHamQTH::SpeedButtonConectarClick()
{
    // Unlike Guardar, this exit comes before anything is written, so the credentials on disk
    // survive a blank box; the session and the switch do not.
    if (Edit1->text().trimmed().isEmpty() || Edit2->text().trimmed().isEmpty()) {
        SetClaveHamQTH(QString());
        Apagar(false);
        LabelEstado->setText(QStringLiteral("Introduce usuario y contraseña"));
        return;
    }
    if (!orv::CamposGuardablesEnConfig({{Label1->text(), Edit1->text(), Edit1}}, this))
        return;
    // A failed save does not stop the connection, which needs only the typed text.
    if (!GrabaCredencialesHamQTH(Edit1->text(), Edit2->text()))
        orv::ShowWarning(QStringLiteral("No se pudieron guardar las credenciales de HamQTH."), this);
    QString sesion;
    {
        // The inner block ends the hourglass as soon as the login returns, before the result is
        // shown.
        CursorEspera espera;
        sesion = HamQTHLogin(Edit1->text(), Edit2->text());
    }
    if (!EsSesion(sesion)) {
        SetClaveHamQTH(QString());
        Apagar(false);
        LabelEstado->setText(QStringLiteral("No se pudo conectar a HamQTH"));
        return;
    }
    // The session is stored before the switch goes on, so the service is never enabled here
    // without one.
    SetClaveHamQTH(sesion);
    Encender(false);
    LabelEstado->setText(QStringLiteral("Conectado a HamQTH"));
}

// ---- TForm43 -------------------------------------------------------------------------

TForm43::TForm43(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form43"));
    setWindowTitle(QStringLiteral("Conectando con servidores..."));
    // Frameless, so there is no title bar and no close button; the operator cannot dismiss the box
    // with the mouse.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(271, 60);
    setCursor(Qt::WaitCursor);
    // The grey set in the palette below is the Window role, which this fill paints.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xE3, 0xE3, 0xE3));
    setPalette(p);
    auto *v = new QVBoxLayout(this);
    auto *titulo = new QLabel(QStringLiteral("Conectando con servidores..."), this);
    titulo->setObjectName(QStringLiteral("Label1"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    titulo->setFont(f);
    auto *nota = new QLabel(QStringLiteral("Esto puede durar unos minutos"), this);
    nota->setObjectName(QStringLiteral("Label2"));
    nota->setAlignment(Qt::AlignCenter);
    // Takes the text colour from the palette's Highlight role, so the note follows the system
    // selection colour.
    nota->setForegroundRole(QPalette::Highlight);
    v->addWidget(titulo);
    v->addWidget(nota);
}
