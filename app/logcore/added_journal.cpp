#include "logcore/added_journal.h"

#include "logcore/log_columns.h"
#include "logcore/log_order.h"
#include "logcore/log_save.h"
#include "logcore/qso_key.h"
#include "logcore/unsaved_changes.h"
#include "platform/atomic_file.h"
#include "platform/orv_logs.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <mutex>

namespace
{

struct Entrada {
    GridRow fila;
    // The first copy of the grid that holds it, and its generation; a
    // contact read from the file waits until it is put back into a grid.
    uint64_t serial = std::numeric_limits<uint64_t>::max();
    uint32_t generacion = 0;
    // The journal's file holds it (a failed write leaves the file as it
    // was, with what it held before).
    bool enArchivo = false;
};

struct Diario {
    bool cargado = false;
    QList<Entrada> entradas;
};

// Journals by contact file; read and changed, and their files written,
// under this lock.
std::mutex g_mutex;
QHash<QString, Diario> g_diarios;

QString Clave(const QString &rutaLbk)
{
    return QFileInfo(rutaLbk).absoluteFilePath();
}

QByteArray Escapar(const QString &celda)
{
    QByteArray out;
    for (const char c : celda.toUtf8()) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString Desescapar(const QByteArray &s)
{
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s.at(i);
        if (c != '\\' || i + 1 == s.size()) {
            out += c;
            continue;
        }
        const char n = s.at(++i);
        out += n == 't' ? '\t' : n == 'r' ? '\r' : n == 'n' ? '\n' : n;
    }
    return QString::fromUtf8(out);
}

QList<GridRow> LeerFichero(const QString &ruta)
{
    QList<GridRow> filas;
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return filas;
    for (QByteArray linea : f.readAll().split('\n')) {
        if (linea.endsWith('\r'))
            linea.chop(1);
        const QList<QByteArray> campos = linea.split('\t');
        // A line that is no whole contact is no contact.
        if (campos.size() != kLogColumns)
            continue;
        GridRow fila;
        for (const QByteArray &c : campos)
            fila << Desescapar(c);
        filas << fila;
    }
    return filas;
}

Diario &Cargado(const QString &rutaLbk)
{
    Diario &d = g_diarios[Clave(rutaLbk)];
    if (!d.cargado) {
        d.cargado = true;
        for (const GridRow &f : LeerFichero(RutaDiarioAltas(rutaLbk)))
            d.entradas.append({f, std::numeric_limits<uint64_t>::max(), 0, true});
    }
    return d;
}

// The journal's file as its entries stand; none: no file.
bool Escribir(const QString &rutaLbk, Diario &d, QString *error)
{
    const QString ruta = RutaDiarioAltas(rutaLbk);
    if (d.entradas.isEmpty()) {
        if (!QFile::exists(ruta) || QFile::remove(ruta))
            return true;
    }
    QByteArray datos;
    for (const Entrada &e : d.entradas) {
        for (int c = 0; c < kLogColumns; ++c) {
            if (c > 0)
                datos += '\t';
            datos += Escapar(e.fila.value(c));
        }
        datos += "\r\n";
    }
    if (!orv::WriteFileAtomic(ruta, datos, error, QStringLiteral(".tmp")))
        return false;
    for (Entrada &e : d.entradas)
        e.enArchivo = true;
    return true;
}

QString ClaveFila(const GridRow &f)
{
    return ClaveDeCampos(f.value(kColDistintivo), f.value(kColFecha), f.value(kColUtc), f.value(kColBanda),
                         f.value(kColModo));
}

} // namespace

QString RutaDiarioAltas(const QString &rutaLbk)
{
    const QFileInfo fi(rutaLbk);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".altas");
}

bool AnotarAltaEnDiario(const QString &rutaLbk, const GridRow &fila, QString *error)
{
    if (rutaLbk.trimmed().isEmpty())
        return true;
    GridRow completa = fila;
    while (completa.size() < kLogColumns)
        completa << QString();
    completa = completa.mid(0, kLogColumns);
    std::lock_guard<std::mutex> lock(g_mutex);
    Diario &d = Cargado(rutaLbk);
    // The next copy of the grid asked for is the first that holds it.
    d.entradas.append({completa, GuardadosPedidos() + 1, GridGeneration()});
    QString e;
    if (Escribir(rutaLbk, d, &e))
        return true;
    TrazaError(QStringLiteral("Diario de altas de %1: no se pudo escribir (%2)")
                   .arg(QFileInfo(rutaLbk).fileName(), e));
    if (error)
        *error = e;
    return false;
}

