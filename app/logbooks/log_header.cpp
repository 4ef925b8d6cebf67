/*
 * Converts a log book's header between its positional text lines, the file on disk and the
 * structures the windows use. Reading goes from file to lines, then an old header is upgraded in
 * memory, and only after that are settings, bands and the score table taken out. Writing runs the
 * other way, from the collected data to a full set of lines and then to one guarded file
 * replacement. The functions keep no state between calls apart from constant tables. Both blank
 * text and "--" can stand for an unset value, and the functions differ in which of the two they
 * accept.
 */
#include "logbooks/log_header.h"

#include "logbooks/log_header_station.h"
#include "logbooks/log_paths.h"
#include "logcore/book_lock.h"
#include "platform/atomic_file.h"
#include "platform/text_codec.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

QString LineaLibre()
{
    return QStringLiteral("--");
}

// The order matters: kBandaEstandarInicial is an index into this list, and entry 3 is "40M", so a
// band inserted before it would move the default selection. The length equals LineaCab::NumBandas,
// so the whole list fits into a header.
const QStringList &BandasEstandar()
{
    static const QStringList bandas = {
        QStringLiteral("160M"), QStringLiteral("80M"), QStringLiteral("60M"),  QStringLiteral("40M"),
        QStringLiteral("30M"),  QStringLiteral("20M"), QStringLiteral("17M"),  QStringLiteral("15M"),
        QStringLiteral("12M"),  QStringLiteral("11M"), QStringLiteral("10M"),  QStringLiteral("6M"),
        QStringLiteral("4M"),   QStringLiteral("2M"),  QStringLiteral("70CM"), QStringLiteral("23CM"),
        QStringLiteral("13CM"), QStringLiteral("6CM"), QStringLiteral("3CM"),  QStringLiteral("1.5CM"),
        QStringLiteral("6MM")};
    return bandas;
}

// Only the first NumModos entries fit into a header, so a book composed from this list stores
// "SSB" to "FT8".
const QStringList &ModosEstandar()
{
    static const QStringList modos = {
        QStringLiteral("SSB"),  QStringLiteral("CW"),  QStringLiteral("AM"),  QStringLiteral("FM"),
        QStringLiteral("RTTY"), QStringLiteral("PSK"), QStringLiteral("ROS"), QStringLiteral("SSTV"),
        QStringLiteral("FT4"),  QStringLiteral("FT8"), QStringLiteral("FT2"), QStringLiteral("DIGITALVOICE"),
        QStringLiteral("OTRO")};
    return modos;
}

QStringList CabeceraVacia()
{
    QStringList lines;
    lines.reserve(kLineasCabecera);
    for (int i = 0; i < kLineasCabecera; ++i)
        lines << LineaLibre();
    return lines;
}

// On failure *lines keeps its former content. Success says nothing about the number of lines, so
// callers must check the size before indexing.
bool LeerCabecera(const QString &path, QStringList *lines, QString *error)
{
    QString text;
    if (!orv::ReadTextFile(path, &text)) {
        if (error)
            *error = QStringLiteral("No se puede leer el fichero %1").arg(path);
        return false;
    }
    *lines = orv::SplitLines(text);
    return true;
}

bool EscribirCabecera(const QString &path, const QStringList &lines, QString *error)
{
    // The header is half of its book: another program that holds the book
    // keeps its own header in memory and would go on under the wrong one.
    const EscrituraDeLibro escritura(RutaContactosDe(path));
    if (!escritura.Permitida()) {
        if (error)
            *error = escritura.Mensaje();
        return false;
    }
    // The guard above is a named local, so it stays alive until this write has finished.
    return orv::WriteFileAtomic(path, orv::ToCp1252(orv::JoinLinesCrLf(lines)), error);
}

QString IndicativoProvisional()
{
    return QStringLiteral("N0CALL");
}

