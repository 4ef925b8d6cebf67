// The callbook credential windows (TForm20 for QRZ, TFormHamQTH), the wait
// box TForm43, and the two automatic-data switches of the entry panel's
// add options. The windows live in tabs of the external-services dialog
// (TFormServicios) and log in on the UI thread under the hourglass.
#pragma once

#include <QDialog>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm20 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm20(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr; // "Usuario de QRZ.com"
    QLabel *Label2 = nullptr; // "Contraseña de QRZ.com"
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *SpeedButton1 = nullptr; // "Loguearse en QRZ.com"
    QLabel *Label6 = nullptr;            // "Ya estás conectado..."
    bool FConectado = false;

    void FormCreate();
    void FormShow();
    void Edit1Click();
    void Edit2Click();
    void SpeedButton1Click();

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

class TFormHamQTH : public QWidget
{
    Q_OBJECT
  public:
    explicit TFormHamQTH(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr; // "Usuario de HamQTH"
    QLabel *Label2 = nullptr; // "Contraseña de HamQTH"
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *SpeedButtonGuardar = nullptr;  // "&Guardar"
    QPushButton *SpeedButtonConectar = nullptr; // "&Conectar"
    QLabel *LabelEstado = nullptr;

    void FormCreate();
    void SpeedButtonGuardarClick();
    void SpeedButtonConectarClick();
};

// "Conectando con servidores..." / "Esto puede durar unos minutos".
class TForm43 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm43(QWidget *parent = nullptr);
};

extern TForm20 *Form20;
extern TFormHamQTH *FormHamQTH;
extern TForm43 *Form43;

// The switch handlers, after the item toggled its own check mark:
// automatic QRZ data (DatosdeQRZcom2) and HamQTH data (DatosdeQRZcom1).
// Switching on logs in; switching off keeps the session text.
void DatosdeQRZcom2Click();
void DatosdeQRZcom1Click();