QList<GridRow> LeerDiarioAltas(const QString &rutaLbk)
{
    return LeerFichero(RutaDiarioAltas(rutaLbk));
}

QList<GridRow> RecuperarDiarioAltas(TStringGrid &grid, const QString &rutaLbk)
{
    QList<GridRow> puestas;
    if (rutaLbk.trimmed().isEmpty())
        return puestas;
    std::lock_guard<std::mutex> lock(g_mutex);
    Diario &d = g_diarios[Clave(rutaLbk)];
    // The file is what a stopped run left, and what this one wrote.
    d.cargado = true;
    d.entradas.clear();
    const QList<GridRow> filas = LeerFichero(RutaDiarioAltas(rutaLbk));
    if (filas.isEmpty())
        return puestas;
    QSet<QString> enRejilla;
    NumeralesLibres numerales;
    for (int r = 1; r <= grid.RowCount() - 2; ++r) {
        enRejilla.insert(ClaveQSO(grid, r));
        numerales.Anotar(grid.Cells(kColNumeral, r));
    }
    const uint64_t serial = GuardadosPedidos() + 1;
    const uint32_t generacion = GridGeneration();
    for (const GridRow &fila : filas) {
        const QString clave = ClaveFila(fila);
        // One deleted here afterwards stays deleted.
        if (ContactoBorradoAqui(rutaLbk, clave))
            continue;
        // One the grid holds stays noted until a write of this grid holds
        // it too.
        if (enRejilla.contains(clave)) {
            d.entradas.append({fila, serial, generacion, true});
            continue;
        }
        enRejilla.insert(clave);
        // Another contact may have taken its number meanwhile (added by
        // another station, or imported): it takes the next free one.
        GridRow f = fila;
        f[kColNumeral] = numerales.Para(f.value(kColNumeral));
        if (grid.ColCount() < kLogColumns)
            grid.SetColCount(kLogColumns);
        if (grid.RowCount() < 2)
            grid.SetRowCount(2);
        // Before the entry row, which keeps what it holds.
        const int r = grid.RowCount() - 1;
        const GridRow entrada = grid.RowCells(r);
        grid.SetRowCount(grid.RowCount() + 1);
        grid.SetRowCells(r + 1, entrada);
        grid.SetRowCells(r, f);
        d.entradas.append({f, serial, generacion, true});
        puestas << f;
    }
    QString error;
    if (!Escribir(rutaLbk, d, &error))
        TrazaError(QStringLiteral("Diario de altas de %1: no se pudo escribir (%2)")
                       .arg(QFileInfo(rutaLbk).fileName(), error));
    return puestas;
}

void DiarioAltasGuardado(const QString &rutaLbk, uint64_t serial, uint32_t generacion)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_diarios.find(Clave(rutaLbk));
    if (it == g_diarios.end() || it->entradas.isEmpty())
        return;
    const qsizetype antes = it->entradas.size();
    it->entradas.removeIf([&](const Entrada &e) { return e.generacion == generacion && e.serial <= serial; });
    if (it->entradas.size() == antes)
        return;
    QString error;
    if (!Escribir(rutaLbk, *it, &error))
        TrazaError(QStringLiteral("Diario de altas de %1: no se pudo escribir (%2)")
                       .arg(QFileInfo(rutaLbk).fileName(), error));
}

int AltasSoloEnMemoria(const QString &rutaLbk)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_diarios.constFind(Clave(rutaLbk));
    if (it == g_diarios.constEnd())
        return 0;
    return int(std::count_if(it->entradas.cbegin(), it->entradas.cend(),
                             [](const Entrada &e) { return !e.enArchivo; }));
}

bool BorrarDiarioAltas(const QString &rutaLbk, QString *error)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_diarios.remove(Clave(rutaLbk));
    QFile f(RutaDiarioAltas(rutaLbk));
    if (!f.exists() || f.remove())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

bool ReintentarDiarioAltas(const QString &rutaLbk, QString *error)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_diarios.find(Clave(rutaLbk));
    if (it == g_diarios.end() ||
        std::all_of(it->entradas.cbegin(), it->entradas.cend(), [](const Entrada &e) { return e.enArchivo; }))
        return true;
    return Escribir(rutaLbk, *it, error);
}
