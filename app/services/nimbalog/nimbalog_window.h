// The Nimbalog settings window TForm58 "Nimbalog": the web log's user
// (callsign), password and address. "Aceptar" completes the address,
// stores the three values and tests them; the uploads of added contacts
// take the values of its boxes. It lives from start-up to exit.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm58 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm58(QWidget *parent = nullptr);

    QLabel *StaticText1 = nullptr;  // "Indicativo:"
    QLineEdit *Edit1 = nullptr;     // user (upper case)
    QLabel *Label1 = nullptr;       // "Contraseña:"
    QLineEdit *Edit2 = nullptr;     // password
    QLabel *Label2 = nullptr;       // "URL:"
    QLineEdit *Edit3 = nullptr;     // address
    QPushButton *Button1 = nullptr; // "Aceptar"

    void FormCreate();
    void FormShow();
    void Button1Click();

  protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm58 *Form58;
