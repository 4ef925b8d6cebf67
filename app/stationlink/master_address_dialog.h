// The slave's dialog "IP": the master's address and the name of the log
// book the master has open. Confirming writes both settings (MasterIP,
// RemoteLog); an empty address is refused and the dialog stays open.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

class TForm50 : public QDialog
{
  public:
    explicit TForm50(QWidget *parent = nullptr);

    // Fills the empty boxes from the settings; `aviso` shows the note that
    // a log book of the same name is overwritten.
    void Preparar(bool aviso = true);
    // "Aceptar": false (dialog still open) when the address is empty.
    bool Button1Click();

    QLineEdit *Edit1 = nullptr; // address
    QLineEdit *Edit2 = nullptr; // log book name
    QPushButton *Button1 = nullptr;

  protected:
    void showEvent(QShowEvent *e) override;
};

extern TForm50 *Form50;
