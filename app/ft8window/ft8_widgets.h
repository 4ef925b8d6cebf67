// Small controls of the FT8/FT4 window that Qt has no ready form of: a
// surface painted by its owner, an up-down arrow pair, a coloured dot of
// the legend and the square indicator of a message row.
#pragma once

#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <functional>

class QPainter;
class QToolButton;

// A surface whose owner paints it (the waterfall, its scale, the level
// meter). Without a painter it shows its background.
class TPaintBox : public QWidget
{
  public:
    explicit TPaintBox(QWidget *parent = nullptr);
    std::function<void(QPainter &)> OnPaint;

  protected:
    void paintEvent(QPaintEvent *event) override;
};

// Two small arrow buttons stacked, up above down.
class TUpDown : public QWidget
{
    Q_OBJECT
  public:
    explicit TUpDown(QWidget *parent = nullptr);
    QToolButton *Arriba = nullptr;
    QToolButton *Abajo = nullptr;

  signals:
    // arriba: the up arrow was pressed, else the down arrow.
    void Click(bool arriba);
};

// A solid round dot of 9 x 9 pixels in its colour.
class TPunto : public QWidget
{
  public:
    TPunto(const QColor &color, QWidget *parent = nullptr);
    QColor Color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QColor color_;
};

// A group of the colour legend: its caption sits on the frame's top line,
// so its rows start right under the caption and the legend fits its zone.
class TGrupoLeyenda : public QGroupBox
{
  public:
    using QGroupBox::QGroupBox;

  protected:
    void paintEvent(QPaintEvent *event) override;
};

// A filled rectangle with a one-pixel border, silver in grey at first.
class TIndicador : public QWidget
{
  public:
    explicit TIndicador(QWidget *parent = nullptr);
    void PonerColores(const QColor &relleno, const QColor &borde);
    QColor Relleno() const { return relleno_; }
    QColor Borde() const { return borde_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QColor relleno_{192, 192, 192};
    QColor borde_{128, 128, 128};
};

// A one-line status text that never shows a cut word: when the whole text
// does not fit, it ends in "..." and the whole text is its tooltip. It
// asks the layout for no more room than a few characters, so a long text
// never pushes its neighbours out of the window.
class TEtiquetaEstado : public QLabel
{
  public:
    explicit TEtiquetaEstado(const QString &texto = QString(), QWidget *parent = nullptr);
    // The whole text does not fit the label as it stands.
    bool Recortada() const;
    // What the label shows: the text, or its elided form.
    QString TextoVisible() const;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *e) override;
};
