// A QSL label template (".lab" in the folder "etiquetas") and the filling of
// its text parts. The template is one value per line:
//
//   P                      number of parts
//   then for each part:    file name (inside "etiquetas"),
//                          horizontal offset, vertical offset (0.1 mm)
//
// A part named "....bmp" is the station logo; every other part is an HTML
// file whose text may hold placeholders. Placeholders are matched without
// regard to letter case and are replaced in the document's text, so a value
// takes the format of the placeholder it replaces and is never read as
// markup.
#pragma once

#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

struct TParteEtiqueta {
    QString archivo; // the name as the template gives it
    int x = 0, y = 0;
    bool logo = false;
    QString html; // the part's text, for a text part
};

struct TPlantillaEtiqueta {
    QList<TParteEtiqueta> partes;
};

// The folder of the templates and parts: "etiquetas" of the program folder,
// else the one shipped beside the program.
QString CarpetaEtiquetas();

// True for a plain file name: no folder separator, no "..".
bool NombreParteValido(const QString &nombre);

// Reads a template and the text of every part it names. `ruta` is the
// template's path; parts are looked for in the template's own folder.
// False with a Spanish reason naming the file when the template cannot be
// read, a number is missing or is not one, a part name is not a plain file
// name, or a part cannot be read.
bool LeerPlantillaEtiqueta(const QString &ruta, TPlantillaEtiqueta *plantilla, QString *error);

// One contact of a label, as the queue holds it.
struct TContactoEtiqueta {
    QString indicativo, via, fecha, utc, banda, modo, rst, qsl;
};

// What a label's placeholders are filled with.
struct TDatosEtiqueta {
    QList<TContactoEtiqueta> contactos; // at most 7, in the group's order
    QString miIndicativo;               // the own callsign ("[MIINDI]" adds a blank)
    QString mensaje;
};

// `texto` with leading blanks up to `ancho` characters; longer texts and
// empty ones unchanged.
QString AlinearDerecha(const QString &texto, int ancho);

// The text that replaces one placeholder ("[mo1]", "[MIINDI]", ...; any
// letter case), nothing when the text is no placeholder. The places a label
// has no contact for give an empty text.
std::optional<QString> ValorMarcador(const QString &marcador, const TDatosEtiqueta &datos);

// Replaces every placeholder of the document, from the start to the end in
// one pass: the text put in is never searched again.
void RellenarMarcadores(QTextDocument &documento, const TDatosEtiqueta &datos);
