// The fifteen QSL label models: sticker sheets of A4 or of the smaller
// 160 x 215.6 mm size, each with its label size, the corner of its first
// label, the contacts one label holds and the template that draws a label.
// Choosing a model sets the program-wide label variables that the label
// queue and the label sheet document read. Lengths are tenths of a
// millimetre.
#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

struct TModeloEtiqueta {
    const char *texto;     // the item of the model box
    int qsos;              // contacts per label
    int x, y;              // top-left corner of the first label on the sheet
    int ancho, alto;       // label size
    const char *plantilla; // template file, relative to the program folder
    int ultimoInicio;      // the last position printing may start from
};

constexpr int kModelosEtiqueta = 15;

// Model 0 .. 14; the model table's first row for an index outside it.
const TModeloEtiqueta &ModeloEtiqueta(int indice);
// The fifteen item texts in order.
QStringList TextosModelosEtiqueta();
// Models 7 to 14 are the small sheet, with gaps between their labels.
bool EsHojaPequena(int indice);
// Paper of the model, portrait: 2100 x 2970 (A4) or 1600 x 2156.
QSizeF PapelEtiquetas(int indice);
// Gaps between neighbouring labels: 39 across and 35 down on the small
// sheet, none on A4.
int HuecoHorizontal(int indice);
int HuecoVertical(int indice);

// The program-wide label variables, set by AplicarModeloEtiqueta. Model 0
// is in force until another one is chosen.
extern int QSOsPorEtiqueta;
extern int EtiquetaX;
extern int EtiquetaY;
extern int EtiquetaAncho;
extern int EtiquetaAlto;
extern QString EtiquetaPlantilla;

void AplicarModeloEtiqueta(int indice);
