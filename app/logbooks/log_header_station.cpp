/*
 * Judges whether a header names a real station or contains damaged text, and rebuilds a header
 * around a given callsign. The checks only read the lines. The rebuild returns a new list and
 * writes no file, so saving is left to the caller. It composes a fresh header when nothing usable
 * is left, and otherwise upgrades the old one and repairs its name, callsign and operators.
 */
#include "logbooks/log_header_station.h"

#include "logbooks/log_header.h"

#include <algorithm>

bool EsIndicativoProvisional(const QString &indicativo)
{
    // Case and surrounding blanks are ignored, so " n0call" also counts as provisional.
    return indicativo.trimmed().compare(IndicativoProvisional(), Qt::CaseInsensitive) == 0;
}

namespace
{

bool LineaVacia(const QString &line)
{
    const QString t = line.trimmed();
    return t.isEmpty() || t == LineaLibre();
}

// The operator count of line 3 when it is a whole number from 1 up.
int OperadoresDeclarados(const QStringList &lines)
{
    if (lines.size() <= LineaCab::NumOperadores)
        return 0;
    bool ok = false;
    const int n = lines[LineaCab::NumOperadores].trimmed().toInt(&ok);
    // A count of 15 gives 10 and -2 gives 0, so loops over the result stay within the operator
    // lines.
    return ok ? std::clamp(n, 0, LineaCab::MaxOperadores) : 0;
}

} // namespace

bool CabeceraSinEstacion(const QStringList &lines)
{
    if (lines.size() <= LineaCab::Indicativo)
        return true;
    const QString &indicativo = lines[LineaCab::Indicativo];
    if (LineaVacia(indicativo) || EsIndicativoProvisional(indicativo))
        return true;
    const int n = OperadoresDeclarados(lines);
    // Only a provisional operator counts as missing here; a blank or "--" operator does not. The
    // size check covers a header that ends before its declared operators.
    for (int i = 0; i < n && LineaCab::PrimerOperador + i < lines.size(); ++i)
        if (EsIndicativoProvisional(lines[LineaCab::PrimerOperador + i]))
            return true;
    return false;
}

bool CabeceraDanada(const QStringList &lines)
{
    for (const QString &line : lines)
        for (const QChar ch : line) {
            const char16_t c = ch.unicode();
            // Refuses control characters except the tab, and U+FFFD, the mark decoders put in
            // place of unreadable input. Accented letters such as "é" (U+00E9) lie above the range
            // and pass.
            if ((c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD)
                return true;
        }
    return false;
}

QStringList ReconstruirCabecera(const QStringList &lines, const QString &nombre, const QString &indicativo)
{
    // all_of is true for an empty list, so a header without lines also gets a fresh one.
    if (std::all_of(lines.cbegin(), lines.cend(), LineaVacia)) {
        DatosLibroNuevo d;
        d.nombre = nombre;
        d.dme = QStringLiteral("0");
        d.indicativo = indicativo;
        d.operadores = QStringList{indicativo};
        ValoresConcurso &v = d.valores;
        for (QString *campo :
             {&v.puntosEa, &v.puntosDx, &v.multiDx, &v.multiMatricula, &v.indicativoPuntos, &v.multiEa})
            *campo = QStringLiteral("0");
        d.bandas = BandasEstandar();
        d.modos = ModosEstandar();
        return ComponerCabecera(d);
    }
    QStringList out = lines;
    ActualizarCabecera(out, nombre, false);
    // The upgrade leaves headers of 92 lines or more alone, so one of 95 lines still needs six
    // here.
    while (out.size() < kLineasCabecera)
        out << LineaLibre();
    if (LineaVacia(out[LineaCab::Nombre]))
        out[LineaCab::Nombre] = nombre;
    // Replaces even a valid callsign, and comes after the padding so that the line exists.
    out[LineaCab::Indicativo] = indicativo;
    int n = OperadoresDeclarados(out);
    if (n == 0) {
        n = 1;
        out[LineaCab::NumOperadores] = QStringLiteral("1");
        out[LineaCab::PrimerOperador] = indicativo;
    }
    for (int i = 0; i < n; ++i) {
        QString &op = out[LineaCab::PrimerOperador + i];
        // A later "--" is kept, but the first operator must be a name. With a count of 3, the
        // lines "N0CALL", "--" and "" become the callsign, "--" and the callsign.
        if (op.trimmed().isEmpty() || EsIndicativoProvisional(op) || (i == 0 && LineaVacia(op)))
            op = indicativo;
    }
    return out;
}
