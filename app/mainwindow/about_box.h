// The about box, the club's web links and the helper that hands a web
// address or a file to the desktop's default program.
#pragma once

#include "logcore/app_info.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TForm16 : public QDialog
{
    Q_OBJECT
  public:
    TForm16();
    void FormShow();
    void Button1Click();
    void LinkLabel1Click(); // the club's web site
    void LinkLabel2Click(); // the club's e-mail address

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *LinkLabel1 = nullptr;
    QLabel *LinkLabel2 = nullptr;
    QPushButton *Button1 = nullptr;

  protected:
    void showEvent(QShowEvent *event) override;
};

// A window that is created at start-up and never shown; only Open is used.
class TForm24 : public QWidget
{
    Q_OBJECT
  public:
    TForm24();
    // Opens a web address or a file with the desktop's default program;
    // nothing is returned and a failure is not reported.
    static void Open(const QString &sCommand);
};

// Opens the club's web site, or says that it is not configured.
void AbrirWebDelClub(QWidget *padre);

extern TForm16 *Form16;
extern TForm24 *Form24;
