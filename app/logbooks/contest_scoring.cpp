/*
 * Scores a contest log into a TablaPuntos, whose row 0 holds the band titles, row 1 the points,
 * row 2 the multipliers, and whose column 8 holds the totals. There are two ways to do it.
 * RecalcularConcurso clears the table and counts the log in one pass, remembering which keys each
 * band column has seen. recalcula adds the worth of one contact to what the table already holds,
 * judging it by the rows below; RecontarConcursoPorContactos repeats that for every row. Both
 * build the text "PUNTOS: " from points times multipliers.
 */
#include "logbooks/contest_scoring.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>

namespace
{

bool Digito(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int ValorHex(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool EnBlanco(const QString &s)
{
    return s.trimmed().isEmpty();
}

// A setting of the full recount: trimmed, a whole number, else 0.
int ValorAjuste(const QString &s)
{
    // The full recount takes a bad setting as 0, whereas recalcula throws on the same text through
    // StrToIntOExcepcion.
    int v = 0;
    return StrToIntStrict(s.trimmed(), &v) ? v : 0;
}

// The keys seen, each with one bit per table column it was seen in: one
// lookup per contact, and no key built from band and text.
using Vistos = QHash<QString, quint8>;

// Marks the key as seen in the column; true when it was not seen there yet.
bool Nueva(Vistos &vistos, const QString &clave, int col)
{
    // operator[] creates an unseen key with no bits set. A key seen in columns 1 and 3 holds 2 + 8
    // = 10. The byte has room for columns 0 to 7, enough for the seven band columns; the bit of a
    // column 8 would be lost and the key would count as new every time.
    quint8 &columnas = vistos[clave];
    const quint8 bit = quint8(1u << col);
    if (columnas & bit)
        return false;
    columnas |= bit;
    return true;
}

QString Celda(const TStringGrid &log, int col, int row)
{
    return log.Cells(col, row);
}

} // namespace

// --- Whole numbers ----------------------------------------------------------

bool StrToIntStrict(QStringView texto, int *valor)
{
    // Leading spaces, one sign and one hexadecimal prefix ("$", "x" or "0x") may come first; then
    // digits must run to the very end. So " 59" passes, while "59 " and "5a" do not. `valor` may
    // be null for a mere test and is left alone on failure.
    const qsizetype n = texto.size();
    qsizetype i = 0;
    while (i < n && texto[i] == QLatin1Char(' '))
        ++i;
    bool negativo = false;
    if (i < n && (texto[i] == QLatin1Char('+') || texto[i] == QLatin1Char('-'))) {
        negativo = texto[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n &&
        (texto[i] == QLatin1Char('$') || texto[i] == QLatin1Char('x') || texto[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && texto[i] == QLatin1Char('0') &&
               (texto[i + 1] == QLatin1Char('x') || texto[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Empty text, a lone sign or a bare "0x" ends here, since at least one digit is required.
    if (i >= n)
        return false;
    // Decimal numbers must fit a signed 32-bit value; hexadecimal ones may
    // use all 32 bits and wrap, as the original's did ("$FFFFFFFF" is -1).
    const qint64 limite = hex ? 0xFFFFFFFFLL : (negativo ? 2147483648LL : 2147483647LL);
    qint64 v = 0;
    for (; i < n; ++i) {
        const int d = hex ? ValorHex(texto[i]) : (Digito(texto[i]) ? texto[i].unicode() - u'0' : -1);
        if (d < 0)
            return false;
        // Testing the limit after each digit keeps v far inside 64 bits however long the text is.
        // "2147483648" is refused at its last digit, while "-2147483648" just fits.
        v = v * (hex ? 16 : 10) + d;
        if (v > limite)
            return false;
    }
    if (hex)
        v = qint64(qint32(quint32(v)));
    // The sign is applied after the wrap, so "-$FFFFFFFF" gives 1.
    if (negativo)
        v = -v;
    if (valor)
        *valor = int(v);
    return true;
}

EConversionEntero::EConversionEntero(const QString &texto)
    : std::runtime_error(QStringLiteral("'%1' no es un valor entero válido").arg(texto).toStdString()),
      texto_(texto)
{
}

int StrToIntOExcepcion(const QString &texto)
{
    int v = 0;
    if (!StrToIntStrict(texto, &v))
        throw EConversionEntero(texto);
    return v;
}

// --- Contacts -----------------------------------------------------------------

QString damematri(const QString &dato)
{
    // Cuts the signal report and the character after it off the front. "599 MA01" begins with
    // three digits, so four characters go; in "59 MA01" the first three are "59 ", which
    // StrToIntStrict refuses for its trailing blank, so three go. Both leave "MA01", and a bare
    // "599" leaves empty text.
    if (dato.isEmpty())
        return {};
    const bool tresCifras = StrToIntStrict(QStringView(dato).left(3), nullptr);
    return dato.mid(tresCifras ? 4 : 3);
}

bool EsEntidadEspanola(const QString &entidad)
{
    // The comparison is exact, letter case included, which is why RecalcularConcurso trims and
    // upper-cases the entity before asking.
    static const QSet<QString> espanolas = {
        QStringLiteral("EA"),  QStringLiteral("EA6"), QStringLiteral("EA8"), QStringLiteral("EA9"),
        QStringLiteral("281"), QStringLiteral("21"),  QStringLiteral("29"),  QStringLiteral("32")};
    return espanolas.contains(entidad);
}

QString AreaDeIndicativo(const QString &c)
{
    // Only capitals match, so the caller passes the callsign upper-cased. A callsign beginning
    // "W3" gives "W3", one beginning "VK3" gives "VK3"; anything else gives empty text, which
    // counts as no area.
    if (c.size() >= 2 && c[0] == QLatin1Char('W') && Digito(c[1]))
        return c.left(2);
    if (c.size() >= 3 &&
        (c.startsWith(QLatin1String("VK")) || c.startsWith(QLatin1String("VE")) ||
         c.startsWith(QLatin1String("JA"))) &&
        Digito(c[2]))
        return c.left(3);
    return {};
}

// --- The full recount -----------------------------------------------------------

QStringList BandasDelConcurso(const QStringList &listaBandas, const TStringGrid &log)
{
    constexpr int kMax = 7;
    QStringList bandas;
    QSet<QString> vistas; // upper-cased
    // Keeps the first spelling of a band: "40m" after "40M" adds nothing. The LineaLibre() text is
    // skipped only for items of the list, not for cells of the log.
    const auto anadir = [&](const QString &texto, bool saltarLibre) {
        const QString b = texto.trimmed();
        if (b.isEmpty() || (saltarLibre && b == LineaLibre()))
            return;
        const QString clave = b.toUpper();
        if (vistas.contains(clave))
            return;
        vistas.insert(clave);
        bandas << b;
    };
    for (const QString &item : listaBandas) {
        if (bandas.size() >= kMax)
            break;
        anadir(item, true);
    }
    // The last row is the entry row and no contact, hence RowCount() - 2. The log fills only the
    // places the list has left: after five listed bands, at most two more come from contacts.
    for (int r = 1; r <= log.RowCount() - 2 && bandas.size() < kMax; ++r)
        anadir(Celda(log, kColBanda, r), false);
    if (bandas.isEmpty())
        bandas = {QStringLiteral("80M"), QStringLiteral("40M"), QStringLiteral("20M"), QStringLiteral("15M"),
                  QStringLiteral("10M")};
    return bandas;
}

int ColumnaDeBanda(TablaPuntos &tabla, const QString &banda)
{
    // All titles are searched before a free column is taken. In a single pass, a free column
    // standing before the band's own would be given the same band a second time.
    for (int c = 1; c <= 7; ++c)
        if (tabla.at(c, 0).trimmed().compare(banda, Qt::CaseInsensitive) == 0)
            return c;
    for (int c = 1; c <= 7; ++c) {
        const QString t = tabla.at(c, 0).trimmed();
        if (t.isEmpty() || t == LineaLibre()) {
            tabla.at(c, 0) = banda;
            return c;
        }
    }
    // Seven other bands hold the columns. The 0 makes RecalcularConcurso leave the contact out of
    // the count altogether.
    return 0;
}

ResultadoConcurso RecalcularConcurso(const TStringGrid &log, const QStringList &listaBandas,
                                     const TCamposConcurso &campos, const TEntidadDeIndicativo &entidadDe,
                                     TablaPuntos &tabla)
{
    const QStringList bandas = BandasDelConcurso(listaBandas, log);
    // At most seven bands come back, so value() gives column 8 an empty title, and "T" has to be
    // set after the loop.
    for (int c = 1; c <= 8; ++c) {
        tabla.at(c, 0) = bandas.value(c - 1);
        tabla.at(c, 1).clear();
        tabla.at(c, 2).clear();
    }
    tabla.at(8, 0) = QStringLiteral("T");

    const int puntosEa = ValorAjuste(campos.puntosea);
    const int puntosDx = ValorAjuste(campos.puntosdx);
    const int multiDx = ValorAjuste(campos.multidx);
    const int multiMatricula = ValorAjuste(campos.multimatricula);

    // A band always finds the same column, so "band|key" sets come down to
    // keys seen per column.
    std::array<qint64, 9> puntos{}, multis{};
    Vistos llamadas, entidades, matriculas, areas;
    llamadas.reserve(std::max(0, log.RowCount() - 2));
    QHash<QString, QString> entidadBuscada; // callsign -> entity, for blank DXCC cells
    QHash<QString, int> columnaDe;          // band as in the log -> its column

    for (int r = 1; r <= log.RowCount() - 2; ++r) {
        const QString banda = Celda(log, kColBanda, r).trimmed();
        if (banda.isEmpty())
            continue;
        // A band keeps the column it found first (a title, once given, never
        // changes during the count).
        auto hallada = columnaDe.constFind(banda);
        if (hallada == columnaDe.constEnd())
            hallada = columnaDe.insert(banda, ColumnaDeBanda(tabla, banda));
        const int col = hallada.value();
        if (col == 0)
            continue;

        const QString llamada = Celda(log, kColDistintivo, r).trimmed().toUpper();
        QString entidad = Celda(log, kColDxcc, r).trimmed().toUpper();
        // A filled DXCC cell wins over the lookup. The lookup runs once per callsign, as an empty
        // answer is remembered too. `entidadDe` may be unset; the entity then stays blank, and the
        // contact earns the DX points but no entity multiplier.
        if (entidad.isEmpty() && !llamada.isEmpty() && entidadDe) {
            auto it = entidadBuscada.constFind(llamada);
            if (it == entidadBuscada.constEnd())
                it = entidadBuscada.insert(llamada, entidadDe(llamada).trimmed().toUpper());
            entidad = it.value();
        }
        const bool espanola = EsEntidadEspanola(entidad);

        const size_t k = size_t(col);
        // A callsign scores once per band whatever the date, unlike in recalcula, which compares
        // the date as well.
        if (!llamada.isEmpty() && Nueva(llamadas, llamada, col))
            puntos[k] += espanola ? puntosEa : puntosDx;
        if (!entidad.isEmpty() && Nueva(entidades, entidad, col))
            multis[k] += multiDx;
        if (espanola) {
            const QString matricula = damematri(Celda(log, kColRstR, r));
            if (!EnBlanco(matricula) && Nueva(matriculas, matricula.toUpper(), col))
                multis[k] += multiMatricula;
        }
        // A call area counts on top of the entity and is also worth multiDx. With multiDx at 1,
        // the first "W3" contact on a band where its entity is new adds 2.
        if (campos.distritos == 1) {
            const QString area = AreaDeIndicativo(llamada);
            if (!area.isEmpty() && Nueva(areas, area, col))
                multis[k] += multiDx;
        }
    }

    const auto texto = [](qint64 v) { return v > 0 ? QString::number(v) : QString(); };
    ResultadoConcurso res;
    for (int c = 1; c <= 7; ++c) {
        const qint64 p = puntos[size_t(c)], m = multis[size_t(c)];
        // A band that earned nothing loses its title too, so the table shows only bands that
        // count.
        if (p == 0 && m == 0) {
            for (int f = 0; f < 3; ++f)
                tabla.at(c, f).clear();
            continue;
        }
        tabla.at(c, 1) = texto(p);
        tabla.at(c, 2) = texto(m);
        res.puntos += p;
        res.multiplicador += m;
    }
    tabla.at(8, 1) = texto(res.puntos);
    tabla.at(8, 2) = texto(res.multiplicador);
    // The sums over all bands are multiplied, not each band by itself: 5 points and 2 multipliers
    // on one band with 3 and 1 on another give 8 x 3 = 24. Without any multiplier the result is 0.
    res.texto = QStringLiteral("PUNTOS: ") + QString::number(res.puntos * res.multiplicador);
    return res;
}

// --- The per-contact step ----------------------------------------------------------

namespace
{

void Sumar(TablaPuntos &tabla, int fila)
{
    // Cells that hold no whole number, blank ones among them, add nothing. The total is always
    // written as a number, "0" included, because recalcula converts column 8 with
    // StrToIntOExcepcion, which throws on a blank.
    qint64 suma = 0;
    for (int c = 1; c <= 7; ++c) {
        int v = 0;
        if (StrToIntStrict(tabla.at(c, fila), &v))
            suma += v;
    }
    tabla.at(8, fila) = QString::number(suma);
}

// True when no row after `inicio` (up to the entry row) matches; false
// when one does or when `inicio` has no row after it.
template <class Coincide> bool NingunaPosterior(const TStringGrid &log, int inicio, Coincide coincide)
{
    const int ultima = log.RowCount() - 1;
    // The entry row is the last one, so a call for it finds nothing below and earns no value under
    // any rule.
    if (inicio + 1 > ultima)
        return false;
    // Because only the rows below are searched, a repeated contact is credited at its lowest row:
    // of two equal ones in rows 4 and 9, row 4 earns nothing and row 9 may earn the value.
    for (int j = ultima; j > inicio && j >= 0; --j)
        if (coincide(j))
            return false;
    return true;
}

// Adds a rule's value into the band's column of row `fila`: the first
// column 1-8 titled exactly with the band, else the first column 1-9 with a
// blank title, which takes the band.
void Anotar(TablaPuntos &tabla, const QString &banda, int fila, int valor)
{
    for (int c = 1; c <= 8; ++c) {
        if (tabla.at(c, 0) != banda)
            continue;
        QString &celda = tabla.at(c, fila);
        // A blank cell has to become "0" before the addition, as StrToIntOExcepcion throws on
        // empty text.
        if (EnBlanco(celda))
            celda = QStringLiteral("0");
        celda = QString::number(StrToIntOExcepcion(celda) + valor);
        return;
    }
    // Reached only when no title equals the band. If no title is blank either, the table stays as
    // it was.
    for (int c = 1; c <= 9; ++c) {
        if (!EnBlanco(tabla.at(c, 0)))
            continue;
        tabla.at(c, 0) = banda;
        tabla.at(c, fila) = QString::number(valor);
        return;
    }
}

} // namespace

void sumapuntos(TablaPuntos &tabla)
{
    Sumar(tabla, 1);
}

void sumamultiplicador(TablaPuntos &tabla)
{
    Sumar(tabla, 2);
}

QString recalcula(const TStringGrid &log, const TCamposConcurso &campos,
                  const TEntidadDeIndicativo &entidadDe, TablaPuntos &tabla, const QString &indi,
                  const QString &banda, const QString &fecha, const QString &matricula, int inicio)
{
    // The entity comes from the lookup, not from the contact's own DXCC cell. The settings must be
    // whole numbers: a rule that is due converts its setting with StrToIntOExcepcion, and the
    // exception leaves with the earlier rules already written into the table.
    const QString entidad = entidadDe ? entidadDe(indi) : QString();
    const bool espanola = EsEntidadEspanola(entidad);
    const auto banda4 = [&](int j) { return Celda(log, kColBanda, j) == banda; };
    const QString cero = QStringLiteral("0");

    if (campos.multidx != cero) {
        // A value of 0 is passed to Anotar as well, so that the band gets its column and a numeric
        // cell even when the contact earns nothing.
        int valor = 0;
        if (NingunaPosterior(log, inicio,
                             [&](int j) { return Celda(log, kColDxcc, j) == entidad && banda4(j); }))
            valor += StrToIntOExcepcion(campos.multidx);
        Anotar(tabla, banda, 2, valor);
        sumamultiplicador(tabla);
    }

    if (campos.multimatricula != cero) {
        int valor = 0;
        if (espanola && NingunaPosterior(log, inicio, [&](int j) {
                return damematri(Celda(log, kColRstR, j)) == matricula && banda4(j);
            }))
            valor += StrToIntOExcepcion(campos.multimatricula);
        Anotar(tabla, banda, 2, valor);
        sumamultiplicador(tabla);
    }

    {
        // The points rule has no switch and runs for every contact. Callsign, date and band must
        // all match for a later row to take the points, so the same station on another day scores
        // again.
        int valor = 0;
        if (NingunaPosterior(log, inicio, [&](int j) {
                return Celda(log, kColDistintivo, j) == indi && Celda(log, kColFecha, j) == fecha &&
                       banda4(j);
            }))
            valor = StrToIntOExcepcion(espanola ? campos.puntosea : campos.puntosdx);
        Anotar(tabla, banda, 1, valor);
        sumapuntos(tabla);
    }

    if (campos.distritos == 1) {
        int valor = 0;
        // This test and the next exclude each other by their first letters, so a contact earns at
        // most one area. Its worth is multidx, as in the full recount.
        if (indi.size() >= 2 && indi[0] == QLatin1Char('W') && Digito(indi[1])) {
            const QString prefijo = indi.left(2);
            if (NingunaPosterior(log, inicio, [&](int j) {
                    return Celda(log, kColDistintivo, j).left(2) == prefijo && banda4(j);
                }))
                valor += StrToIntOExcepcion(campos.multidx);
        }
        if (indi.size() >= 3 &&
            (indi.startsWith(QLatin1String("VK")) || indi.startsWith(QLatin1String("VE")) ||
             indi.startsWith(QLatin1String("JA"))) &&
            Digito(indi[2])) {
            const QString prefijo = indi.left(3);
            if (NingunaPosterior(log, inicio, [&](int j) {
                    return Celda(log, kColDistintivo, j).left(3) == prefijo && banda4(j);
                }))
                valor += StrToIntOExcepcion(campos.multidx);
        }
        Anotar(tabla, banda, 2, valor);
        sumamultiplicador(tabla);
    }

    if (campos.distritosea == 1) {
        static const QStringList prefijosEa = {
            QStringLiteral("EA"), QStringLiteral("EB"), QStringLiteral("EC"), QStringLiteral("EH"),
            QStringLiteral("EG"), QStringLiteral("ED"), QStringLiteral("AO"), QStringLiteral("AM")};
        int valor = 0;
        // The district is the third character, "1" to "9", whichever listed prefix stands before
        // it: "EA5" and "EB5" both mean district "5" and share one multiplier per band.
        if (indi.size() >= 3 && prefijosEa.contains(indi.left(2)) && indi[2] >= QLatin1Char('1') &&
            indi[2] <= QLatin1Char('9')) {
            const QString distrito = indi.mid(2, 1);
            if (NingunaPosterior(log, inicio, [&](int j) {
                    return Celda(log, kColDistintivo, j).mid(2, 1) == distrito && banda4(j);
                }))
                valor += StrToIntOExcepcion(campos.multiea);
        }
        Anotar(tabla, banda, 2, valor);
        sumamultiplicador(tabla);
    }

    // A column whose points are still "0" is given up: without its title it is free again, and
    // Anotar can hand it to another band. Column 8 is left out because its totals are read next.
    for (int c = 1; c <= 7; ++c)
        if (tabla.at(c, 1) == cero)
            for (int f = 0; f < 3; ++f)
                tabla.at(c, f).clear();
    // The product is taken in 64 bits because two 32-bit totals can exceed their own range: 100000
    // x 50000 is 5000000000. Both cells must hold numbers by now, or the conversion throws.
    const qint64 total = qint64(StrToIntOExcepcion(tabla.at(8, 1))) * StrToIntOExcepcion(tabla.at(8, 2));
    return QStringLiteral("PUNTOS: ") + QString::number(total);
}

QString RecontarConcursoPorContactos(const TStringGrid &log, const TCamposConcurso &campos,
                                     const TEntidadDeIndicativo &entidadDe, TablaPuntos &tabla)
{
    // recalcula adds to what it finds, so old sums must go first or a second recount would double
    // them. The test covers the total column only when it has a title. A title is kept here, but
    // recalcula clears it again while its points are "0", so bands may end up in other columns.
    for (int c = 1; c <= 8; ++c)
        if (!tabla.at(c, 0).isEmpty()) {
            tabla.at(c, 1) = QStringLiteral("0");
            tabla.at(c, 2) = QStringLiteral("0");
        }
    QString texto;
    // Every row that exists, the entry row last; never a row past the grid.
    for (int i = 1; i < log.RowCount(); ++i)
        texto =
            recalcula(log, campos, entidadDe, tabla, Celda(log, kColDistintivo, i), Celda(log, kColBanda, i),
                      Celda(log, kColFecha, i), damematri(Celda(log, kColRstR, i)), i);
    // This is the text of the last call, which already covers every row. It stays empty when the
    // grid has nothing below its heading row.
    return texto;
}
