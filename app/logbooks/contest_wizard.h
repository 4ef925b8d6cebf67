// The contest export wizard of the settings dialog ("Exportar Concurso"):
// the bands step TForm48 ("Bandas"), shown beside the dialog, and the modes
// step TForm49 ("Modo"), shown modally, whose "Aceptar" writes the
// definition file (".cso") from the dialog's contest settings and applies
// the written file back to the dialog and the main window.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QShowEvent;

class TForm48 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm48(QWidget *parent = nullptr);
    ~TForm48() override;

    // Boxes ticked now.
    int cuantos = 0;
    // The bands chosen by "Seguir >>", in box order ("2ME" for 2M).
    QStringList bandas;

    QGroupBox *GroupBox1 = nullptr; // "Selecciona las bandas de utilización:"
    QList<QCheckBox *> CheckBoxes;  // CheckBox1 .. CheckBox21
    QPushButton *Button1 = nullptr; // "Seguir >>"
    QPushButton *Button2 = nullptr; // "Cancelar"

    void FormShow();
    void Button1Click();
    void Button2Click();

  protected:
    void showEvent(QShowEvent *event) override;
};

class TForm49 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm49(QWidget *parent = nullptr);
    ~TForm49() override;

    // Boxes ticked now, and the number of bands chosen in the bands step.
    int cuantos = 0;
    int estos = 0;
    // The modes chosen by "Aceptar", in box order.
    QStringList modos;

    QGroupBox *GroupBox1 = nullptr; // "Selecciona los modos:"
    QList<QCheckBox *> CheckBoxes;  // CheckBox1 .. CheckBox10
    QPushButton *Button1 = nullptr; // "Aceptar"
    QPushButton *Button2 = nullptr; // "Cancelar"

    void FormShow();
    void Button1Click();
    void Button2Click();
    // The reset of the settings dialog after an unreadable definition.
    void incompatible();

  protected:
    void showEvent(QShowEvent *event) override;
};

// The two steps of the process (null before they are created).
extern TForm48 *Form48;
extern TForm49 *Form49;
