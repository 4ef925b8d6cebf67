/*
 * Converts between a row of the log grid and the values shown in the contact editor.
 * `DatosEditorDeFila` unpacks the cells for loading, and `FilaGuardadaEditor` packs the edited
 * values into a copy of the row for saving. Comments and awards use a cell encoding, so the code
 * that reads them and the code that writes them must change together. `FechaHoraEditor` validates
 * the date and time boxes, and `FilaDelContacto` finds a contact's row again by its key.
 */
#include "logbooks/contact_editor_row.h"

#include "logcore/adif_format.h"
#include "logcore/band_plan.h"
#include "logcore/callsign_lookup.h"
#include "logcore/contact.h"
#include "logcore/number_parse.h"
#include "logcore/qso_key.h"

namespace
{

// A piece of a date or time box: digits, with blanks (unfilled places of
// the box) before or after them.
bool PiezaNumerica(const QString &texto, int desde, int largo, int *valor)
{
    // `mid` returns fewer characters when the box is too short, and that is refused here. A piece
    // "3 " passes and gives 3.
    const QString pieza = texto.mid(desde, largo);
    if (pieza.size() != largo)
        return false;
    const QString digitos = pieza.trimmed();
    if (!EsSoloDigitos(digitos))
        return false;
    *valor = digitos.toInt();
    return true;
}

} // namespace

TDatosEditor DatosEditorDeFila(const TStringGrid &g, int fila)
{
    const auto celda = [&](int col) { return g.Cells(col, fila); };
    const auto si = [&](int col) { return celda(col) == QLatin1String("Y"); };
    TDatosEditor d;
    d.Indicativo = celda(kColDistintivo);
    // Taken from the row as it stands, before any edit, so it still identifies the contact if the
    // call or time is changed.
    d.ClaveOriginal = ClaveQSO(g, fila);
    if (IsDecimalText(celda(kColFrecuencia)))
        d.Frecuencia = celda(kColFrecuencia);
    d.RstRecibido = celda(kColRstR);
    d.RstEnviado = celda(kColRstE);
    d.Operador = celda(kColOperador);
    d.Hora = celda(kColUtc);
    d.Fecha = celda(kColFecha);
    d.Banda = celda(kColBanda);
    d.Modo = celda(kColModo);
    // Only an exact "Y" counts as ticked. A blank cell therefore loads as unticked and is saved as
    // "N".
    d.QslEnviada = si(kColQslEnv);
    d.QslRecibida = si(kColQslRec);
    d.ViaQsl = celda(kColQslVia);
    d.EqslEnviada = si(kColEqslEn);
    d.EqslRecibida = si(kColEqslRc);
    d.Nombre = celda(kColNombre);
    d.Direccion1 = celda(kColDireccion1);
    d.Direccion2 = celda(kColDireccion2);
    d.CodigoPostal = celda(kColCp);
    d.Pais = celda(kColPais);
    d.Locator = celda(kColLocator);
    d.Email = celda(kColEmail);
    d.InfoQsl = celda(kColQslInfo);
    d.Comentario = celda(kColComentarios);
    d.Comentario.replace(QLatin1String("\\n"), QLatin1String("\n"), Qt::CaseInsensitive);
    // Every award is written followed by "+", so the piece after the last
    // "+" is empty. A cell that does not end in "+" (written by hand or by
    // another program) keeps its last award: only an empty last piece goes.
    const QString diplomas = celda(kColDiplomas);
    if (!diplomas.isEmpty()) {
        d.Diplomas = diplomas.split(QLatin1Char('+'));
        if (d.Diplomas.constLast().isEmpty())
            d.Diplomas.removeLast();
    }
    return d;
}

QString BandaDeFrecuenciaEditor(const QString &frecuencia)
{
    return NombreBandaDeTextoMhz(frecuencia);
}

// Puts a comment on one line for its cell, with each break written as a backslash and an "n",
// which `DatosEditorDeFila` turns back. CR LF must be replaced before the lone CR, or one Windows
// line break would become two.
QString CeldaDeComentario(const QString &texto)
{
    QString r = texto;
    r.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    r.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    r.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    r.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    r.replace(QLatin1String("\n"), QLatin1String("\\n"));
    return r;
}

