// The FT8/FT4 window's side of the waterfall: its controls, its paint boxes,
// the mouse on the picture and the saved image.
#include "ft8window/ft8_window.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

namespace
{

// Mouse and size of the waterfall's paint box, handed to the window. The
// layout can resize the box without the window changing size, so the
// picture follows the box itself.
class TEventosMuro : public QObject
{
  public:
    // The window is also the Qt parent, so the filter is deleted with it and needs no other owner.
    TEventosMuro(TForm59 &ventana) : QObject(&ventana), ventana_(ventana) {}

  protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        // Returning true ends a mouse event here, before the box's own handlers; a resize returns
        // false and still reaches the box.
        switch (evento->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(evento);
            ventana_.PaintWaterfallMouseDown(e->button(), int(e->position().x()));
            return true;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(evento);
            ventana_.PaintWaterfallMouseMove(e->buttons(), int(e->position().x()));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto *e = static_cast<QMouseEvent *>(evento);
            ventana_.PaintWaterfallMouseUp(e->button(), int(e->position().x()));
            return true;
        }
        case QEvent::Resize:
            ventana_.RedimensionarMuro();
            return false;
        default:
            return QObject::eventFilter(objeto, evento);
        }
    }

  private:
    TForm59 &ventana_;
};

} // namespace

void TForm59::InicializarMuro()
{
    // The callbacks come before the setters because FijarRanuras computes the row step from
    // periodo. No image exists yet: RedimensionarMuro makes it, and does nothing until FWFReady is
    // set.
    FMuro.periodo = [this] { return PeriodoRanura(); };
    FMuro.ahoraMs = [this] { return AhoraUTC().toMSecsSinceEpoch(); };
    FMuro.FijarRanuras(1);
    FMuro.FijarGanancia(0);
    FMuro.FijarPaleta(0);
    FMuro.FijarCongelado(false);
    FMuro.CambiarCalidad(1);
    FWFReady = true;

    PaintWaterfall->OnPaint = [this](QPainter &p) { PintarMuro(p); };
    PaintEscala->OnPaint = [this](QPainter &p) { DibujarEscalaMuro(p); };
    PaintWaterfall->installEventFilter(new TEventosMuro(*this));
    PaintWaterfall->setCursor(Qt::CrossCursor);
    // valueChanged also fires when code moves the slider, while activated comes only from the
    // user. A combo box set from code therefore takes effect through AplicarOpcionesMuro.
    connect(TrackBarWF, &QSlider::valueChanged, this, [this] { TrackBarWFChange(); });
    connect(ComboBoxCalidadMuro, &QComboBox::activated, this, [this] { ComboBoxCalidadMuroChange(); });
    connect(ComboBoxPaleta, &QComboBox::activated, this, [this] { ComboBoxPaletaChange(); });
    connect(ComboBoxSlots, &QComboBox::activated, this, [this] { ComboBoxSlotsChange(); });
    connect(CheckBoxCongelar, &QCheckBox::clicked, this, [this] { CheckBoxCongelarClick(); });
    connect(ButtonCaptura, &QPushButton::clicked, this, [this] { ButtonCapturaClick(); });
    // A change of mode changes the slot period and so the row rate.
    connect(ComboBoxModo, &QComboBox::currentIndexChanged, this, [this] { CalcularSaltoMuro(); });
}

void TForm59::AplicarOpcionesMuro()
{
    FMuro.FijarGanancia(std::clamp(
        AjusteGananciaMuro(LeerAjuste(QStringLiteral("FT8WFGain"), QStringLiteral("0"))), -30.0, 30.0));
    FMuro.FijarPaleta(ComboBoxPaleta->currentIndex());
    FMuro.CambiarCalidad(ComboBoxCalidadMuro->currentIndex());
    // The setter takes a count and the list gives an index, hence the + 1. With nothing selected
    // the sum is 0, which FijarRanuras raises to 1.
    FMuro.FijarRanuras(ComboBoxSlots->currentIndex() + 1);
    PaintWaterfall->update();
}

void TForm59::RedimensionarMuro()
{
    if (!PaintWaterfall || !FWFReady)
        return;
    // False means the size is unchanged or too small, so the old picture stays and no repaint is
    // needed.
    if (FMuro.Redimensionar(PaintWaterfall->width(), PaintWaterfall->height())) {
        PaintWaterfall->update();
        PaintEscala->update();
    }
}

void TForm59::LimpiarMuro()
{
    FMuro.Limpiar();
    if (PaintWaterfall)
        PaintWaterfall->update();
}

void TForm59::AlimentarMuro(const int16_t *muestras, int n)
{
    if (!FWFReady)
        return;
    // Samples are taken even while the window is hidden, so the picture is up to date when it
    // shows again; only the repaint is saved.
    if (FMuro.Alimentar(muestras, n) && isVisible())
        PaintWaterfall->update();
}

void TForm59::MarcarMuro(int frecuencia, QRgb color)
{
    // Asks for no repaint itself, so the mark shows the next time the box is painted.
    FMuro.MarcarMuro(frecuencia, color);
}

void TForm59::CambiarCalidadMuro(int item)
{
    // This wipes the picture, because rows and buffered samples of the old FFT size are dropped.
    FMuro.CambiarCalidad(item);
    GuardarAjuste(QStringLiteral("FT8WFCalidad"), QString::number(item));
    PaintWaterfall->update();
}

