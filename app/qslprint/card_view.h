// What the card preview shows, apart from the window: the sixteen card
// elements (fifteen texts and the check mark), the card picture, the shared
// typeface, colour and boldness, and the window size; the layout pass that
// fills them from the layout and one contact; and the painting of a card.
//
// Positions are pixels of the preview's client area and are never scaled;
// font sizes are points, turned into pixels at the preview's pixels per
// inch, so that a printer or a bigger picture only has to scale the
// painter.
#pragma once

#include "qslprint/card_layout.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

class QPainter;
class TStringGrid;

// The card elements, in the order of the preview's controls Label1 ..
// Label15 and Image2.
enum ElementoTarjeta : int {
    eMiIndicativo = 0, // Label1
    ePara,             // Label2
    eFecha,            // Label3
    eUTC,              // Label4
    eBanda,            // Label5
    eModo,             // Label6
    eRST,              // Label7
    eOperador,         // Label8
    eTNX,              // Label9
    ePSE,              // Label10
    ePersonalizado1,   // Label11
    ePersonalizado2,   // Label12
    ePersonalizado3,   // Label13
    eNota1,            // Label14
    eNota2,            // Label15
    eChecker,          // Image2, the check mark
    kElementosTarjeta
};
inline constexpr int kTextosTarjeta = eChecker; // the fifteen text elements

// The placement field of the layout for an element.
TCampoTarjeta TDisenoTarjeta::*CampoDeElemento(ElementoTarjeta e);

// The size of the check mark picture.
inline constexpr QSize kTamanoChecker(33, 32);

// The contact a card is made for, as the log grid holds it.
struct TDatosContacto {
    QString propio;     // own callsign
    QString distintivo; // column 1
    QString utc;        // column 2
    QString fecha;      // column 3
    QString banda;      // column 4
    QString modo;       // column 5
    QString rstE;       // column 6
    QString nombre;     // column 19
    QString direccion2; // column 21
    QString cp;         // column 22
    QString pais;       // column 23
};

// Row `fila` of a log grid; `propio` is the own callsign, or when it is
// empty the config.ini key "Callsign".
TDatosContacto DatosDeFila(const TStringGrid *rejilla, int fila, const QString &propio);

// The text of a data element (own callsign to operator); empty for others.
QString TextoDato(ElementoTarjeta e, const TDatosContacto &c);
// A custom text: "Dirección 2", "País" and "C.P." (exactly) give that
// column of the contact, anything else stands as typed.
QString TextoPersonalizado(const QString &texto, const TDatosContacto &c);

// v x pixels per inch / 26, rounded to the nearest integer, halves to even:
// a length in the card's millimetres on the screen (the divisor is the
// program's own, not 25.4).
int PixelesPantalla(int v, int ppp);

struct TElementoVista {
    bool visible = false;
    int x = 0;
    int y = 0;
    QString texto;
    int tamano = 8; // points
};

struct TVistaTarjeta {
    std::array<TElementoVista, kElementosTarjeta> elementos;
    QString familia = QStringLiteral("Tahoma");
    QColor color = Qt::black;
    bool negrita = false;
    int anchoNota1 = 200;
    int anchoNota2 = 200;
    // The card picture: its file, the loaded picture, where it is drawn
    // (stretched) and the offset it is drawn with.
    QString rutaImagen;
    QImage imagen;
    QRect areaImagen;
    int imagenY = 0;
    int imagenX = 0;
    // Hidden while a card is printed.
    bool imagenVisible = true;
    // The window's outer size (a frame of 5 pixels each side and a title of
    // 25 around the client area); the client area is 10 narrower and 35
    // lower, and its lowest 70 pixels hold the two buttons.
    QSize exterior;
};

// Frame and button allowances of the preview window.
inline constexpr int kMarcoAncho = 10;
inline constexpr int kMarcoAlto = 35;
inline constexpr int kAltoBotones = 70;

// The outer size of the window for a layout at a screen density, within
// the window's limits of 400..1050 x 300..800; an empty size when the card
// size names no entry (the window keeps its size).
QSize TamanoVentanaVista(const TDisenoTarjeta &d, int ppp);
// The client area below the title, and the card area above the buttons.
QSize AreaCliente(QSize exterior);
QSize AreaTarjeta(QSize exterior);

// The layout pass over the view: colour, card picture and window size,
// placements and texts, boldness, typeface, custom items, notes. Indexes
// that name no entry leave what they set as it was. The card picture is
// loaded from its file; when that fails *errorImagen gets the Spanish
// message naming the file and the card goes on over an empty picture.
void PasarDiseno(TVistaTarjeta &v, const TDisenoTarjeta &d, const TDatosContacto &c, int ppp,
                 QString *errorImagen = nullptr);

// The element font in pixels at `ppp` pixels per inch.
int PixelesLetra(int puntos, int ppp);

// Paints the card area (white background, the picture when visible, the
// visible elements) in client pixels.
void PintarTarjeta(QPainter &p, const TVistaTarjeta &v, int ppp);

// The picture stretched over anchoMm x altoMm at ppp dots per inch
// (each side rounded to the nearest pixel), as a 24-bit JPEG of quality 85.
// *tamano gets its size.
QByteArray JpegTarjeta(const QImage &imagen, double anchoMm, double altoMm, int ppp, QSize *tamano = nullptr);
// A picture as JPEG bytes at a quality.
QByteArray ImagenJpeg(const QImage &imagen, int calidad);
