// The external-services dialog TFormServicios: one tab per service, each
// holding that service's credential window (the club login TForm21, the
// eQSL access window TForm25, the QRZ window TForm20, the HamQTH window
// TFormHamQTH). A window placed in its tab stays there: closing itself
// (the club login does after a login) only leaves it as it is.
//
// And the hidden credentials holder TForm42 "Servicios Externos", whose
// HamQTH answer parser `decodifica` the contact editor uses.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TFormServicios : public QDialog
{
    Q_OBJECT
  public:
    explicit TFormServicios(QWidget *parent = nullptr);
    ~TFormServicios() override;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabOrv = nullptr, *TabEQSL = nullptr, *TabQRZ = nullptr, *TabHamQTH = nullptr;
    QPushButton *ButtonCerrar = nullptr;

    void FormCreate();
    void FormShow();
    void ButtonCerrarClick();
    // Places a window into a tab: a borderless child at the top, centred
    // (never left of 8).
    static void Colocar(QWidget *ventana, QWidget *pestana);

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    bool FEmbebido = false;
    QList<QWidget *> colocadas_;
};

class TForm42 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm42(QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr, *GroupBox4 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;                    // club
    QLineEdit *Edit3 = nullptr, *Edit4 = nullptr;                    // QRZ (hidden)
    QLineEdit *Edit5 = nullptr, *Edit6 = nullptr, *Edit9 = nullptr;  // MyeQSL (hidden)
    QLineEdit *Edit7 = nullptr, *Edit8 = nullptr, *Edit10 = nullptr; // eQSL
    QPushButton *Button1 = nullptr;                                  // "Aceptar"
    QPlainTextEdit *Memo1 = nullptr;                                 // hidden mailbox

    void FormShow();
    void Button1Click();
    void Memo1Change();
    // Sends the HamQTH login and puts the reply, upper-cased, into Memo1.
    void conecta();
    // Acts on the text of Memo1.
    void decodifica();
    // The session id the last reply carried (nothing else reads it).
    QString Sesion() const { return sesion_; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QString sesion_;
};

extern TFormServicios *FormServicios;
extern TForm42 *Form42;
