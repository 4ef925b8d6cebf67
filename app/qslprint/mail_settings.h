// TForm55 "Configuración Correo": the SMTP server, port, sender address
// (also the login name), password and the blind copy to the station's own
// address. The password goes to the credential store, never to config.ini.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm55 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm55(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;          // "Servidor SMTP:"
    QLineEdit *Edit2 = nullptr;          // "Puerto:"
    QLineEdit *Edit3 = nullptr;          // "Dirección de Correo:"
    QLineEdit *Edit4 = nullptr;          // "Password:"
    QCheckBox *CheckBox1 = nullptr;      // "Recibir una copia  "
    QLabel *Label5 = nullptr;            // "No funciona con hotmail/outlook"
    QPushButton *SpeedButton1 = nullptr; // "&Guardar"
    QPushButton *SpeedButton2 = nullptr; // "&Cerrar"

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();

  protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm55 *Form55;
