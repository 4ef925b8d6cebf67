#include "logcore/added_journal.h"

#include "logcore/log_columns.h"
#include "logcore/log_order.h"
#include "logcore/log_save.h"
#include "logcore/qso_key.h"
#include "logcore/unsaved_changes.h"
#include "platform/atomic_file.h"
#include "platform/damaged_lines.h"
#include "platform/orv_logs.h"
#include "platform/write_lock.h"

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
    // The readable lines of the file as this program last read or wrote
    // it: a line the file holds now and this program never saw there is
    // another program's, and stays.
    QList<QByteArray> vistas;
    // Lines of the file that cannot be read and could not be kept aside:
    // they stay in the file.
    QList<QByteArray> danadas;
};

// Journals by contact file; read and changed, and their files written,
// under this lock. Another program of the same folder writes the same
// journal file: each read-change-write of it runs under the file's write
// lock as well, taken first; its wait runs no events, since the saves call
// in while they hold the contact file's mutex, and inside a received
// message's dispatch (orv::TSinEsperaDeCerrojos) it is one try: the entry
// then waits in memory, said, for the next write.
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

struct Contenido {
    QList<GridRow> filas;
    QList<QByteArray> lineas;  // the line of each row, as it is in the file
    QList<QByteArray> danadas; // lines that are no whole contact
    bool legible = true;       // false: there, and it cannot be read
};

Contenido LeerFichero(const QString &ruta)
{
    Contenido r;
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        r.legible = !f.exists();
        return r;
    }
    for (QByteArray linea : f.readAll().split('\n')) {
        if (linea.endsWith('\r'))
            linea.chop(1);
        if (linea.isEmpty())
            continue;
        const QList<QByteArray> campos = linea.split('\t');
        // A line that is no whole contact is no contact: it is kept aside.
        if (campos.size() != kLogColumns) {
            r.danadas << linea;
            continue;
        }
        GridRow fila;
        for (const QByteArray &c : campos)
            fila << Desescapar(c);
        r.filas << fila;
        r.lineas << linea;
    }
    return r;
}

QByteArray Linea(const GridRow &fila)
{
    QByteArray linea;
    for (int c = 0; c < kLogColumns; ++c) {
        if (c > 0)
            linea += '\t';
        linea += Escapar(fila.value(c));
    }
    return linea;
}

Diario &Cargado(const QString &rutaLbk)
{
    Diario &d = g_diarios[Clave(rutaLbk)];
    if (!d.cargado) {
        d.cargado = true;
        const Contenido c = LeerFichero(RutaDiarioAltas(rutaLbk));
        for (const GridRow &f : c.filas)
            d.entradas.append({f, std::numeric_limits<uint64_t>::max(), 0, true});
        d.vistas = c.lineas;
    }
    return d;
}

// The journal's file as its entries stand, with what another program wrote
// into it since this one last read it; nothing: no file. Runs under the
// file's write lock.
bool Escribir(const QString &rutaLbk, Diario &d, QString *error)
{
    const QString ruta = RutaDiarioAltas(rutaLbk);
    const Contenido ahora = LeerFichero(ruta);
    // Written over, what another program put there would be lost.
    if (!ahora.legible) {
        if (error)
            *error = QStringLiteral("no se puede leer %1").arg(QFileInfo(ruta).fileName());
        return false;
    }
    QList<QByteArray> nuestras;
    for (const Entrada &e : std::as_const(d.entradas))
        nuestras << Linea(e.fila);
    QList<QByteArray> vistas = d.vistas;
    for (qsizetype i = 0; i < ahora.lineas.size(); ++i) {
        const QByteArray &l = ahora.lineas.at(i);
        if (vistas.removeOne(l) || nuestras.contains(l))
            continue;
        // Another program's contact: it waits for the next open of the
        // book, which puts it back, as the ones a stopped run left.
        d.entradas.append({ahora.filas.at(i), std::numeric_limits<uint64_t>::max(), 0, true});
        nuestras << l;
    }
    QList<QByteArray> danadas = d.danadas;
    for (const QByteArray &l : ahora.danadas)
        if (!danadas.contains(l))
            danadas << l;
    if (orv::ApartarLineasDanadas(ruta, danadas))
        danadas.clear();
    d.danadas = danadas;
    if (nuestras.isEmpty() && danadas.isEmpty()) {
        if (!QFile::exists(ruta) || QFile::remove(ruta)) {
            d.vistas.clear();
            return true;
        }
    }
    QByteArray datos;
    for (const QByteArray &l : std::as_const(nuestras) + danadas)
        datos += l + "\r\n";
    if (!orv::WriteFileAtomic(ruta, datos, error, QStringLiteral(".tmp")))
        return false;
    d.vistas = nuestras;
    for (Entrada &e : d.entradas)
        e.enArchivo = true;
    return true;
}

