// The QSL card layout: where each item of a contact lands on the card,
// whether it is drawn, and how its text looks; and the ".prt" text file
// that keeps it.
//
// Units: positions and widths are pixels of the preview window's client
// area (96 per inch on a standard display), font sizes are points.
//
// The file holds one value per line, CR LF after every line. Booleans are
// written "-1"/"0" and read as any integer (0 false) or "True"/"False" in
// any case; integers are decimal; texts are written as they stand. The
// short form has 69 lines (0-68), the full form 74 (the two window
// positions and the digital-card mode added). Lines 37 and 38 are fillers
// of full stops that no reader looks at; each writer uses its own count.
#pragma once

#include "platform/text_codec.h"

#include <QPoint>
#include <QString>

#include <optional>

// One placed item of the card.
struct TCampoTarjeta {
    int Vertical = 0;   // pixels from the top of the card area
    int Horizontal = 0; // pixels from the left of the card area
    bool Mostrar = false;
    bool operator==(const TCampoTarjeta &) const = default;
};

// Typefaces, colours and card sizes are list indexes; -1 is "no selection"
// (an index read from a file that names no entry).
struct TDisenoTarjeta {
    TCampoTarjeta MiIndicativo, Para, Fecha, UTC, Banda, Modo, RST, Operador, TNX, PSE, Nota1, Nota2;
    TCampoTarjeta Checker;
    QString ImagenQSL;
    int TamanoMiIndicativo = 8;
    int TamanoResto = 8;
    int TipoLetra = 0; // 0 "Tahoma", 1 "Times New Roman", 2 "Courier New"
    bool Negrita = false;
    QString TextoNota1;
    int AnchoNota1 = 200;
    int TamanoNota1 = 8;
    QString TextoNota2;
    int AnchoNota2 = 200;
    int TamanoNota2 = 8;
    QString TextoPersonalizado1 = QStringLiteral("Personalizado");
    TCampoTarjeta Personalizado1;
    TCampoTarjeta Personalizado2;
    QString TextoPersonalizado2 = QStringLiteral("Personalizado");
    QString TextoPersonalizado3 = QStringLiteral("Personalizado");
    TCampoTarjeta Personalizado3;
    int ImagenY = 0;
    int ImagenX = 0;
    int TamanoQSL = 0; // 0 "90x140 mm", 1 "100x150 mm"
    int TamanoPara = 8;
    int ColorLetra = 2; // 0 black, 1 white, 2 red
    bool ModoEQSL = false;
    // Screen positions of the editor and the preview windows; empty until
    // a full-form file gave them (the window system then places them).
    std::optional<QPoint> VentanaEditor;
    std::optional<QPoint> VentanaVista;

    // Not part of the layout: the encoding of the last file read, which
    // later saves keep (Windows-1252 unless that file had a byte-order mark).
    orv::TextEncoding Codificacion = orv::TextEncoding::Ansi;

    bool operator==(const TDisenoTarjeta &) const = default;
};

// The list items of the three index fields.
extern const char *const kTiposLetra[3];   // "Tahoma", "Times New Roman", "Courier New"
extern const char *const kColoresLetra[3]; // "Negro", "Blanco", "Rojo"
extern const char *const kTamanosQsl[2];   // "90x140 mm", "100x150 mm"

enum class FormaDiseno { Corta, Completa };

// The writers and the full stops each puts into lines 37 and 38.
struct RellenoDiseno {
    int linea37;
    int linea38;
};
inline constexpr RellenoDiseno kRellenoGuardar{26, 27};
inline constexpr RellenoDiseno kRellenoCerrar{23, 23};
inline constexpr RellenoDiseno kRellenoSeleccionar{21, 24};
inline constexpr RellenoDiseno kRellenoImprimir{28, 28};

// "kartelo.prt" in the program folder.
QString RutaDisenoPorDefecto();

// The lines of the file (without line ends) for the layout.
QStringList LineasDiseno(const TDisenoTarjeta &d, FormaDiseno forma, RellenoDiseno relleno);

// Writes the layout to `ruta`, replacing the file whole and atomically, in
// the layout's encoding. False with a Spanish reason in *error.
bool GuardarDisenoTarjeta(const TDisenoTarjeta &d, const QString &ruta, FormaDiseno forma,
                          RellenoDiseno relleno, QString *error = nullptr);

// Why a read gave up.
struct ErrorLecturaDiseno {
    bool falta = false; // the file does not exist
    int linea = -1;     // the first line that could not be read (-1: the file itself)
    QString texto;      // Spanish, names the file
};

// Reads lines 0-68 of a file into the layout and, when `opcionales`, then
// lines 70-73 and 69 (the window positions, then the digital-card mode).
// Lines 0-68 are taken all or nothing: a file that ends early or holds an
// unreadable number or flag leaves the layout as it was and gives false
// with the reason. The optional lines stop silently at the first missing
// or unreadable value; a window position is taken only with both of its
// coordinates, and the mode only after all four coordinates. An index
// outside its list is read as -1. Lines are read up to 4096 characters.
bool LeerDisenoDeArchivo(TDisenoTarjeta &d, const QString &ruta, bool opcionales,
                         ErrorLecturaDiseno *error = nullptr);

// The default file with its optional lines (the editor's show).
bool LeerDisenoTarjeta(TDisenoTarjeta &d, ErrorLecturaDiseno *error = nullptr);
// Another file, lines 0-68 only: the window positions and the digital-card
// mode keep their values.
bool ImportarDisenoTarjeta(TDisenoTarjeta &d, const QString &ruta, ErrorLecturaDiseno *error = nullptr);
