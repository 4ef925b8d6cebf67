// "Columnas visibles" (TForm37): the operator ticks which of the 30 columns
// of the log grid show. The ticks are kept in config.ini ("ColCheck1" ..
// "ColCheck30") by "&Guardar"; the main window arranges its grid by the
// boxes as they are ticked, so a change left by "&Cancelar" shows the next
// time the grid is arranged. Created once at start-up, shown modally.
#pragma once

#include "logcore/log_columns.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QPushButton;

class TForm37 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm37(QWidget *parent = nullptr);
    ~TForm37() override;

    // CheckBox1 .. CheckBox30: box N belongs to log column N - 1.
    std::array<QCheckBox *, kLogColumns> CheckBox{};
    QPushButton *SpeedButton2 = nullptr; // "&Cancelar"
    QPushButton *SpeedButton1 = nullptr; // "&Guardar"

    // Ticks the boxes from config.ini (the defaults while "ColCheck1" is
    // empty) and arranges the log grid.
    void FormCreate();
    void SpeedButton1Click();
    void SpeedButton2Click();

    // The boxes as ticked now.
    ColumnasVisibles Marcadas() const;
    void Marcar(const ColumnasVisibles &visibles);

  protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm37 *Form37;
