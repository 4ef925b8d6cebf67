/*
 * Shows and edits the mail settings, leaving all storage to LeerAjustesCorreo and
 * GuardarAjustesCorreo. Each time the program shows the window the fields are filled from the
 * stored values, so edits closed without saving are forgotten. Saving first checks that the free
 * texts can be stored, then writes, and closes the window only if both succeed. Whether the
 * settings are complete and valid is left to the checks made before a send.
 */
#include "qslprint/mail_settings.h"

#include "platform/dialogs.h"
#include "platform/storable_text.h"
#include "qslprint/mail_confirm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

TForm55 *Form55 = nullptr;

TForm55::TForm55(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form55"));
    setWindowTitle(QStringLiteral("Configuración Correo"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto nuevaCaja = [this](const char *nombre) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(nombre));
        e->setMinimumWidth(240);
        return e;
    };
    Edit1 = nuevaCaja("Edit1");
    Edit2 = nuevaCaja("Edit2");
    Edit3 = nuevaCaja("Edit3");
    Edit4 = nuevaCaja("Edit4");
    // A port: digits only, up to 65535.
    Edit2->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), Edit2));
    Edit2->setMaxLength(5);
    Edit4->setEchoMode(QLineEdit::Password);
    // The address is typed in lower case.
    connect(Edit3, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QString minusculas = t.toLower();
        if (minusculas == t)
            return;
        const int cursor = Edit3->cursorPosition();
        Edit3->setText(minusculas);
        Edit3->setCursorPosition(cursor);
    });
    CheckBox1 = new QCheckBox(QStringLiteral("Recibir una copia  "), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Label5 = new QLabel(QStringLiteral("No funciona con hotmail/outlook"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setStyleSheet(QStringLiteral("color: red;"));
    SpeedButton1 = new QPushButton(QStringLiteral("&Guardar"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton2 = new QPushButton(QStringLiteral("&Cerrar"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    // Otherwise Enter in a text field would press one of the buttons, which in a dialog are
    // automatic defaults.
    SpeedButton1->setAutoDefault(false);
    SpeedButton2->setAutoDefault(false);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm55::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TForm55::SpeedButton2Click);

    auto *campos = new QFormLayout;
    campos->addRow(QStringLiteral("Servidor SMTP:"), Edit1);
    campos->addRow(QStringLiteral("Puerto:"), Edit2);
    campos->addRow(QStringLiteral("Dirección de Correo:"), Edit3);
    campos->addRow(QStringLiteral("Password:"), Edit4);
    campos->addRow(QString(), CheckBox1);
    auto *botones = new QHBoxLayout;
    botones->addWidget(Label5);
    botones->addStretch(1);
    botones->addWidget(SpeedButton1);
    botones->addWidget(SpeedButton2);
    auto *todo = new QVBoxLayout(this);
    todo->addLayout(campos);
    todo->addSpacing(6);
    todo->addLayout(botones);
    // Ties the window to the size its contents ask for, so the user cannot resize it.
    todo->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm55::FormShow()
{
    const TAjustesCorreo a = LeerAjustesCorreo();
    Edit1->setText(a.servidor);
    Edit2->setText(a.puerto);
    Edit3->setText(a.correo);
    Edit4->setText(a.password);
    CheckBox1->setChecked(a.recibirCopia);
}

void TForm55::SpeedButton1Click()
{
    // Nothing has been written yet at this point, and the window stays open with the text as
    // typed.
    if (!orv::CamposGuardablesEnConfig({{QStringLiteral("Servidor SMTP"), Edit1->text(), Edit1},
                                        {QStringLiteral("Dirección de Correo"), Edit3->text(), Edit3}},
                                       this))
        return;
    // emailPropio stays empty here without harm, because GuardarAjustesCorreo does not write it.
    TAjustesCorreo a;
    a.servidor = Edit1->text();
    a.puerto = Edit2->text();
    a.correo = Edit3->text();
    a.password = Edit4->text();
    a.recibirCopia = CheckBox1->isChecked();
    QString error;
    // On failure the window stays open for another try, though one of the two stores may already
    // hold the new values.
    if (!GuardarAjustesCorreo(a, &error)) {
        orv::ShowWarning(error, this);
        return;
    }
    accept();
    hide();
}

void TForm55::SpeedButton2Click()
{
    reject();
    hide();
}

void TForm55::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; reloading then would wipe out unsaved typing.
    if (!event->spontaneous())
        FormShow();
}
