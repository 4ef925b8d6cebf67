// The splash window shown while the program creates its windows: a picture
// with the version, a status text and a progress bar (maximum 30, so from
// the second step on it shows full).
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

class TForm36 : public QWidget
{
    Q_OBJECT
  public:
    TForm36();
    void FormShow();
    // Sets the bar's position and, when given, the status text.
    void Progreso(int posicion, const QString &texto = QString());

    QLabel *Label1 = nullptr; // status text
    QLabel *Label2 = nullptr; // version text
    QProgressBar *ProgressBar1 = nullptr;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

extern TForm36 *Form36;
