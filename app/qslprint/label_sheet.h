// The label sheet document: each group of the label queue becomes one
// label drawn from the model's template, the labels placed left to right
// and top to bottom on as many sheets as needed. The document is kept as
// positioned parts and painted on any printer (the preview, a real printer,
// a PDF). Lengths are tenths of a millimetre.
#pragma once

#include "logcore/log_grid.h"
#include "qslprint/label_template.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>

class QPrinter;
class QTextDocument;

// Where one label lands: the sheet (0 = the first) and its top-left corner.
struct TPosicionEtiqueta {
    int pagina = 0;
    int x = 0, y = 0;
    bool operator==(const TPosicionEtiqueta &) const = default;
};

// The sheet geometry of a generation.
struct THojaEtiquetas {
    int modelo = 0; // 0 .. 14: the paper and the gaps
    int x = 0, y = 85;
    int ancho = 700, alto = 350;
};

// Places `cuantas` labels from start position `inicio` (1-based; the
// positions before it are skipped on the first sheet). After a label the
// position moves one label (plus the gap) to the right; a label that would
// pass the paper's right edge starts the next row, and a row that would
// reach the paper's bottom edge starts the next sheet. *paginas gets the
// number of sheets that hold a label (1 when there is none).
QList<TPosicionEtiqueta> ColocarEtiquetas(const THojaEtiquetas &hoja, int inicio, int cuantas, int *paginas);

// The logo folder "etiquetas/logos": the program folder's when it has one,
// else the one shipped beside the program.
QString CarpetaLogosEtiquetas();
// The station logo: "personal.bmp" of the folder, else "_Orv.bmp" (of the
// folder, then the shipped one). A null image and a Spanish reason when
// none can be loaded.
QImage CargarLogoEtiquetas(const QString &carpetaLogos, QString *error = nullptr);

// The contacts of each group, from the queue's columns 1-8, with the own
// callsign and the message.
QList<TDatosEtiqueta> DatosDeGrupos(const TStringGrid &cola, const QList<QList<int>> &grupos,
                                    const QString &miIndicativo, const QString &mensaje);

struct TDocumentoEtiquetas {
    struct Parte {
        int x = 0, y = 0;                     // on the sheet
        std::shared_ptr<QTextDocument> texto; // null for the logo
    };
    struct Etiqueta {
        TPosicionEtiqueta posicion;
        QList<Parte> partes;
    };
    THojaEtiquetas hoja;
    bool recuadro = false; // an outline around every label
    int paginas = 1;
    QImage logo;
    QList<Etiqueta> etiquetas;

    TDocumentoEtiquetas();
    ~TDocumentoEtiquetas();
    TDocumentoEtiquetas(const TDocumentoEtiquetas &);
    TDocumentoEtiquetas(TDocumentoEtiquetas &&) noexcept;
    TDocumentoEtiquetas &operator=(const TDocumentoEtiquetas &);
    TDocumentoEtiquetas &operator=(TDocumentoEtiquetas &&) noexcept;
    QSizeF Papel() const;
};

struct TEntradaHoja {
    THojaEtiquetas hoja;
    QString plantilla;    // path of the template file
    QString carpetaLogos; // where the logo is looked for
    int inicio = 1;
    bool recuadro = false;
};

// Builds the document: reads the template and its parts, fills one copy of
// every text part per label, places the labels. False with a Spanish
// reason naming the file (template, part or logo) and *documento untouched
// when it cannot.
bool GenerarDocumentoEtiquetas(const TEntradaHoja &entrada, const QList<TDatosEtiqueta> &etiquetas,
                               TDocumentoEtiquetas *documento, QString *error);

// The paper of the document on the printer: its own size, portrait, no
// margins.
void PrepararImpresoraEtiquetas(QPrinter &impresora, int modelo);
// Paints every sheet on a printer already set up (begins and ends its own
// painter). False with a Spanish reason when the printer cannot be used.
bool PintarDocumentoEtiquetas(const TDocumentoEtiquetas &documento, QPrinter &impresora,
                              QString *error = nullptr);

// A text part laid out as it is drawn, for a device of `ppp` dots per inch:
// the document's size in tenths of a millimetre for a box `ancho` wide.
QSizeF MedirParteEtiqueta(QTextDocument &texto, double ancho, double ppp = 1200);
