// The slave's dialog "IP": the master's address, the club's own secret of
// the link and the name of the log book the master has open. Confirming
// writes both settings (MasterIP, RemoteLog) and, when one was typed, the
// secret into the credential store; an empty address or a secret that
// cannot be the club's is refused and the dialog stays open. The secret is
// never shown: the box is empty and says whether one is set.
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
    QLineEdit *Edit3 = nullptr; // the club's secret (empty: unchanged)
    QPushButton *Button1 = nullptr;

  protected:
    void showEvent(QShowEvent *e) override;
};

extern TForm50 *Form50;
