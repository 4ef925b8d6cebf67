// "Estadísticas CB27" (TForm35): every CB division of the division table
// with its state in the open log (worked, confirmed) and the two counts.
// Nothing is worked out on showing: "Actualizar" does it, and the grid keeps
// the last result until it is pressed again.
#pragma once

#include "logbooks/views/cb_divisions.h"
#include "logcore/log_grid.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;
class TStringGridView;

class TForm35 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm35(QWidget *parent = nullptr);
    ~TForm35() override;

    QWidget *Panel1 = nullptr;
    QPushButton *Button1 = nullptr; // "Actualizar"
    QLabel *Label1 = nullptr;       // "División"
    QLabel *Label2 = nullptr;       // "Nombre de la Entidad"
    QLabel *Label3 = nullptr;       // "Estado"
    // Division number, entity name, state; no fixed rows or columns.
    TStringGrid StringGrid1{3, 1};
    TStringGridView *StringGrid1View = nullptr;

    // Rebuilds the grid from the division table and the log and shows the
    // summary.
    void Button1Click();

    // The background of the state cell of a grid row (the grid's own colour
    // when it is neither worked nor confirmed).
    QColor ColorEstado(int fila) const;
    static QColor ColorFondo() { return QColor(128, 255, 255); }
};

extern TForm35 *Form35;
