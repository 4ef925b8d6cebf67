// The small dialog "Frecuencia" that takes the frequency of one memory of
// the digital modes window in kHz and stores it under the memory's key.
#pragma once

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;

class TForm39 : public QDialog
{
  public:
    explicit TForm39(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;

    // The memory being filled: its button and its config.ini key.
    QPointer<QPushButton> MemoryButton;
    QString MemoryKey;

    void FormShow();
    void FormClose();
    void Button1Click(); // "Aceptar"
    void Button2Click(); // "Cancelar"

  protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
};
