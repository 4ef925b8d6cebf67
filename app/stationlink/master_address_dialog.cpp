/*
 * Builds the slave's connection dialog, fills its empty boxes from the settings at each showing
 * and stores the entries when confirmed. The button and Enter in the address or log box both run
 * Button1Click, which checks the entries, then stores a typed secret, then the settings, and
 * closes the dialog only if nothing was refused.
 */
#include "stationlink/master_address_dialog.h"

#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/settings_store.h"
#include "platform/storable_text.h"
#include "stationlink/ftp_server.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm50 *Form50 = nullptr;

TForm50::TForm50(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form50"));
    setWindowTitle(QStringLiteral("IP"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    auto *l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Dirección IP del Master:"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    l->addWidget(Edit1);
    l->addWidget(new QLabel(QStringLiteral("Clave del club (la misma en todas sus estaciones):"), this));
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setEchoMode(QLineEdit::Password);
    l->addWidget(Edit3);
    l->addWidget(new QLabel(QStringLiteral("Nombre del Log:"), this));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    ForzarMayusculas(Edit2);
    l->addWidget(Edit2);
    Button1 = new QPushButton(QStringLiteral("Aceptar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    l->addWidget(Button1);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Enter in either box presses "Aceptar".
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { Button1Click(); });
    connect(Edit2, &QLineEdit::returnPressed, this, [this] { Button1Click(); });
    // At least 300 pixels wide, with the height the layout asks for: a hint of 240 x 200 becomes
    // 300 x 200.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
}

void TForm50::Preparar(bool aviso)
{
    // Text already in a box is kept, so what was typed before a cancelled showing is still there
    // when the same dialog opens again.
    if (Edit1->text().isEmpty())
        Edit1->setText(leekey(QString(), QStringLiteral("MasterIP")).trimmed());
    if (Edit2->text().isEmpty())
        Edit2->setText(leekey(QString(), QStringLiteral("RemoteLog")).trimmed());
    // The stored secret never reaches the box; only this hint tells whether the default one is
    // still in use.
    Edit3->setPlaceholderText(ClaveEnlacePorDefecto()
                                  ? QStringLiteral("por defecto: cualquiera en la red puede entrar")
                                  : QStringLiteral("guardada (escribe otra para cambiarla)"));
    if (aviso)
        orv::ShowMessage(QStringLiteral("Si ya tienes un LOG con el mismo nombre al que te conectarás,\r\n"
                                        "los cambios que se realicen se sobre inscribirán..."),
                         this);
}

void TForm50::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Preparar(true);
}

bool TForm50::Button1Click()
{
    const QString ip = Edit1->text().trimmed();
    if (ip.isEmpty()) {
        orv::ShowMessage(QStringLiteral("Debes indicar la IP del master."), this);
        return false;
    }
    // Checks the same trimmed values that are written below.
    if (!orv::CamposGuardablesEnConfig({{QStringLiteral("Dirección IP del Master"), ip, Edit1},
                                        {QStringLiteral("Nombre del Log"), Edit2->text().trimmed(), Edit2}},
                                       this))
        return false;
    // Taken exactly as typed, without the trimming the other two get, so blanks count as part of
    // the secret. Empty leaves the stored one as it is.
    const QString clave = Edit3->text();
    if (!clave.isEmpty()) {
        QString error;
        if (!GuardarClaveClub(clave, &error)) {
            orv::ShowMessage(QStringLiteral("Clave del club no guardada: ") + error + QLatin1Char('.'), this);
            return false;
        }
        Edit3->clear();
    }
    // Written last, so a refused secret returns above with both settings still unchanged.
    grabakeys({{QStringLiteral("MasterIP"), ip}, {QStringLiteral("RemoteLog"), Edit2->text().trimmed()}});
    accept();
    return true;
}
