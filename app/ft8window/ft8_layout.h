// The arithmetic of the FT8/FT4 window's layout, without widgets: the split
// of the left column between the decode list, the waterfall and the QSO
// text, the placing of the bottom panel's controls, the colour legend, and
// the restoring of the window's bounds inside the desktop's work area.
// Sizes and positions are pixels.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

// v rounded to the nearest integer, halves to the even one.
int RedondeoParFT8(double v);

// Heights of the QSO zone and the waterfall zone for a left column whose
// free height (after the band group, the receive bar and their margins) is
// `disponible`; nothing when that is 0 or less. The decode list keeps the
// rest, 110 pixels or more while the height allows it.
struct TRepartoZonas {
    int qso = 0;
    int agua = 0;
};
std::optional<TRepartoZonas> RepartoPanelIzquierdo(int disponible);

// The bottom panel for a client width `ancho`: the widths of the "Estado"
// and "Sincro" groups and, when there is room for it, every control of the
// "Audio" and "Sincro" groups. Nothing when the panel is narrower than 600.
struct TRepartoInferior {
    int anchoEstado = 0;
    int anchoSincro = 0;
    // False when the audio group would be narrower than 300: only the two
    // side widths change then.
    bool controles = false;
    // In "Sincro" (altoSincro is its client height).
    QRect labelUTC, barraRanura;
    // In "Audio": positions, and widths where the layout sets them.
    QPoint botonIniciar, botonParar, labelModo, comboModo, labelEntrada, labelSalida, labelVolRX, labelVolTX;
    QRect comboEntrada, comboSalida, nivel, trackRX, trackTX;
};
std::optional<TRepartoInferior> RepartoPanelInferior(int ancho, int altoSincro, int altoLabelUTC,
                                                     int altoBarra);

// The two legend groups in a legend panel of ancho x alto; nothing when
// the panel is narrower than 120.
struct TColocacionLeyenda {
    QRect listaRX;
    QRect miTX;
};
std::optional<TColocacionLeyenda> ColocacionLeyenda(int ancho, int alto);

// One legend row: its group (0 "Lista RX", 1 "Mi TX y respuestas"), its
// dot colours (one, or two side by side) and its text; `punto` and `texto`
// are the positions of the (first) dot and of the label in the group.
struct TFilaLeyenda {
    int grupo = 0;
    std::vector<QColor> colores;
    QString texto;
    QPoint punto;
    QPoint etiqueta;
};
// The legend in table order, with the colours of the theme.
std::vector<TFilaLeyenda> FilasLeyenda(bool oscuro);
// Size of a legend dot.
constexpr int kDiametroPunto = 9;

// The window's bounds from the stored FT8Left, FT8Top, FT8Width and
// FT8Height: nothing unless both the width and the height read as numbers
// above 300; a left or top that does not read keeps the current one.
std::optional<QRect> GeometriaGuardada(const QRect &actual, const QString &left, const QString &top,
                                       const QString &width, const QString &height);

// The window's outer size made to fit the work area: narrowed to the
// area's width less 16 when the area is wider than 200 and the window is
// wider than that; the same for the height.
QSize AjustarTamanoAArea(const QSize &ventana, const QRect &area);
// The window's outer position: moved left/up until its right/bottom edge
// is inside the area, then right/down until its left/top edge is.
QPoint AjustarPosicionAArea(const QRect &ventana, const QRect &area);
// Both: the size first, then the position for that size.
QRect AjustarRectAArea(const QRect &ventana, const QRect &area);
