/*
 * Shows the club login window and carries one login from the button to its result. The constructor
 * builds and wires the widgets, then loads the stored user name and password; showing the window
 * loads them again. A click on connect stores both, logs in, and on success fills the shared club
 * session before it writes a result word into Memo1. That write queues `entrada`, which reads the
 * word in a later event-loop turn, reports to the club host and closes the window or leaves it
 * open for another try.
 */
#include "services/club/club_login_window.h"

#include "platform/dialogs.h"
#include "platform/storable_text.h"
#include "services/club/club_api.h"
#include "services/club/club_commands.h"
#include "services/club/club_host.h"
#include "services/club/club_session.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TForm21 *Form21 = nullptr;

namespace
{

void Color(QLabel *l, const char *color)
{
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
}

} // namespace

TForm21::TForm21(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form21"));
    setWindowTitle(QStringLiteral("Acceso Remoto Orv"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Widgets placed from x = 175 on lie past this 170-pixel width, so they stay out of sight even
    // when made visible, as FormShow does with Label6.
    setFixedSize(170, 112);

    Label1 = new QLabel(QStringLiteral("Nombre de Usuario"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(5, 5);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(5, 19, 161, 21);
    Label2 = new QLabel(QStringLiteral("Contraseña"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(5, 40);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(5, 56, 161, 21);
    Edit2->setEchoMode(QLineEdit::Password);
    SpeedButton2 = new QPushButton(QStringLiteral("&Cancelar"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setGeometry(5, 80, 73, 25);
    SpeedButton1 = new QPushButton(QStringLiteral("&Conectar"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(85, 80, 81, 25);
    SpeedButton1->setDefault(true);

    Label6 = new QLabel(QStringLiteral("Ya estás conectado..."), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->move(175, 5);
    Color(Label6, "green");
    Label6->hide();
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(175, 30, 100, 40);
    Memo1->hide();
    Label3 = new QLabel(QStringLiteral("Esta opción es para socios del Orv."), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->move(175, 75);
    Label3->hide();
    SpeedButton3 = new QPushButton(QStringLiteral(" &Más Orv"), this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setGeometry(175, 90, 81, 25);
    SpeedButton3->hide();

    // Typed user names are upper case.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QString mayus = t.toUpper();
        if (mayus == t)
            return;
        // setText moves the cursor to the end, so the position is saved and put back; otherwise
        // typing in the middle of a name would jump. setText does not emit textEdited, so this
        // handler does not call itself.
        const int pos = Edit1->cursorPosition();
        Edit1->setText(mayus);
        Edit1->setCursorPosition(pos);
    });
    Edit1->installEventFilter(this);
    connect(Edit2, &QLineEdit::textChanged, this, &TForm21::Edit2Change);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm21::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TForm21::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TForm21::SpeedButton3Click);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TForm21::Memo1Change);

    // Comes last because it fills widgets that must exist; filling Edit2 already reaches
    // Edit2Change, which touches SpeedButton1.
    FormCreate();
}

void TForm21::FormCreate()
{
    Edit2->setText(LeeClaveOrv());
    Edit1->setText(LeeUsuarioOrv());
}

void TForm21::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

bool TForm21::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::MouseButtonPress)
        Edit1Click();
    // The click is only observed: the base result is passed on, so Edit1 still handles the press
    // itself.
    return QDialog::eventFilter(watched, event);
}

void TForm21::FormShow()
{
    Label6->setText(QStringLiteral("Listo (WinHTTP)"));
    Color(Label6, "green");
    Label6->setVisible(true);
    SpeedButton1->setEnabled(true);
    Edit2->setText(LeeClaveOrv());
    Edit1->setText(LeeUsuarioOrv());
}

void TForm21::Edit1Click()
{
    SpeedButton1->setEnabled(true);
}

void TForm21::Edit2Change()
{
    SpeedButton1->setEnabled(true);
}

void TForm21::SpeedButton2Click()
{
    close();
}

void TForm21::SpeedButton3Click()
{
    ClubHost *host = AnfitrionClub();
    if (!ClubApiConfigurado()) {
        orv::ShowMessage(ClubMensajeNoConfigurado(), this);
        return;
    }
    if (host)
        host->AbrirEnSistema(ClubApiUrl() + QLatin1Char('/'));
}

void TForm21::SpeedButton1Click()
{
    if (!ClubApiConfigurado()) {
        orv::ShowWarning(ClubMensajeNoConfigurado(), this);
        return;
    }
    // Only the user name is checked, because it goes to the config file while the password goes to
    // the secret store. A refusal leaves before anything is stored.
    if (!orv::CamposGuardablesEnConfig({{Label1->text(), Edit1->text(), Edit1}}, this))
        return;
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    SpeedButton1->setEnabled(false);
    Label6->setText(QStringLiteral("Conectando..."));
    Color(Label6, "olive");

    // Stored before the attempt, so the values are there for the next show even when the login
    // fails.
    GrabaUsuarioOrv(Edit1->text());
    GrabaClaveOrv(Edit2->text());
    TOrvLoginInfo info;
    if (ClubApiLogin(Edit1->text(), Edit2->text(), QString(), info)) {
        // The session must hold the new token before `entrada` runs, since that method copies it
        // into orvkey.
        TomarSesionClub(info);
        SesionClub().ClubRetryMs = 60000;
        if (ClubHost *host = AnfitrionClub())
            host->SetConexionOrv(1);
        Memo1->setPlainText(QStringLiteral("OK"));
        Label6->setText(QStringLiteral("Conectado"));
        Color(Label6, "green");
    } else {
        Memo1->setPlainText(PalabraBuzonLogin(info.HttpCode));
        Label6->setText(QStringLiteral("Error de conexion"));
        Color(Label6, "red");
    }
    if (gui)
        QApplication::restoreOverrideCursor();
    SpeedButton1->setEnabled(true);
}

void TForm21::Memo1Change()
{
    // Acted on once the handler that wrote the word has returned.
    QMetaObject::invokeMethod(this, &TForm21::entrada, Qt::QueuedConnection);
}

void TForm21::entrada()
{
    ClubHost *host = AnfitrionClub();
    // Reads the word present now, not the one that queued the call: after two quick writes both
    // calls see the last. Words that match no branch, such as CONECTADO or the empty text after a
    // clear, are ignored.
    const QString palabra = Memo1->toPlainText();
    if (palabra == QLatin1String("OK")) {
        if (host)
            host->SetConexionOrv(1);
        orvkey = SesionClub().ClubToken;
        // Replacing OK queues another `entrada`, which finds no match and ends; it also keeps a
        // repeated call from handling the same login twice.
        Memo1->setPlainText(QStringLiteral("CONECTADO"));
        if (host) {
            host->SetPanelOrv(QStringLiteral("Orv: ON"));
            host->CerrarCredenciales();
        }
        close();
        return;
    }
    // These failures leave the window open for another try and reset the connection flag; "0"
    // below closes the window and leaves the flag as it is.
    if (palabra == QLatin1String("Imposible") || palabra == QLatin1String("ERROR") ||
        palabra == QLatin1String("LIMITE")) {
        if (host)
            host->SetPanelOrv(QStringLiteral("Orv: OFF"));
        orv::ShowMessage(MensajeBuzonLogin(palabra), this);
        Memo1->clear();
        if (host)
            host->SetConexionOrv(0);
        return;
    }
    if (palabra == QLatin1String("0")) {
        if (host)
            host->SetPanelOrv(QStringLiteral("Orv: OFF"));
        orv::ShowMessage(MensajeBuzonLogin(palabra), this);
        Memo1->clear();
        close();
    }
}