// The closing "+" is part of the format: A and B give "A+B+", and an empty list gives an empty
// cell.
QString CeldaDeDiplomas(const QStringList &referencias)
{
    QString r;
    for (const QString &d : referencias)
        r += d + QLatin1Char('+');
    return r;
}

// Reads fixed positions, as in "2024/03/07" and "18:45"; the separators themselves are not
// checked. Impossible values such as 2023/02/30 or 24:10 give `nullopt`. The result is marked as
// UTC, with no local time conversion.
std::optional<QDateTime> FechaHoraEditor(const QString &fecha, const QString &hora)
{
    int y, mo, d, h, mi;
    if (!PiezaNumerica(fecha, 0, 4, &y) || !PiezaNumerica(fecha, 5, 2, &mo) ||
        !PiezaNumerica(fecha, 8, 2, &d) || !PiezaNumerica(hora, 0, 2, &h) || !PiezaNumerica(hora, 3, 2, &mi))
        return std::nullopt;
    const QDate dia(y, mo, d);
    const QTime momento(h, mi);
    if (!dia.isValid() || !momento.isValid())
        return std::nullopt;
    return QDateTime(dia, momento, Qt::UTC);
}

// Tries the remembered row first and searches by key only if the contact is no longer there. Row 0
// and the last row are left out: with a RowCount of 5, rows 1 to 3 are looked at. If keys repeat,
// the remembered row wins, then the lowest one. Callers must handle -1.
int FilaDelContacto(const TStringGrid &grid, int fila, const QString &clave)
{
    const int ultima = grid.RowCount() - 2;
    if (fila >= 1 && fila <= ultima && ClaveQSO(grid, fila) == clave)
        return fila;
    for (int r = 1; r <= ultima; ++r)
        if (ClaveQSO(grid, r) == clave)
            return r;
    return -1;
}

GridRow FilaGuardadaEditor(const GridRow &antes, const TDatosEditor &d, const QDateTime &momento)
{
    // Starting from the old row keeps the columns the editor does not handle. Short rows are
    // padded so that every column index below exists.
    GridRow f = antes;
    while (f.size() < kLogColumns)
        f.append(QString());
    const auto marca = [](bool si) { return si ? QStringLiteral("Y") : QStringLiteral("N"); };
    // The entity and zones are worked out again from the edited call and band, so they follow a
    // corrected call.
    const TContactoActual entidad = damedatos(d.Indicativo, d.Banda);
    f[kColDistintivo] = d.Indicativo;
    f[kColUtc] = momento.toString(QStringLiteral("hh:mm"));
    f[kColFecha] = momento.toString(QStringLiteral("yyyy/MM/dd"));
    f[kColBanda] = d.Banda;
    f[kColModo] = d.Modo;
    f[kColRstE] = d.RstEnviado;
    f[kColRstR] = d.RstRecibido;
    f[kColDxcc] = entidad.Label22;
    f[kColCont] = entidad.Label5;
    f[kColCq] = entidad.Label4;
    f[kColItu] = entidad.Label3;
    f[kColOperador] = d.Operador;
    // Comes from the same `momento` as the date and time cells, so the three agree.
    f[kColUnix] = QString::number(UnixDe(momento));
    f[kColQslEnv] = marca(d.QslEnviada);
    f[kColQslRec] = marca(d.QslRecibida);
    f[kColQslVia] = d.ViaQsl;
    f[kColEqslEn] = marca(d.EqslEnviada);
    f[kColEqslRc] = marca(d.EqslRecibida);
    f[kColNombre] = d.Nombre;
    f[kColDireccion1] = d.Direccion1;
    f[kColDireccion2] = d.Direccion2;
    f[kColCp] = d.CodigoPostal;
    f[kColPais] = d.Pais;
    f[kColLocator] = d.Locator;
    f[kColEmail] = d.Email;
    f[kColQslInfo] = d.InfoQsl;
    f[kColComentarios] = CeldaDeComentario(d.Comentario);
    f[kColDiplomas] = CeldaDeDiplomas(d.Diplomas);
    f[kColFrecuencia] = d.Frecuencia;
    return f;
}
