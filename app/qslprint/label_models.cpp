/*
 * Holds the table of label sheets and answers questions about a model by its index in that table.
 * AplicarModeloEtiqueta copies one row into the shared variables, while paper size and gaps are
 * not stored there and must be asked for with the same index.
 */
#include "qslprint/label_models.h"

namespace
{

// The last start of each model is its number of labels per sheet, so the
// last label of a sheet can be used as well.
constexpr TModeloEtiqueta kModelos[kModelosEtiqueta] = {
    {"APLI 70x35 (24-DINA4) 1 QSO - Logo", 1, 0, 85, 700, 350, "etiquetas/etiq35x70_1q_l.lab", 24},
    {"APLI 70x35 (24-DINA4) 3 QSO", 3, 0, 85, 700, 350, "etiquetas/etiq35x70_3q.lab", 24},
    {"APLI 70x35 (24-DINA4) 4 QSO", 4, 0, 85, 700, 350, "etiquetas/etiq35x70_4q.lab", 24},
    {"APLI 105x35 (16-DINA4) 4 QSO - Logo", 4, 0, 85, 1050, 350, "etiquetas/etiq35x105_4q_l.lab", 16},
    {"APLI 48.5x25.4 (44-DINA4) 1 QSO", 1, 80, 88, 485, 254, "etiquetas/etiq48x25_1q.lab", 44},
    {"APLI 70x42.4 (21-DINA4) 7 QSO", 7, 0, 0, 700, 424, "etiquetas/etiq70x42_7q.lab", 21},
    {"APLI 70x42.4 (21-DINA4) 3 QSO - Logo", 3, 0, 0, 700, 424, "etiquetas/etiq70x42_3q_l.lab", 21},
    {"GENERICO 75x50 (8-DINA5) 1 QSO - Logo", 1, 39, 25, 750, 480, "etiquetas/etiq50x75_1q_l.lab", 8},
    {"GENERICO 75x50 (8-DINA5) 1 QSO", 1, 39, 25, 750, 480, "etiquetas/etiq50x75_1q.lab", 8},
    {"GENERICO 75x50 (8-DINA5) 3 QSO - Logo", 3, 39, 25, 750, 480, "etiquetas/etiq50x75_3q_l.lab", 8},
    {"GENERICO 75x50 (8-DINA5) 3 QSO", 3, 39, 25, 750, 480, "etiquetas/etiq50x75_3q.lab", 8},
    {"GENERICO 75x50 (8-DINA5) 4 QSO - Logo", 4, 39, 25, 750, 480, "etiquetas/etiq50x75_4q_l.lab", 8},
    {"GENERICO 75x50 (8-DINA5) 4 QSO", 4, 39, 25, 750, 480, "etiquetas/etiq50x75_4q.lab", 8},
    {"GENERICO 75x50 (8-DINA5) 6 QSO - Logo", 6, 39, 25, 750, 480, "etiquetas/etiq50x75_6q_l.lab", 8},
    {"GENERICO 75x50 (8-DINA5) 6 QSO", 6, 39, 25, 750, 480, "etiquetas/etiq50x75_6q.lab", 8},
};

} // namespace

int QSOsPorEtiqueta = kModelos[0].qsos;
int EtiquetaX = kModelos[0].x;
int EtiquetaY = kModelos[0].y;
int EtiquetaAncho = kModelos[0].ancho;
int EtiquetaAlto = kModelos[0].alto;
QString EtiquetaPlantilla = QString::fromLatin1(kModelos[0].plantilla);

const TModeloEtiqueta &ModeloEtiqueta(int indice)
{
    if (indice < 0 || indice >= kModelosEtiqueta)
        indice = 0;
    return kModelos[indice];
}

QStringList TextosModelosEtiqueta()
{
    QStringList r;
    for (const TModeloEtiqueta &m : kModelos)
        r << QString::fromUtf8(m.texto);
    return r;
}

// Depends on the table keeping its small sheets from row 7 to the end, so a row inserted before
// them means changing the 7. An index outside the table counts as A4, which agrees with
// ModeloEtiqueta falling back to row 0.
bool EsHojaPequena(int indice)
{
    return indice >= 7 && indice < kModelosEtiqueta;
}

QSizeF PapelEtiquetas(int indice)
{
    // Model 7 as a check: two labels across take 39 + 750 + 39 + 750 = 1578 of 1600, and four down
    // take 25 + 4 x 480 + 3 x 35 = 2050 of 2156, which makes its 8 labels.
    return EsHojaPequena(indice) ? QSizeF(1600, 2156) : QSizeF(2100, 2970);
}

int HuecoHorizontal(int indice)
{
    return EsHojaPequena(indice) ? 39 : 0;
}

int HuecoVertical(int indice)
{
    return EsHojaPequena(indice) ? 35 : 0;
}

void AplicarModeloEtiqueta(int indice)
{
    // An index outside the table resets the variables to model 0 instead of leaving them as they
    // were.
    const TModeloEtiqueta &m = ModeloEtiqueta(indice);
    QSOsPorEtiqueta = m.qsos;
    EtiquetaX = m.x;
    EtiquetaY = m.y;
    EtiquetaAncho = m.ancho;
    EtiquetaAlto = m.alto;
    EtiquetaPlantilla = QString::fromLatin1(m.plantilla);
}
