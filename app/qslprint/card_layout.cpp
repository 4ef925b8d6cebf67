/*
 * Turns a card layout into the lines of its text file and back, both driven by one table of reader
 * and writer pairs in which an entry's position is its line number. Reading decodes the file,
 * fills a copy of the layout through the table and hands the copy over at the end; saving asks the
 * same table for the texts, joins them and replaces the file atomically. Moving or inserting a
 * table entry therefore changes the file format and makes existing files read wrongly. The five
 * added lines of the full form stand outside the table and are handled apart.
 */
#include "qslprint/card_layout.h"

#include "platform/atomic_file.h"
#include "platform/program_folder.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <functional>
#include <vector>

const char *const kTiposLetra[3] = {"Tahoma", "Times New Roman", "Courier New"};
const char *const kColoresLetra[3] = {"Negro", "Blanco", "Rojo"};
const char *const kTamanosQsl[2] = {"90x140 mm", "100x150 mm"};

namespace
{

// Must equal the number of entries in the table of LineasCortas(): 12 items of 3 lines give 36,
// and the 33 entries after them give 69. The loops index the table up to this count without
// checking its size.
constexpr int kLineasCortas = 69;
constexpr int kLineasCompletas = 74;
constexpr int kLargoMaximoLinea = 4096;

QString Bool(bool b)
{
    return b ? QStringLiteral("-1") : QStringLiteral("0");
}

QString Int(int v)
{
    return QString::number(v);
}

// A text on one line: a line break inside would shift every later line.
QString Texto(const QString &s)
{
    // The pair CR LF goes first so that it becomes one space; replacing the single characters
    // first would leave two.
    QString r = s;
    r.replace(QLatin1String("\r\n"), QLatin1String(" "));
    r.replace(QLatin1Char('\r'), QLatin1Char(' '));
    r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return r;
}

// Gives no value for an empty line, for trailing text such as "12px" and for a number too big for
// an int. Spaces around the number are accepted.
std::optional<int> LeerEntero(const QString &linea)
{
    const QString t = linea.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

// Tries the two words first and then a 64-bit integer, so "-1", "1" and "7" are true and "0" is
// false. Other text, an empty line included, gives no value and makes the caller refuse the file.
std::optional<bool> LeerBool(const QString &linea)
{
    const QString t = linea.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v != 0;
}

// Keeps two kinds of bad input apart. With three entries "2" gives 2, "3" gives -1 and the file is
// still accepted, while "abc" gives no value and the whole read fails.
std::optional<int> LeerIndice(const QString &linea, int cuantos)
{
    const std::optional<int> v = LeerEntero(linea);
    if (!v)
        return std::nullopt;
    return (*v >= 0 && *v < cuantos) ? *v : -1;
}

// One line of lines 0-68: how to read it into the layout and how to write it.
struct Linea {
    // Gives false when the line has no usable value, and then leaves the field untouched.
    std::function<bool(TDisenoTarjeta &, const QString &)> leer;
    // Empty for the two filler lines, so a caller must not call it for those.
    std::function<QString(const TDisenoTarjeta &)> escribir;
};

// Takes a pointer to a member, so one pair of functions serves whichever int field it is given.
// The factories below work the same way for indexes, flags, texts and the three parts of a placed
// item.
Linea Entero(int TDisenoTarjeta::*campo)
{
    return {[campo](TDisenoTarjeta &d, const QString &s) {
                const auto v = LeerEntero(s);
                if (v)
                    d.*campo = *v;
                return v.has_value();
            },
            [campo](const TDisenoTarjeta &d) { return Int(d.*campo); }};
}

Linea Indice(int TDisenoTarjeta::*campo, int cuantos)
{
    return {[campo, cuantos](TDisenoTarjeta &d, const QString &s) {
                const auto v = LeerIndice(s, cuantos);
                if (v)
                    d.*campo = *v;
                return v.has_value();
            },
            [campo](const TDisenoTarjeta &d) { return Int(d.*campo); }};
}

Linea Marca(bool TDisenoTarjeta::*campo)
{
    return {[campo](TDisenoTarjeta &d, const QString &s) {
                const auto v = LeerBool(s);
                if (v)
                    d.*campo = *v;
                return v.has_value();
            },
            [campo](const TDisenoTarjeta &d) { return Bool(d.*campo); }};
}

Linea Cadena(QString TDisenoTarjeta::*campo)
{
    // Accepts whatever it gets, even an empty line, so a text line cannot make a read fail. Line
    // breaks are replaced on writing only, since a line just split from a file holds none.
    return {[campo](TDisenoTarjeta &d, const QString &s) {
                d.*campo = s;
                return true;
            },
            [campo](const TDisenoTarjeta &d) { return Texto(d.*campo); }};
}

Linea Vertical(TCampoTarjeta TDisenoTarjeta::*campo)
{
    return {[campo](TDisenoTarjeta &d, const QString &s) {
                const auto v = LeerEntero(s);
                if (v)
                    (d.*campo).Vertical = *v;
                return v.has_value();
            },
            [campo](const TDisenoTarjeta &d) { return Int((d.*campo).Vertical); }};
}

Linea Horizontal(TCampoTarjeta TDisenoTarjeta::*campo)
{
    return {[campo](TDisenoTarjeta &d, const QString &s) {
                const auto v = LeerEntero(s);
                if (v)
                    (d.*campo).Horizontal = *v;
                return v.has_value();
            },
            [campo](const TDisenoTarjeta &d) { return Int((d.*campo).Horizontal); }};
}

Linea Mostrar(TCampoTarjeta TDisenoTarjeta::*campo)
{
    return {[campo](TDisenoTarjeta &d, const QString &s) {
                const auto v = LeerBool(s);
                if (v)
                    (d.*campo).Mostrar = *v;
                return v.has_value();
            },
            [campo](const TDisenoTarjeta &d) { return Bool((d.*campo).Mostrar); }};
}

Linea Relleno()
{
    // Reads without looking at the line and has no writer: LineasDiseno() makes the full stops
    // itself, as their count depends on who saves.
    return {[](TDisenoTarjeta &, const QString &) { return true; }, nullptr};
}

// Lines 0-68 in file order.
const std::vector<Linea> &LineasCortas()
{
    // Built on the first call and shared afterwards. The numbers at the ends of lines are file
    // line numbers counted from 0, and the order of the calls has to agree with them.
    static const std::vector<Linea> lineas = [] {
        std::vector<Linea> l;
        for (TCampoTarjeta TDisenoTarjeta::*c :
             {&TDisenoTarjeta::MiIndicativo, &TDisenoTarjeta::Para, &TDisenoTarjeta::Fecha,
              &TDisenoTarjeta::UTC, &TDisenoTarjeta::Banda, &TDisenoTarjeta::Modo, &TDisenoTarjeta::RST,
              &TDisenoTarjeta::Operador, &TDisenoTarjeta::TNX, &TDisenoTarjeta::PSE, &TDisenoTarjeta::Nota1,
              &TDisenoTarjeta::Nota2}) {
            l.push_back(Vertical(c));
            l.push_back(Horizontal(c));
            l.push_back(Mostrar(c));
        }
        l.push_back(Vertical(&TDisenoTarjeta::Checker)); // 36
        l.push_back(Relleno());                          // 37
        l.push_back(Relleno());                          // 38
        l.push_back(Cadena(&TDisenoTarjeta::ImagenQSL)); // 39
        l.push_back(Entero(&TDisenoTarjeta::TamanoMiIndicativo));
        l.push_back(Entero(&TDisenoTarjeta::TamanoResto));
        l.push_back(Indice(&TDisenoTarjeta::TipoLetra, 3));
        l.push_back(Marca(&TDisenoTarjeta::Negrita));
        l.push_back(Cadena(&TDisenoTarjeta::TextoNota1)); // 44
        l.push_back(Entero(&TDisenoTarjeta::AnchoNota1));
        l.push_back(Entero(&TDisenoTarjeta::TamanoNota1));
        l.push_back(Cadena(&TDisenoTarjeta::TextoNota2)); // 47
        l.push_back(Entero(&TDisenoTarjeta::AnchoNota2));
        l.push_back(Entero(&TDisenoTarjeta::TamanoNota2));
        l.push_back(Horizontal(&TDisenoTarjeta::Checker)); // 50
        l.push_back(Mostrar(&TDisenoTarjeta::Checker));
        l.push_back(Cadena(&TDisenoTarjeta::TextoPersonalizado1)); // 52
        l.push_back(Vertical(&TDisenoTarjeta::Personalizado1));
        l.push_back(Horizontal(&TDisenoTarjeta::Personalizado1));
        l.push_back(Mostrar(&TDisenoTarjeta::Personalizado1));
        // Custom item 2 keeps its horizontal position first and its text third.
        l.push_back(Horizontal(&TDisenoTarjeta::Personalizado2)); // 56
        l.push_back(Vertical(&TDisenoTarjeta::Personalizado2));
        l.push_back(Cadena(&TDisenoTarjeta::TextoPersonalizado2));
        l.push_back(Mostrar(&TDisenoTarjeta::Personalizado2));
        l.push_back(Cadena(&TDisenoTarjeta::TextoPersonalizado3)); // 60
        l.push_back(Vertical(&TDisenoTarjeta::Personalizado3));
        l.push_back(Horizontal(&TDisenoTarjeta::Personalizado3));
        l.push_back(Mostrar(&TDisenoTarjeta::Personalizado3));
        // The vertical offset comes before the horizontal one, as with most placed items.
        l.push_back(Entero(&TDisenoTarjeta::ImagenY)); // 64
        l.push_back(Entero(&TDisenoTarjeta::ImagenX));
        l.push_back(Indice(&TDisenoTarjeta::TamanoQSL, 2));
        l.push_back(Entero(&TDisenoTarjeta::TamanoPara));
        l.push_back(Indice(&TDisenoTarjeta::ColorLetra, 3)); // 68
        return l;
    }();
    return lineas;
}

QString Nombre(const QString &ruta)
{
    // A path that ends in a slash has no file name, so the whole path is shown in its place.
    return QFileInfo(ruta).fileName().isEmpty() ? ruta : QFileInfo(ruta).fileName();
}

} // namespace

QString RutaDisenoPorDefecto()
{
    return orv::ProgramFile(QStringLiteral("kartelo.prt"));
}

// Gives 69 lines for the short form and 74 for the full one, in the order in which the reader
// takes them.
QStringList LineasDiseno(const TDisenoTarjeta &d, FormaDiseno forma, RellenoDiseno relleno)
{
    QStringList r;
    const std::vector<Linea> &lineas = LineasCortas();
    for (int i = 0; i < kLineasCortas; ++i) {
        if (i == 37)
            r << QString(relleno.linea37, QLatin1Char('.'));
        else if (i == 38)
            r << QString(relleno.linea38, QLatin1Char('.'));
        else
            r << lineas[i].escribir(d);
    }
    if (forma == FormaDiseno::Completa) {
        // A position not yet known is written as 0, 0, since these lines are found by number and
        // cannot be left out.
        const QPoint editor = d.VentanaEditor.value_or(QPoint());
        const QPoint vista = d.VentanaVista.value_or(QPoint());
        r << Bool(d.ModoEQSL) << Int(editor.x()) << Int(editor.y()) << Int(vista.x()) << Int(vista.y());
    }
    return r;
}

bool GuardarDisenoTarjeta(const TDisenoTarjeta &d, const QString &ruta, FormaDiseno forma,
                          RellenoDiseno relleno, QString *error)
{
    // The text is encoded as the last file read was, so loading and saving a layout keeps the
    // encoding of its file.
    const QString texto = orv::JoinLinesCrLf(LineasDiseno(d, forma, relleno));
    QString motivo;
    if (orv::WriteFileAtomic(ruta, orv::EncodeText(texto, d.Codificacion), &motivo))
        return true;
    if (error)
        *error = QStringLiteral("No se ha podido guardar el diseño de la QSL en \"") + ruta +
                 QStringLiteral("\": ") + motivo;
    return false;
}

bool LeerDisenoDeArchivo(TDisenoTarjeta &d, const QString &ruta, bool opcionales, ErrorLecturaDiseno *error)
{
    // Fills the reason if the caller wants one and gives false, so each failure below can leave in
    // a single statement.
    auto falla = [&](bool falta, int linea, const QString &texto) {
        if (error)
            *error = {falta, linea, texto};
        return false;
    };
    // Tested apart from opening so that a caller can tell a file that does not exist, with falta
    // true, from one that cannot be read.
    if (!QFileInfo::exists(ruta))
        return falla(true, -1,
                     QStringLiteral("No existe el archivo de diseño \"") + ruta + QStringLiteral("\"."));
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return falla(false, -1,
                     QStringLiteral("No se ha podido leer el archivo de diseño \"") + ruta +
                         QStringLiteral("\": ") + f.errorString());
    orv::TextEncoding codificacion = orv::TextEncoding::Ansi;
    QStringList lineas = orv::SplitLines(orv::DecodeText(f.readAll(), &codificacion));
    for (QString &l : lineas)
        if (l.size() > kLargoMaximoLinea)
            l.truncate(kLargoMaximoLinea);

    // Lines 0-68 go into a copy; the layout changes only when all were read.
    TDisenoTarjeta nuevo = d;
    // Starting from a copy of d also keeps the values the file does not give, such as the window
    // positions when the optional lines are not asked for.
    const std::vector<Linea> &lectores = LineasCortas();
    for (int i = 0; i < kLineasCortas; ++i) {
        const QString linea = lineas.value(i);
        if (!lectores[i].leer(nuevo, linea))
            return falla(false, i,
                         QStringLiteral("El archivo de diseño \"") + Nombre(ruta) +
                             QStringLiteral("\" no se puede leer: la línea ") + QString::number(i + 1) +
                             (i >= lineas.size() ? QStringLiteral(" falta.")
                                                 : QStringLiteral(" no tiene un valor válido (\"") +
                                                       linea.left(40) + QStringLiteral("\").")));
    }
    // Set only once the 69 lines were read, so a refused file does not change the encoding of
    // later saves either.
    nuevo.Codificacion = codificacion;

    if (opcionales) {
        // Lines 70-73, then 69: each window position whole, the mode last.
        const auto editorX = LeerEntero(lineas.value(70));
        const auto editorY = LeerEntero(lineas.value(71));
        if (editorX && editorY) {
            nuevo.VentanaEditor = QPoint(*editorX, *editorY);
            const auto vistaX = LeerEntero(lineas.value(72));
            const auto vistaY = LeerEntero(lineas.value(73));
            if (vistaX && vistaY) {
                nuevo.VentanaVista = QPoint(*vistaX, *vistaY);
                if (const auto modo = LeerBool(lineas.value(69)))
                    nuevo.ModoEQSL = *modo;
            }
        }
    }
    // The one place where the caller's layout changes; each failure returns before it.
    d = nuevo;
    return true;
}

bool LeerDisenoTarjeta(TDisenoTarjeta &d, ErrorLecturaDiseno *error)
{
    return LeerDisenoDeArchivo(d, RutaDisenoPorDefecto(), true, error);
}

bool ImportarDisenoTarjeta(TDisenoTarjeta &d, const QString &ruta, ErrorLecturaDiseno *error)
{
    return LeerDisenoDeArchivo(d, ruta, false, error);
}
