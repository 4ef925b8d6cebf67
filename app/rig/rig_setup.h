// The rig setup dialog: which radio Hamlib drives (model), where it is
// plugged in (serial device, or host:port of a rigctld for the network
// model 2) and the serial speed. It stands where the operator used to run
// the rig server's own set-up program; the values live in config.ini.
#pragma once

#include "platform/omnirig.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TRigSetup : public QDialog
{
    Q_OBJECT
  public:
    explicit TRigSetup(QWidget *parent = nullptr);

    // Fills the fields from config.ini.
    void Cargar();
    // The configuration the fields describe.
    TRigConfig Config() const;
    // "Aceptar": stores the fields in config.ini and closes with Accepted.
    void BtnAceptarClick();

    QComboBox *ComboModelo = nullptr;
    QLineEdit *EditPuerto = nullptr;
    QComboBox *ComboVelocidad = nullptr;
    QPushButton *BtnAceptar = nullptr;
    QPushButton *BtnCancelar = nullptr;
};

// Shows the dialog modally; true when the operator stored new settings.
// The next connection of the rig panel uses them.
bool MostrarConfiguracionRig(QWidget *parent = nullptr);
