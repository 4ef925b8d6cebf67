/*
 * Fills its boxes from the stored settings and, on the button, checks, completes, stores and tests
 * what they hold, in that order. A check that fails returns before anything is stored. Storing
 * comes before the test, so a failed test leaves the new values saved and the window open for
 * another try. The test blocks the UI thread, so the button and cursor show the wait.
 */
#include "services/nimbalog/nimbalog_window.h"

#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/storable_text.h"
#include "services/nimbalog/nimbalog.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm58 *Form58 = nullptr;

TForm58::TForm58(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form58"));
    setWindowTitle(QStringLiteral("Nimbalog"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto *g = new QGridLayout(this);
    StaticText1 = new QLabel(QStringLiteral("Indicativo:"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ForzarMayusculas(Edit1);
    Label1 = new QLabel(QStringLiteral("Contraseña:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    Label2 = new QLabel(QStringLiteral("URL:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setMinimumWidth(320);
    Edit3->setPlaceholderText(QStringLiteral("https://"));
    Button1 = new QPushButton(QStringLiteral("Aceptar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    g->addWidget(StaticText1, 0, 0);
    g->addWidget(Edit1, 0, 1);
    g->addWidget(Label1, 1, 0);
    g->addWidget(Edit2, 1, 1);
    g->addWidget(Label2, 2, 0);
    g->addWidget(Edit3, 2, 1);
    g->addWidget(Button1, 3, 1, Qt::AlignRight);
    g->setSizeConstraint(QLayout::SetFixedSize);
    connect(Button1, &QPushButton::clicked, this, &TForm58::Button1Click);

    // Comes last because it writes into the boxes created above.
    FormCreate();
}

void TForm58::FormCreate()
{
    const TAjustesNimbalog a = AjustesNimbalog();
    Edit1->setText(a.usuario);
    Edit2->setText(a.clave);
    Edit3->setText(a.url);
}

void TForm58::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TForm58::FormShow()
{
    // Each show event reloads the stored values, so edits abandoned by closing the window do not
    // reappear.
    FormCreate();
}

void TForm58::Button1Click()
{
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty() || Edit3->text().isEmpty()) {
        orv::ShowMessage(QStringLiteral("Rellene usuario, contraseña y URL"), this);
        return;
    }
    QString url = Edit3->text().trimmed();
    if (!url.toLower().startsWith(QLatin1String("https://"))) {
        orv::ShowMessage(QStringLiteral("La URL debe comenzar con https://"), this);
        return;
    }
    if (!orv::CamposGuardablesEnConfig(
            {{QStringLiteral("Indicativo"), Edit1->text(), Edit1}, {QStringLiteral("URL"), url, Edit3}},
            this))
        return;
    // Needs the trimmed address with its prefix already checked. An address ending in "/" loses
    // that slash and gains "/api_qso.php"; the box then shows exactly what is stored and tested.
    const QString completa = CompletarUrlNimbalog(url);
    if (completa != url) {
        url = completa;
        Edit3->setText(url);
    }

    Button1->setEnabled(false);
    // Null under a plain QCoreApplication, where no override cursor may be set.
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor undoes both changes on every way out. Qt stacks override cursors, so a missed
    // restore would leave the wait cursor on.
    struct Restaurar {
        QPushButton *boton;
        bool gui;
        ~Restaurar()
        {
            boton->setEnabled(true);
            if (gui)
                QApplication::restoreOverrideCursor();
        }
    } restaurar{Button1, gui};

    // A refused password only warns: the test still runs with the values from the boxes, and can
    // pass and close the window.
    if (!GuardarAjustesNimbalog({Edit1->text(), Edit2->text(), url}))
        orv::ShowWarning(
            QStringLiteral(
                "No se ha podido guardar la contraseña de Nimbalog en el almacén de credenciales."),
            this);
    QString error;
    if (ProbarNimbalog(url, Edit1->text(), Edit2->text(), error)) {
        accept();
        return;
    }
    orv::ShowMessage(QStringLiteral("Error: ") + error, this);
}