void TForm59::CalcularSaltoMuro()
{
    // Only the spacing of coming rows changes: on 225 rows and one slot, going from 15 s to 7.5 s
    // halves the step from 800 to 400 samples.
    FMuro.CalcularSalto();
}

void TForm59::PintarMuro(QPainter &p)
{
    // The sizes can differ when the box shrinks below 8 pixels, as Redimensionar then refuses and
    // keeps the old picture; the box is filled with black instead.
    if (FMuro.TieneImagen() && FMuro.Ancho() == PaintWaterfall->width() &&
        FMuro.Alto() == PaintWaterfall->height())
        FMuro.Dibujar(p, 0, 0, FDXFreq, FrecuenciaTX(), FTXFreqFuera);
    else
        p.fillRect(PaintWaterfall->rect(), Qt::black);
}

void TForm59::DibujarEscalaMuro(QPainter &p)
{
    const QPalette &pal = PaintEscala->palette();
    FMuro.DibujarEscala(p, PaintEscala->width(), PaintEscala->height(), pal.color(QPalette::Button).rgb(),
                        pal.color(QPalette::WindowText).rgb());
}

bool TForm59::GuardarImagenMuro(const QString &ruta, QString *error)
{
    // error must point to a string, and it is written only on failure.
    if (!FMuro.TieneImagen()) {
        *error = QStringLiteral("el muro no tiene imagen");
        return false;
    }
    // The rows are put in time order first, since the raw image starts at an arbitrary point of
    // the ring. The DX and TX lines and the slot labels are not in it, as Dibujar paints them only
    // on screen.
    if (!FMuro.ImagenEnOrden().save(ruta, "PNG")) {
        *error = QStringLiteral("no se pudo escribir ") + ruta;
        return false;
    }
    return true;
}

// ------------------------------------------------------------- handlers

void TForm59::TrackBarWFChange()
{
    // The gain enters when a row is computed, so rows already in the picture keep their
    // brightness.
    FMuro.FijarGanancia(TrackBarWF->value());
}

void TForm59::ComboBoxCalidadMuroChange()
{
    CambiarCalidadMuro(ComboBoxCalidadMuro->currentIndex());
}

void TForm59::ComboBoxPaletaChange()
{
    // An empty selection, -1, becomes palette 0. The picture stores finished colours, so only rows
    // made from now on use the new palette.
    FMuro.FijarPaleta(std::max(0, ComboBoxPaleta->currentIndex()));
    PaintWaterfall->update();
}

void TForm59::ComboBoxSlotsChange()
{
    FMuro.FijarRanuras(ComboBoxSlots->currentIndex() + 1);
    // Stores the clamped count from 1 to 4, not the list index.
    GuardarAjuste(QStringLiteral("FT8WFSlots"), QString::number(FMuro.Ranuras()));
}

void TForm59::CheckBoxCongelarClick()
{
    // MarcarMuro ignores calls while frozen, so signals decoded in that time leave no mark.
    FMuro.FijarCongelado(CheckBoxCongelar->isChecked());
}

void TForm59::ButtonCapturaClick()
{
    // Checked before the dialog so that no name is asked for when there is nothing to save.
    if (!FMuro.TieneImagen())
        return;
    const QString propuesto = QStringLiteral("muro_") +
                              orv::NowLocal().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                              QStringLiteral(".png");
    const QString ruta =
        ElegirArchivoGuardar(this, QStringLiteral("Captura muro"), QStringLiteral("Imagen PNG (*.png)"),
                             QStringLiteral("png"), true, propuesto);
    if (ruta.isEmpty())
        return;
    QString error;
    // The rows are read only now, after the dialog has returned, so the file holds the picture as
    // it is at this point and not as it was at the click.
    if (GuardarImagenMuro(ruta, &error))
        LabelEstadoTX->setText(QStringLiteral("Muro guardado: ") + QFileInfo(ruta).fileName());
    else
        orv::ShowError(QStringLiteral("No se pudo guardar el muro: ") + error, this);
}

void TForm59::PaintWaterfallMouseDown(Qt::MouseButton boton, int x)
{
    if (boton == Qt::LeftButton) {
        // A left press also cancels a TX drag in progress; the right release that follows then
        // sets nothing.
        FArrastreTX = false;
        FijarFrecuenciaDXDesdeMuro(x);
    } else if (boton == Qt::RightButton) {
        FArrastreTX = true;
        FijarFrecuenciaTXDesdeMuro(x, false);
    }
}

void TForm59::PaintWaterfallMouseMove(Qt::MouseButtons botones, int x)
{
    // The right button wins when both are held. Moves with neither button change nothing.
    if (botones & Qt::RightButton)
        FijarFrecuenciaTXDesdeMuro(x, false);
    else if (botones & Qt::LeftButton)
        FijarFrecuenciaDXDesdeMuro(x);
}

void TForm59::PaintWaterfallMouseUp(Qt::MouseButton boton, int x)
{
    if (boton == Qt::RightButton && FArrastreTX) {
        FArrastreTX = false;
        // Press and drag pass false; only the release that ends a TX drag passes true, once per
        // drag.
        FijarFrecuenciaTXDesdeMuro(x, true);
    }
}
