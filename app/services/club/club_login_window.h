// The club login "Acceso Remoto Orv" (TForm21): user name, password and
// "&Conectar". It lives from start-up to exit; it is made to sit in a tab
// of the external-services dialog (a child widget there) and can also be
// shown on its own.
//
// A login result goes through the mailbox Memo1: the word written there
// ("OK", "ERROR", "0", "LIMITE", "Imposible") is acted on by `entrada` in a
// later turn of the event loop, which shows the message and sets status
// panel 0 and conexion_orv. The password lives in the credential store.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TForm21 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm21(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;            // "Nombre de Usuario"
    QLineEdit *Edit1 = nullptr;          // user name (upper case)
    QLabel *Label2 = nullptr;            // "Contraseña"
    QLineEdit *Edit2 = nullptr;          // password
    QPushButton *SpeedButton2 = nullptr; // "&Cancelar"
    QPushButton *SpeedButton1 = nullptr; // "&Conectar"
    // Outside the visible area: the status line (the services dialog moves
    // it into view), the mailbox, the membership notice and its button.
    QLabel *Label6 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *SpeedButton3 = nullptr; // " &Más Orv"

    // Copy of the session token after a successful login.
    QString orvkey;

    void FormCreate();
    void FormShow();
    void Edit1Click();
    void Edit2Change();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void Memo1Change();
    void entrada();

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

extern TForm21 *Form21;
