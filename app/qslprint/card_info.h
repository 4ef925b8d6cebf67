// TForm52 "Info": what the custom fields of the card layout editor accept.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class TForm52 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm52(QWidget *parent = nullptr);
    QPlainTextEdit *Memo1 = nullptr;
};

extern TForm52 *Form52;
