/*
 * Converts between contest definition files and the settings of a log book, in both directions. On
 * export, ComponerCso lays a DefinicionCso out as 28 lines, EscribirCso stores them, and
 * LeerDefinicionEscrita reads such lines back by position. On import, LeerCso yields the lines,
 * InterpretarCso turns them into a ConcursoImportado, and DatosLibroDeConcurso makes a new book's
 * header from that. Line positions are the contract between these functions: moving a line in
 * ComponerCso means changing DisposicionAsistenteCso and both readers too.
 */
#include "logbooks/contest_definition.h"

#include "logbooks/contest_scoring.h"
#include "platform/atomic_file.h"
#include "platform/text_codec.h"

namespace
{

const QString kDosMetrosCso = QStringLiteral("2ME");

bool EsComentario(const QString &linea)
{
    return linea.trimmed().startsWith(QLatin1String("//"));
}

// Items of a comma-separated line, each trimmed; blank items left out.
QStringList Elementos(const QString &linea)
{
    QStringList out;
    for (const QString &item : linea.split(QLatin1Char(',')))
        if (!item.trimmed().isEmpty())
            out << item.trimmed();
    return out;
}

// The names of a fixed list that the line names as whole items (letter
// case ignored), in the list's order.
QStringList Nombrados(const QString &linea, const QStringList &orden, bool bandas)
{
    // The items are brought to one spelling first, so "2me, 40m" gives "2M" and "40M". Walking
    // `orden` afterwards fixes the order, drops names the list does not have and collapses
    // repeated ones.
    QStringList nombrados;
    for (const QString &item : Elementos(linea))
        nombrados << (bandas ? BandaDeCso(item) : item).toUpper();
    QStringList out;
    for (const QString &nombre : orden)
        if (nombrados.contains(nombre.toUpper()))
            out << nombre;
    return out;
}

// Callers pass trimmed text, because StrToIntStrict refuses a blank after the digits. Text that is
// no whole number counts as 0: "12" gives 12, "1.5" gives 0.
int Entero(const QString &texto)
{
    int v = 0;
    return StrToIntStrict(texto, &v) ? v : 0;
}

} // namespace

const QStringList &BandasAsistenteCso()
{
    // Positions matter here: "60M" stands last because the list follows the wizard's boxes, not
    // the wavelengths, so it must not be sorted.
    static const QStringList bandas = {
        QStringLiteral("160M"), QStringLiteral("80M"),  QStringLiteral("40M"),   QStringLiteral("30M"),
        QStringLiteral("20M"),  QStringLiteral("17M"),  QStringLiteral("15M"),   QStringLiteral("12M"),
        QStringLiteral("11M"),  QStringLiteral("10M"),  QStringLiteral("6M"),    QStringLiteral("4M"),
        QStringLiteral("2M"),   QStringLiteral("70CM"), QStringLiteral("23CM"),  QStringLiteral("13CM"),
        QStringLiteral("6CM"),  QStringLiteral("3CM"),  QStringLiteral("1.5CM"), QStringLiteral("6MM"),
        QStringLiteral("60M")};
    return bandas;
}

const QStringList &ModosAsistenteCso()
{
    static const QStringList modos = {QStringLiteral("SSB"), QStringLiteral("CW"),   QStringLiteral("AM"),
                                      QStringLiteral("FM"),  QStringLiteral("RTTY"), QStringLiteral("PSK"),
                                      QStringLiteral("ROS"), QStringLiteral("SSTV"), QStringLiteral("FT8"),
                                      QStringLiteral("OTRO")};
    return modos;
}

QString BandaEnCso(const QString &banda)
{
    return banda == QLatin1String("2M") ? kDosMetrosCso : banda;
}

QString BandaDeCso(const QString &item)
{
    // Letter case is ignored for the sake of files written by hand: "2me" becomes "2M". Any other
    // item comes back unchanged, its case included.
    return item.compare(kDosMetrosCso, Qt::CaseInsensitive) == 0 ? QStringLiteral("2M") : item;
}

QString MensajeAsistenteCso()
{
    return QStringLiteral("Recuerde completar la configuración con el DME, el Indicativo y el Operador u "
                          "Operadores. Además no olvide seleccionar Multi-operador o Multi-banda, si fuese "
                          "preciso, asi como introducir intercambio si lo requiere la actividad...");
}

