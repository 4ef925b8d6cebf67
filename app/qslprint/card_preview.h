// TForm45 "Vista Previa Kartelo": the card canvas. It lays out one QSL card
// for the log grid's current contact from the layout the editor holds, and
// is the one renderer of cards: the screen, the printed card, the saved
// picture and the e-mailed picture all come from its painting. The card is
// painted in code; only the two buttons along the bottom are controls.
#pragma once

#include "qslprint/card_layout.h"
#include "qslprint/card_view.h"

#include <QImage>
#include <QWidget>

class QPrinter;
class QPushButton;

class TForm45 : public QWidget
{
    Q_OBJECT
  public:
    explicit TForm45(QWidget *parent = nullptr);
    ~TForm45() override;

    QPushButton *SpeedButton1 = nullptr; // "Guardar QSL Digital"
    QPushButton *SpeedButton2 = nullptr; // "Enviar y Confirmar por Email"

    // The layout drawn (the editor's); the window's own design defaults
    // until one is given. The layout must outlive the window or be replaced.
    void UsarDiseno(const TDisenoTarjeta *d);
    const TDisenoTarjeta &Diseno() const { return *diseno_; }
    const TVistaTarjeta &Vista() const { return vista_; }
    // The window's pixels per inch (the screen's).
    int Ppp() const;
    // The outer window size the layout asked for; the client area is the
    // card area above the two 35-pixel buttons.
    QSize TamanoExterior() const { return vista_.exterior; }
    QSize TamanoTarjeta() const;

    // The layout pass, run by every show: the card for the log grid's
    // current row. A card picture that cannot be loaded is logged and, with
    // `avisar`, reported to the operator; the report's text is returned
    // (empty when the picture was fine).
    QString PasarDiseno(bool avisar);
    // The contact of the log grid's current row, with the own callsign.
    TDatosContacto DatosActuales() const;

    // The editor's live updates of single elements.
    void MoverElemento(ElementoTarjeta e, int x, int y);
    void TamanoLetraElemento(ElementoTarjeta e, int puntos);
    void TextoElemento(ElementoTarjeta e, const QString &texto);
    void VisibleElemento(ElementoTarjeta e, bool visible);
    // A data element's text fetched again from the current row.
    void RefrescarDato(ElementoTarjeta e);
    void TipoLetra(int indice);
    void ColorLetra(int indice);
    void Negrita(bool negrita);
    void AnchoNota(ElementoTarjeta e, int ancho);
    void DesplazarImagen(int y, int x);
    // The card picture; printing hides it, a mouse move brings it back.
    void MostrarImagen(bool visible);

    // The card area rendered off-screen, `escala` times its pixel size.
    QImage ImagenTarjeta(double escala = 1.0);
    // Prints the card area (the buttons left out) at the top-left corner of
    // the printable area, one preview pixel being 1/Ppp() inch on paper.
    bool ImprimirEn(QPrinter &impresora, QString *error = nullptr);
    // The card area as a JPEG of quality 90.
    bool GuardarQslDigital(const QString &ruta, QString *error = nullptr);
    // The e-mailed picture: the card rendered for the current row and
    // stretched to 140 x 90 mm at 300 dots per inch.
    QByteArray JpegCorreo(QSize *tamano = nullptr);

    void SpeedButton1Click();
    void SpeedButton2Click();
    bool Enviando() const { return enviando_; }

  signals:
    // The end of a send started by SpeedButton2Click, with the message the
    // operator was shown.
    void EnvioTerminado(bool ok, const QString &mensaje);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void AplicarTamano();
    void ColocarBotones();

    TDisenoTarjeta propio_;
    const TDisenoTarjeta *diseno_ = &propio_;
    TVistaTarjeta vista_;
    bool enviando_ = false;
};

extern TForm45 *Form45;
