// "Control DXCC" (TForm34): the worked and confirmed band/mode cells of one
// DXCC entity of the open log. The operator picks the entity; the whole
// matrix is worked out again on each pick and kept until the next one.
#pragma once

#include "logbooks/views/dxcc_matrix.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QLabel;

// The 16 x 5 matrix with its band and mode captions and the legend, painted
// in one widget: white not worked, green (0, 128, 0) worked, lime
// (0, 255, 0) confirmed.
class TRejillaDxcc : public QWidget
{
    Q_OBJECT
  public:
    explicit TRejillaDxcc(QWidget *parent = nullptr);
    const MatrizDxcc &Matriz() const { return matriz_; }
    void SetMatriz(const MatrizDxcc &m);
    // The fill colour of cell n - 1 (Shape n).
    QColor ColorCelda(int celda) const;
    static QColor ColorEstado(EstadoDxcc e);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    struct Geometria {
        int izquierda, paso, ancho, alto, arriba, separacion;
    };
    Geometria Medidas() const;
    MatrizDxcc matriz_{};
};

class TForm34 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm34(QWidget *parent = nullptr);
    ~TForm34() override;

    QLabel *Label1 = nullptr;       // "Selecciona Entidad"
    QComboBox *ComboBox1 = nullptr; // "DXCC - entity", table order
    TRejillaDxcc *Rejilla = nullptr;

    // Fills the entity list from the reference tables and selects the
    // first item; the matrix stays white.
    void FormCreate();
    // Works the matrix out for the chosen entity.
    void ComboBox1Change();

  protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm34 *Form34;