QStringList ComponerCso(const DefinicionCso &d)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    QStringList bandas;
    for (const QString &b : d.bandas)
        bandas << BandaEnCso(b);
    return {
        QStringLiteral("/////EN LINEA 2 INTRODUCIMOS NOMBRE DEL CONCURSO/////"),
        d.nombre,
        QStringLiteral("////EN LINEA 4 INTRODUCIMOS LAS BANDAS SEGUIDAS DE COMA////"),
        bandas.join(QLatin1Char(',')),
        QStringLiteral("////EN LINEA 6 INTRODUCIMOS LOS MODOS SEGUIDAS DE COMA////"),
        d.modos.join(QLatin1Char(',')),
        QStringLiteral("////EN LA LINEA 8 INTRODUCIMOS PUNTOS EA////"),
        d.puntosEa,
        QStringLiteral("////EN LINEA 10 INTRODUCIMOS PUNTOS DX////"),
        d.puntosDx,
        QStringLiteral("////EN LINEA 12 INTRODUCIMOS MULTIPLICADORES///"),
        d.multiDx,
        QStringLiteral("////EN LINEA 14 INTRODUCIMOS MULTIPLICADORES MATRICULAS SI LOS HUBIESE////"),
        d.multiMatricula,
        QStringLiteral("////EN LINEA 16 INTRODUCIMOS UN 1 SI LOS DISTRITOS DX VALEN COMO MULTIPLICADOR////"),
        flag(d.distritos),
        QStringLiteral("////EN LINEA 18 INTRODUCIMOS UN 1 SI UTILIZAMOS NUMERAL////"),
        flag(d.numeral),
        QStringLiteral(
            "////EN LINEA 20 INTRODUCIMOS TEXTO PARA MOSTRAR UN MENSAJE DESPUES DE LA IMPORTACION////"),
        MensajeAsistenteCso(),
        QStringLiteral("///EN LINEA 23 FACTOR DE CORRECCION EN CALCULO DE PUNTOS///"),
        QStringLiteral(
            "///En ocasiones, debido a la complejidad de los concursos, ORVDESKTOP necesita un factor "
            "de corrección que multiplica el resultado de puntos por el factor para que el cálculo "
            "sea lo más preciso posible.///"),
        QString(),
        QStringLiteral("////Este archivo de configuración debe guardarse con la extenxión .cso y en formato "
                       "ANSI////"),
        QStringLiteral(
            "///EN LINEA 26 INTRODUCIMOS UN 1 SI LOS DISTRITOS ESPAÑOLES VALEN COMO MULTIPLICADOR///"),
        flag(d.distritosEa),
        QStringLiteral(
            "///EN LINEA 28 INTRODUCIMOS EL VALOR DEL MULTIPLICADOR DE LOS DISTRITOS ESPAÑOLES///"),
        d.multiEa,
    };
}

bool LeerCso(const QString &ruta, QStringList *lineas, QString *error)
{
    QString texto;
    // A failed read leaves `lineas` as it was; only a successful one replaces its contents.
    if (!orv::ReadTextFile(ruta, &texto)) {
        if (error)
            *error = QStringLiteral("No se puede leer el fichero %1").arg(ruta);
        return false;
    }
    *lineas = orv::SplitLines(texto);
    return true;
}

bool EscribirCso(const QString &ruta, const QStringList &lineas, QString *error)
{
    return orv::WriteFileAtomic(ruta, orv::ToCp1252(orv::JoinLinesCrLf(lineas)), error);
}

QStringList LineasDeDatosCso(const QStringList &lineas)
{
    QStringList datos;
    for (const QString &l : lineas) {
        const QString t = l.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1String("//")))
            datos << t;
    }
    return datos;
}

bool DisposicionAsistenteCso(const QStringList &lineas)
{
    if (lineas.size() < 27)
        return false;
    for (int n : {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 22, 24, 25, 27})
        if (!EsComentario(lineas[n - 1]))
            return false;
    return true;
}