void ActualizarCabecera(QStringList &lines, const QString &nombre, bool concurso)
{
    // An upgraded header has 101 lines, so a second call stops here and cannot reset the contest
    // values again.
    if (lines.size() >= kLineasCabeceraActual)
        return;
    // mid() returns fewer than five lines when the header is shorter, and the loop below relies on
    // that size.
    const QStringList kept = lines.mid(0, 5);
    lines = CabeceraVacia();
    for (int i = 0; i < kept.size(); ++i)
        lines[i] = kept[i];

    // A line the old header did not have counts as empty: a two-line
    // header must still come out with a callsign and an operator count.
    const auto fillIfEmpty = [&lines, &kept](int i, const QString &value) {
        if (i >= kept.size() || lines[i].trimmed().isEmpty())
            lines[i] = value;
    };
    fillIfEmpty(LineaCab::Nombre, nombre);
    fillIfEmpty(LineaCab::Dme, QStringLiteral("0"));
    fillIfEmpty(LineaCab::Indicativo, IndicativoProvisional());
    fillIfEmpty(LineaCab::NumOperadores, QStringLiteral("1"));
    fillIfEmpty(LineaCab::PrimerOperador, IndicativoProvisional());

    lines[LineaCab::Concurso] = concurso ? QStringLiteral("Si") : QStringLiteral("No");
    lines[LineaCab::PuntosEa] = QStringLiteral("2");
    for (int i : {LineaCab::PuntosDx, LineaCab::MultiDx, LineaCab::MultiMatricula, LineaCab::IndicativoMulti})
        lines[i] = QStringLiteral("1");
    lines[LineaCab::Intercambio] = QString();
    lines[LineaCab::IndicativoPuntos] = QStringLiteral("0");
    lines[LineaCab::MultiOperador] = QStringLiteral("0");
    for (int i : {LineaCab::MultiBanda, LineaCab::MultiDistritos, 25})
        lines[i] = QStringLiteral("1");
    const QStringList defaultBands = {QStringLiteral("80M"), QStringLiteral("40M"), QStringLiteral("20M"),
                                      QStringLiteral("15M"), QStringLiteral("10M")};
    for (int i = 0; i < defaultBands.size(); ++i) {
        lines[LineaCab::TablaBandas + i] = defaultBands[i];
        lines[LineaCab::PrimeraBanda + i] = defaultBands[i];
    }
    lines[LineaCab::TablaBandas + 5] = QString();
    lines[LineaCab::TablaBandas + 6] = QString();
    for (int i = 0; i < 8; ++i) {
        lines[LineaCab::TablaPuntos + i] = QStringLiteral("0");
        lines[LineaCab::TablaMultis + i] = QStringLiteral("0");
    }
    lines[LineaCab::DistritosEa] = QStringLiteral("0");
    lines[LineaCab::MultiEa] = QStringLiteral("0");
}