// The write lock of the journal of `rutaLbk`; false, said with `que` and
// *error set, when it could not be had: the file is then not written.
bool CerrojoTomado(const orv::TCerrojoEscritura &cerrojo, const QString &rutaLbk, QString *error)
{
    if (cerrojo.Tomado())
        return true;
    if (error)
        *error = cerrojo.Motivo();
    TrazaError(QStringLiteral("Diario de altas de %1: no se pudo escribir (%2)")
                   .arg(QFileInfo(rutaLbk).fileName(), cerrojo.Motivo()));
    return false;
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
    const orv::TCerrojoEscritura cerrojo(RutaDiarioAltas(rutaLbk), false);
    std::lock_guard<std::mutex> lock(g_mutex);
    Diario &d = Cargado(rutaLbk);
    // The next copy of the grid asked for is the first that holds it.
    d.entradas.append({completa, GuardadosPedidos() + 1, GridGeneration()});
    QString e;
    if (!CerrojoTomado(cerrojo, rutaLbk, error))
        return false;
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
    return LeerFichero(RutaDiarioAltas(rutaLbk)).filas;
}

QList<GridRow> RecuperarDiarioAltas(TStringGrid &grid, const QString &rutaLbk)
{
    QList<GridRow> puestas;
    if (rutaLbk.trimmed().isEmpty())
        return puestas;
    const orv::TCerrojoEscritura cerrojo(RutaDiarioAltas(rutaLbk), false);
    std::lock_guard<std::mutex> lock(g_mutex);
    Diario &d = g_diarios[Clave(rutaLbk)];
    // The file is what a stopped run left, and what this one wrote.
    d.cargado = true;
    d.entradas.clear();
    const Contenido contenido = LeerFichero(RutaDiarioAltas(rutaLbk));
    const QList<GridRow> &filas = contenido.filas;
    d.vistas = contenido.lineas;
    d.danadas.clear();
    if (filas.isEmpty() && contenido.danadas.isEmpty())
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
    if (CerrojoTomado(cerrojo, rutaLbk, nullptr) && !Escribir(rutaLbk, d, &error))
        TrazaError(QStringLiteral("Diario de altas de %1: no se pudo escribir (%2)")
                       .arg(QFileInfo(rutaLbk).fileName(), error));
    return puestas;
}

void DiarioAltasGuardado(const QString &rutaLbk, uint64_t serial, uint32_t generacion)
{
    const auto Guardada = [&](const Entrada &e) { return e.generacion == generacion && e.serial <= serial; };
    {
        // Most saves leave the journal as it is: no lock for them.
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = g_diarios.constFind(Clave(rutaLbk));
        if (it == g_diarios.constEnd() || std::none_of(it->entradas.cbegin(), it->entradas.cend(), Guardada))
            return;
    }
    // One try: the saves hold the contact file's mutex here, which the
    // window's own save (a slave's GUARDAR) waits for.
    const orv::TCerrojoEscritura cerrojo(RutaDiarioAltas(rutaLbk), orv::TEsperaCerrojo::Ninguna);
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_diarios.find(Clave(rutaLbk));
    if (it == g_diarios.end())
        return;
    const qsizetype antes = it->entradas.size();
    it->entradas.removeIf(Guardada);
    // Without the lock the file keeps them until its next write: a contact
    // the book holds is never put back twice. Nothing is lost then, so it
    // is not said (this program's own add may hold the lock that moment).
    if (it->entradas.size() == antes || !cerrojo.Tomado())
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
    const auto EnArchivo = [&] {
        const auto it = g_diarios.constFind(Clave(rutaLbk));
        return it == g_diarios.constEnd() || std::all_of(it->entradas.cbegin(), it->entradas.cend(),
                                                         [](const Entrada &e) { return e.enArchivo; });
    };
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (EnArchivo())
            return true;
    }
    // One try: the caller tries again later.
    const orv::TCerrojoEscritura cerrojo(RutaDiarioAltas(rutaLbk), orv::TEsperaCerrojo::Ninguna);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (EnArchivo())
        return true;
    if (!CerrojoTomado(cerrojo, rutaLbk, error))
        return false;
    return Escribir(rutaLbk, g_diarios[Clave(rutaLbk)], error);
}
