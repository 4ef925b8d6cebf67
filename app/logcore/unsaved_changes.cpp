/*
 * Works out which contacts differ between the log grid and the contact file on disk, and words the
 * result for the operator. CambiosFueraDelFichero pairs rows by key: grid rows against the file
 * read at that moment, then the file's leftovers against the copy from CopiaEnDisco and the
 * deletion hook, which tell a deletion made here from a contact that came from elsewhere.
 * ListaCambios shortens the list and TextoLibroPerdido builds the whole message. The hook is the
 * only shared state and is guarded by a mutex.
 */
#include "logcore/unsaved_changes.h"

#include "logcore/book_lock.h"
#include "logcore/lbk_file.h"
#include "logcore/log_save.h"
#include "logcore/qso_key.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace
{

std::mutex g_hookMutex;
std::function<bool(const QString &, const QString &)> g_borradoAqui;

bool BorradoAqui(const QString &rutaLbk, const QString &clave)
{
    // The hook is copied under the lock and called after releasing it, so a slow hook blocks
    // nobody and one that calls SetBorradoAquiHook does not deadlock.
    std::function<bool(const QString &, const QString &)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_borradoAqui;
    }
    return hook && hook(rutaLbk, clave);
}

QString Clave(const GridRow &f)
{
    return ClaveDeFila(f);
}

QString Contacto(const GridRow &f)
{
    return ContactoEnTexto(f);
}

// Taken by value because the number column is cut out of both rows before comparing; both must
// hold that column. Two rows that differ only in their number are the same contact.
bool MismoContacto(GridRow a, GridRow b)
{
    a.removeAt(kColNumeral);
    b.removeAt(kColNumeral);
    return MismasCeldas(a, b);
}

} // namespace

QString ContactoEnTexto(const GridRow &f)
{
    QStringList partes;
    // The order of the columns here is the order of the text; value() gives an empty text for a
    // column a short row lacks, which is then left out.
    for (const int col : {kColDistintivo, kColFecha, kColUtc, kColBanda, kColModo})
        if (const QString t = f.value(col).trimmed(); !t.isEmpty())
            partes << t;
    return partes.join(QLatin1Char(' '));
}

bool MismasCeldas(GridRow a, GridRow b)
{
    // Only the tail is trimmed: "A, B, empty" equals "A, B", but "A, empty, B" keeps its gap and
    // differs from "A, B".
    while (!a.isEmpty() && a.constLast().isEmpty())
        a.removeLast();
    while (!b.isEmpty() && b.constLast().isEmpty())
        b.removeLast();
    return a == b;
}

QList<GridRow> Contactos(const GridSnapshot &s)
{
    // Two rows are just the titles and the entry row, hence no contacts. With 5 rows, rows 1 to 3
    // are taken.
    if (s.rows.size() < 3)
        return {};
    return s.rows.Decode(1, int(s.rows.size()) - 2);
}

QStringList CambiosFueraDelFichero(const TStringGrid &grid, const QString &rutaLbk)
{
    GridSnapshot copia;
    if (rutaLbk.trimmed().isEmpty() || !CopiaEnDisco(rutaLbk, &copia))
        return {};
    // The keys this program had in the book: a contact of the file that is
    // not in the grid is a deletion of this program's only if it had it.
    QSet<QString> tenidas;
    for (const GridRow &f : Contactos(copia))
        tenidas.insert(Clave(f));
    // The file as it is now, not as this program left it: a sync tool may
    // have put an older copy back, or another program changed it.
    TStringGrid leido(0, 0);
    // A multi-hash, because two contacts of the file may share a key and neither may hide the
    // other. If the read fails it stays empty, and the grid's contacts are all listed as added.
    QMultiHash<QString, GridRow> fichero;
    if (ReadLbkFile(rutaLbk, leido).ok)
        for (const GridRow &f : Contactos(leido.Snapshot()))
            fichero.insert(Clave(f), f);
    QStringList cambios;
    for (const GridRow &f : Contactos(grid.Snapshot())) {
        const QString clave = Clave(f);
        const auto it = fichero.find(clave);
        if (it == fichero.end()) {
            cambios << Contacto(f) + QStringLiteral(": añadido aquí");
            continue;
        }
        if (!MismoContacto(f, it.value()))
            cambios << Contacto(f) + QStringLiteral(": cambiado aquí");
        // A matched row is used up. If the grid has a key twice and the file once, the first takes
        // it and the second is listed as added; what remains at the end is what the grid lacks.
        fichero.erase(it);
    }
    QList<GridRow> borrados;
    for (auto it = fichero.cbegin(); it != fichero.cend(); ++it)
        if (tenidas.contains(it.key()) || BorradoAqui(rutaLbk, it.key()))
            borrados << it.value();
    // A hash gives its entries in no fixed order, so the deletions are sorted by their kColUnix
    // text, which follows the number as long as the values have the same length.
    std::sort(borrados.begin(), borrados.end(),
              [](const GridRow &a, const GridRow &b) { return a.value(kColUnix) < b.value(kColUnix); });
    for (const GridRow &f : borrados)
        cambios << Contacto(f) + QStringLiteral(": borrado aquí");
    return cambios;
}

// A call that already copied the former hook may still be running it after this returns, so what
// that hook uses must outlive the call.
void SetBorradoAquiHook(std::function<bool(const QString &rutaLbk, const QString &clave)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_borradoAqui = std::move(hook);
}

bool ContactoBorradoAqui(const QString &rutaLbk, const QString &clave)
{
    return BorradoAqui(rutaLbk, clave);
}

// With 12 changes and a limit of 10 it gives ten lines and "... y 2 más"; with exactly 10 there is
// no closing line, and an empty list gives an empty text.
QString ListaCambios(const QStringList &cambios, int maximo)
{
    QStringList lineas;
    for (int i = 0; i < cambios.size() && i < maximo; ++i)
        lineas << QStringLiteral("- ") + cambios.at(i);
    if (cambios.size() > maximo)
        lineas << QStringLiteral("... y %1 más").arg(cambios.size() - maximo);
    return lineas.join(QLatin1Char('\n'));
}

QString TextoLibroPerdido(const TStringGrid &grid, const QString &rutaLbk)
{
    // The file is read again on each call, so the text describes it as it is when the box is
    // built.
    const QStringList cambios = CambiosFueraDelFichero(grid, rutaLbk);
    QString texto = MensajeLibroPerdido(rutaLbk) + QStringLiteral("\n\n");
    if (cambios.isEmpty())
        texto += QStringLiteral("Todo lo que se cambió aquí está en el fichero: al volver a abrirlo no se "
                                "pierde nada.");
    else
        texto +=
            QStringLiteral("Estos cambios de aquí no están en el fichero:\n%1\n\nPara conservarlos, "
                           "exporta el log (General > Exportar Log) antes de volver a abrirlo e impórtalo "
                           "después: los contactos que ya estén no se añaden dos veces.")
                .arg(ListaCambios(cambios));
    texto +=
        QStringLiteral("\n\nLos cambios que mande el maestro mientras tanto esperan aquí y se aplican al "
                       "volver a abrirlo; los de un esclavo los vuelve a mandar él; los contactos que "
                       "otros programas mandan por UDP esperan guardados en el disco y se añaden al "
                       "volver a abrirlo aquí, y lo que mandan por TCP se rechaza diciéndoles por qué.");
    return texto;
}
