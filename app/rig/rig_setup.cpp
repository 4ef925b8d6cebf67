/*
 * Edits the stored rig configuration in a modal form. The constructor creates the controls and
 * then has Cargar select the stored values; accepting checks the port text, saves what Config
 * reads back from the controls, and only then closes the dialog. Both combo boxes carry their
 * number as item data, and that data, not the visible caption, is what gets matched and saved.
 */
#include "rig/rig_setup.h"

#include "platform/modal.h"
#include "platform/storable_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRigSetup::TRigSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RigSetup"));
    setWindowTitle(QStringLiteral("Configuración del transceptor"));

    ComboModelo = new QComboBox(this);
    ComboModelo->setObjectName(QStringLiteral("ComboModelo"));
    for (const auto &[numero, nombre] : ModelosHamlib())
        ComboModelo->addItem(QStringLiteral("%1 - %2").arg(numero).arg(nombre), numero);

    EditPuerto = new QLineEdit(this);
    EditPuerto->setObjectName(QStringLiteral("EditPuerto"));
    EditPuerto->setPlaceholderText(QStringLiteral("/dev/ttyUSB0  o  127.0.0.1:4532"));

    ComboVelocidad = new QComboBox(this);
    ComboVelocidad->setObjectName(QStringLiteral("ComboVelocidad"));
    // Item data 0 marks this choice, so a stored speed of 0 selects it.
    ComboVelocidad->addItem(QStringLiteral("La del modelo"), 0);
    for (int v : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        ComboVelocidad->addItem(QString::number(v), v);

    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setDefault(true);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Modelo (Hamlib):"), ComboModelo);
    form->addRow(QStringLiteral("Puerto o servidor:"), EditPuerto);
    form->addRow(QStringLiteral("Velocidad:"), ComboVelocidad);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BtnAceptar);
    botones->addWidget(BtnCancelar);
    auto *todo = new QVBoxLayout(this);
    todo->addLayout(form);
    todo->addLayout(botones);

    // Has to come after the combo boxes are filled, because it searches their items.
    Cargar();
}

void TRigSetup::Cargar()
{
    const TRigConfig c = LeeConfigRig();
    int i = ComboModelo->findData(c.modelo);
    if (i < 0) { // a model this Hamlib does not know is kept as it is
        ComboModelo->addItem(QString::number(c.modelo), c.modelo);
        i = ComboModelo->count() - 1;
    }
    ComboModelo->setCurrentIndex(i);
    EditPuerto->setText(c.puerto);
    int v = ComboVelocidad->findData(c.velocidad);
    // An unlisted speed gets its own entry, so accepting the dialog unchanged keeps it: 14400 is
    // not found among the nine items, is appended, and is selected at index 9.
    if (v < 0) {
        ComboVelocidad->addItem(QString::number(c.velocidad), c.velocidad);
        v = ComboVelocidad->count() - 1;
    }
    ComboVelocidad->setCurrentIndex(v);
}

TRigConfig TRigSetup::Config() const
{
    TRigConfig c;
    c.modelo = ComboModelo->currentData().toInt();
    // Spaces around the port are dropped here, so they never reach the stored value.
    c.puerto = EditPuerto->text().trimmed();
    c.velocidad = ComboVelocidad->currentData().toInt();
    return c;
}

void TRigSetup::BtnAceptarClick()
{
    // On refusal the dialog stays open with the fields as typed, and nothing is written.
    if (!orv::CamposGuardablesEnConfig(
            {{QStringLiteral("Puerto o servidor"), EditPuerto->text(), EditPuerto}}, this))
        return;
    GrabaConfigRig(Config());
    accept();
}

bool MostrarConfiguracionRig(QWidget *parent)
{
    TRigSetup d(parent);
    return MostrarModal(&d) == QDialog::Accepted;
}