bool InterpretarCso(const QStringList &lineas, ConcursoImportado *out)
{
    const QStringList datos = LineasDeDatosCso(lineas);
    // The minimum counts data lines in both layouts, so a wizard file with too many blank values
    // is refused as well. `out` is written only at the end, so a false result leaves it untouched.
    if (datos.size() < 9)
        return false;
    ConcursoImportado c;
    const auto bandas = [](const QString &linea) {
        QStringList out;
        for (const QString &item : Elementos(linea))
            out << BandaDeCso(item);
        return out;
    };
    if (DisposicionAsistenteCso(lineas)) {
        const auto L = [&lineas](int n) { return n <= lineas.size() ? lineas[n - 1].trimmed() : QString(); };
        c.bandas = bandas(L(4));
        c.modos = Elementos(L(6));
        c.puntosEa = L(8);
        c.puntosDx = L(10);
        c.multiDx = L(12);
        c.multiMatricula = L(14);
        c.distritos = L(16) == QLatin1String("1");
        c.numeral = L(18) == QLatin1String("1");
        c.mensaje = L(20);
        c.fc = Entero(L(23));
        c.distritosEa = L(26) == QLatin1String("1");
        c.multiEa = L(28).isEmpty() ? QStringLiteral("0") : L(28);
    } else {
        // datos[0], the contest's name, is passed over, since the book's name comes from the
        // caller of DatosLibroDeConcurso. The check for 9 lines covers the indexes up to 8;
        // message and factor are optional, hence value(9) and the size test.
        c.bandas = bandas(datos[1]);
        c.modos = Elementos(datos[2]);
        c.puntosEa = datos[3];
        c.puntosDx = datos[4];
        c.multiDx = datos[5];
        c.multiMatricula = datos[6];
        c.distritos = datos[7] == QLatin1String("1");
        c.numeral = datos[8] == QLatin1String("1");
        c.mensaje = datos.value(9);
        c.fc = datos.size() >= 11 ? Entero(datos[10]) : 0;
    }
    *out = c;
    return true;
}

// The points and multipliers are copied as text and not checked to be numbers here. `mensaje` has
// no place in the header, so a caller that wants to show it must take it from `c`.
DatosLibroNuevo DatosLibroDeConcurso(const ConcursoImportado &c, const QString &nombre, const QString &dme,
                                     const QString &indicativo, const QStringList &operadores)
{
    DatosLibroNuevo d;
    d.nombre = nombre;
    d.dme = dme;
    d.indicativo = indicativo;
    d.operadores = operadores;
    d.concurso = QStringLiteral("Si");
    ValoresConcurso &v = d.valores;
    v.puntosEa = c.puntosEa;
    v.puntosDx = c.puntosDx;
    v.multiDx = c.multiDx;
    v.multiMatricula = c.multiMatricula;
    v.indicativoPuntos = QStringLiteral("0");
    v.distritos = c.distritos ? 1 : 0;
    v.distritosEa = c.distritosEa ? 1 : 0;
    v.multiEa = c.multiEa;
    d.numeral = c.numeral;
    d.bandas = c.bandas;
    d.modos = c.modos;
    d.fc = c.fc;
    return d;
}

LecturaCso LeerDefinicionEscrita(const QStringList &lineas)
{
    // Lines past the end read as empty, so a short file needs no check of its own: its missing
    // numbers make `completa` false.
    const auto L = [&lineas](int n) { return n <= lineas.size() ? lineas[n - 1] : QString(); };
    LecturaCso r;
    r.nombre = L(2);
    // A line of blanks is not empty here: it sets hayBandas but gives an empty list, which differs
    // from having no list at all.
    r.hayBandas = !L(4).isEmpty();
    if (r.hayBandas)
        r.bandas = Nombrados(L(4), BandasEstandar(), true);
    r.hayModos = !L(6).isEmpty();
    if (r.hayModos)
        r.modos = Nombrados(L(6),
                            {QStringLiteral("SSB"), QStringLiteral("CW"), QStringLiteral("AM"),
                             QStringLiteral("FM"), QStringLiteral("RTTY"), QStringLiteral("PSK"),
                             QStringLiteral("ROS"), QStringLiteral("SSTV"), QStringLiteral("FT8"),
                             QStringLiteral("FT2"), QStringLiteral("OTRO")},
                            false);
    int *const destinos[] = {&r.puntosEa,       &r.puntosDx,  &r.multiDx,
                             &r.multiMatricula, &r.distritos, &r.numeral};
    const int numeros[] = {8, 10, 12, 14, 16, 18};
    r.completa = true;
    for (int k = 0; k < 6; ++k)
        if (!StrToIntStrict(L(numeros[k]), destinos[k]))
            r.completa = false;
    r.linea20 = L(20);
    r.linea26 = L(26);
    r.linea28 = L(28);
    return r;
}