namespace
{

// Unused band lines come in two forms, blank from the upgrade and "--" from an empty header, and
// neither counts as a band.
bool HoldsBand(const QString &line)
{
    const QString t = line.trimmed();
    return !t.isEmpty() && t != LineaLibre();
}

// Does no range check: the caller must make sure that first + count lines exist.
bool AnyBand(const QStringList &lines, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        if (HoldsBand(lines[i]))
            return true;
    return false;
}

// Delphi's FloatToStr writes an exponent as "E20" / "E-6"; Qt as "e+20".
QString DelphiExponent(QString s)
{
    // The 0* drops the zero padding of the exponent and the plus sign is left out, so "1e-07"
    // becomes "1E-7" and "1e+20" becomes "1E20".
    static const QRegularExpression exp(QStringLiteral("e([+-])0*(\\d+)$"));
    const auto m = exp.match(s);
    if (!m.hasMatch())
        return s;
    const QString sign = m.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString();
    return s.left(m.capturedStart()) + QStringLiteral("E") + sign + m.captured(2);
}

QString Flag(int on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

bool ConcursoCompleto(const QStringList &lines)
{
    // This size also covers the band reads below, whose last index is 72.
    if (lines.size() < kLineasCabeceraActual)
        return false;
    if (lines[LineaCab::Concurso].trimmed() != QLatin1String("Si"))
        return false;
    // Only blank text fails here; a line holding "--" passes as set.
    for (int i = LineaCab::PuntosEa; i <= LineaCab::MultiMatricula; ++i)
        if (lines[i].trimmed().isEmpty())
            return false;
    return AnyBand(lines, LineaCab::TablaBandas, 7) ||
           AnyBand(lines, LineaCab::PrimeraBanda, LineaCab::NumBandas);
}

QString TextoFactor(double fc)
{
    if (fc == 0)
        return LineaLibre();
    // The C locale keeps the decimal point whatever the system language, so 1.5 is stored as "1.5"
    // and LeerFactor can read it back.
    return DelphiExponent(QLocale::c().toString(fc, 'g', 15));
}

double LeerFactor(const QString &line)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(line.trimmed(), &ok);
    // The "--" that TextoFactor writes for 0 does not parse, so it comes back as 0.
    return ok ? v : 0.0;
}

void CargarTablaPuntos(const QStringList &lines, TablaPuntos &tabla)
{
    // The highest index read below is 43 + 7 = 50, so at least 51 lines are needed. A shorter
    // header takes the cleared table as a whole, never a partly loaded one.
    if (lines.size() <= LineaCab::TablaMultis + 7) {
        VaciarTablaPuntos(tabla);
        return;
    }
    for (int c = 1; c <= 7; ++c)
        tabla.at(c, 0) = lines[LineaCab::TablaBandas + c - 1];
    for (int c = 1; c <= 8; ++c) {
        tabla.at(c, 1) = lines[LineaCab::TablaPuntos + c - 1];
        tabla.at(c, 2) = lines[LineaCab::TablaMultis + c - 1];
    }
}

// Meant to follow CargarTablaPuntos. The table lines of a newly composed header are all "--", so
// after loading, columns 1 to 7 become empty and the two totals become "0", the same values
// VaciarTablaPuntos sets.
void OrdenarTablaPuntos(TablaPuntos &tabla)
{
    for (int c = 1; c <= 8; ++c)
        if (tabla.at(c, 0) == LineaLibre())
            for (int r = 0; r < 3; ++r)
                tabla.at(c, r).clear();
    for (int r = 1; r <= 2; ++r)
        if (tabla.at(8, r) == LineaLibre())
            tabla.at(8, r) = QStringLiteral("0");
}

void VaciarTablaPuntos(TablaPuntos &tabla)
{
    for (int c = 1; c <= 7; ++c)
        for (int r = 0; r < 3; ++r)
            tabla.at(c, r).clear();
    tabla.at(8, 1) = QStringLiteral("0");
    tabla.at(8, 2) = QStringLiteral("0");
}

void GuardarTablaPuntos(const TablaPuntos &tabla, QStringList &lines)
{
    // A short header is padded first so that the indexed writes below stay in range; lines beyond
    // 101 are left alone.
    while (lines.size() < kLineasCabecera)
        lines << LineaLibre();
    for (int c = 1; c <= 7; ++c)
        lines[LineaCab::TablaBandas + c - 1] = tabla.at(c, 0);
    for (int c = 1; c <= 8; ++c) {
        lines[LineaCab::TablaPuntos + c - 1] = tabla.at(c, 1);
        lines[LineaCab::TablaMultis + c - 1] = tabla.at(c, 2);
    }
}

void BandasDeCabecera(const QStringList &lines, QStringList *bandas, int *seleccion)
{
    const int first = LineaCab::PrimeraBanda;
    const QString line52 = first < lines.size() ? lines[first] : QString();
    if (line52 != LineaLibre() && !line52.isEmpty()) {
        bandas->clear();
        // The end is limited to the lines present, since this can be called with a header that
        // stops inside the band list.
        const int last = std::min<int>(first + LineaCab::NumBandas, int(lines.size()));
        for (int i = first; i < last; ++i)
            if (lines[i] != LineaLibre())
                bandas->append(lines[i]);
        *seleccion = 0;
    } else {
        *bandas = BandasEstandar();
        *seleccion = kBandaEstandarInicial;
    }
}

// Works on a local copy and assigns *out only at the end, so a refused header leaves the caller's
// settings as they were. No old header is upgraded here; ActualizarCabecera has to run first if
// that is wanted.
bool InterpretarCabecera(const QStringList &lines, CuentaOperadores cuenta, AjustesCabecera *out,
                         QString *error)
{
    // Every reader needs the settings lines and the band list; the score
    // table, the factor and the district lines are read only when present.
    const int needed = LineaCab::PrimeraBanda + LineaCab::NumBandas;
    if (lines.size() < needed) {
        if (error)
            *error = QStringLiteral("La cabecera del log está incompleta (%1 líneas).").arg(lines.size());
        return false;
    }
    AjustesCabecera a;
    a.nombre = lines[LineaCab::Nombre];
    a.dme = lines[LineaCab::Dme];
    a.indicativo = lines[LineaCab::Indicativo];
    a.concurso = QString(lines[LineaCab::Concurso]).remove(QLatin1Char(' '));
    // The match is exact: "1" gives 1, while " 1", "--" or "2" give 0.
    const auto flag = [&lines](int i) { return lines[i] == QLatin1String("1") ? 1 : 0; };
    ValoresConcurso &v = a.valores;
    v.puntosEa = lines[LineaCab::PuntosEa];
    v.puntosDx = lines[LineaCab::PuntosDx];
    v.multiDx = lines[LineaCab::MultiDx];
    v.multiMatricula = lines[LineaCab::MultiMatricula];
    v.indicativoMulti = lines[LineaCab::IndicativoMulti];
    a.intercambio = lines[LineaCab::Intercambio];
    v.indicativoPuntos = lines[LineaCab::IndicativoPuntos];
    v.multiOperador = flag(LineaCab::MultiOperador);
    v.multiBanda = flag(LineaCab::MultiBanda);
    v.distritos = flag(LineaCab::MultiDistritos);

    bool ok = false;
    int n = lines[LineaCab::NumOperadores].trimmed().toInt(&ok);
    if (!ok) {
        if (cuenta == CuentaOperadores::Estricta) {
            // The line is quoted only while it is plain text of a sensible
            // length: the bytes of a damaged file are never shown.
            const QString linea = lines[LineaCab::NumOperadores];
            const bool mostrable = linea.size() <= 20 && !CabeceraDanada({linea});
            if (error)
                *error = mostrable
                             ? QStringLiteral("El número de operadores de la cabecera («%1») no es válido.")
                                   .arg(linea)
                             : QStringLiteral("El número de operadores de la cabecera no es válido.");
            return false;
        }
        n = 0;
    }
    // The format holds at most ten operators (lines 4-13); a larger count
    // would read the contest lines as operators.
    n = std::clamp(n, 0, LineaCab::MaxOperadores);
    for (int i = 0; i < n; ++i)
        a.operadores << lines[LineaCab::PrimerOperador + i];

    a.esConcurso = a.concurso == QLatin1String("Si") && ConcursoCompleto(lines);
    if (a.esConcurso) {
        v.distritosEa = flag(LineaCab::DistritosEa);
        const QString l91 = lines[LineaCab::MultiEa];
        // This is a text comparison, not a numeric one. An empty line and "--" sort before "0"
        // ('-' comes before '0') and become "0", whereas "1" is kept as it stands.
        v.multiEa = QString::compare(l91, QStringLiteral("0")) <= 0 ? QStringLiteral("0") : l91;
    }
    BandasDeCabecera(lines, &a.bandas, &a.bandaSeleccionada);
    a.fc = LineaCab::Factor < lines.size() ? LeerFactor(lines[LineaCab::Factor]) : 0.0;
    *out = a;
    return true;
}

// The serial-number choice wins over any typed text.
QString IntercambioDe(const DatosLibroNuevo &datos)
{
    return datos.numeral ? QStringLiteral("numeral") : datos.intercambio;
}

// Starts from 101 lines of "--", so every line not assigned here, the score table included, stays
// marked as unset.
QStringList ComponerCabecera(const DatosLibroNuevo &d)
{
    QStringList lines = CabeceraVacia();
    lines[LineaCab::Nombre] = d.nombre;
    lines[LineaCab::Dme] = d.dme;
    lines[LineaCab::Indicativo] = d.indicativo;
    const int n = std::min<int>(int(d.operadores.size()), LineaCab::MaxOperadores);
    lines[LineaCab::NumOperadores] = QString::number(n);
    // An empty name still takes its line as "--", which keeps the later operators in their
    // positions.
    for (int i = 0; i < n; ++i)
        lines[LineaCab::PrimerOperador + i] = d.operadores[i].isEmpty() ? LineaLibre() : d.operadores[i];
    lines[LineaCab::Concurso] = d.concurso;
    const ValoresConcurso &v = d.valores;
    lines[LineaCab::PuntosEa] = v.puntosEa;
    lines[LineaCab::PuntosDx] = v.puntosDx;
    lines[LineaCab::MultiDx] = v.multiDx;
    lines[LineaCab::MultiMatricula] = v.multiMatricula;
    lines[LineaCab::IndicativoMulti] = v.indicativoMulti;
    lines[LineaCab::Intercambio] = IntercambioDe(d);
    lines[LineaCab::IndicativoPuntos] = v.indicativoPuntos;
    lines[LineaCab::MultiOperador] = Flag(v.multiOperador);
    lines[LineaCab::MultiBanda] = Flag(v.multiBanda);
    lines[LineaCab::MultiDistritos] = Flag(v.distritos);
    for (int i = 0; i < LineaCab::NumBandas; ++i) {
        const QString b = i < d.bandas.size() ? d.bandas[i] : QString();
        lines[LineaCab::PrimeraBanda + i] = b.isEmpty() ? LineaLibre() : b;
    }
    for (int i = 0; i < LineaCab::NumModos; ++i) {
        const QString m = i < d.modos.size() ? d.modos[i] : QString();
        lines[LineaCab::PrimerModo + i] = m.isEmpty() ? LineaLibre() : m;
    }
    lines[LineaCab::Factor] = TextoFactor(d.fc);
    lines[LineaCab::DistritosEa] = Flag(v.distritosEa);
    lines[LineaCab::MultiEa] = v.multiEa;
    return lines;
}
