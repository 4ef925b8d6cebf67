/*
 * Merges three snapshots of a log book into one grid by matching contacts on generated keys.
 * Claves and Indice turn each contact list into a map from key to position, so that a contact can
 * be found in the other two copies. MezclarLibro walks the program's contacts first and the file's
 * second, which fixes the order of the result. Added contacts get their numbers only after both
 * walks, and the grid is rebuilt only when the outcome differs from the program's own copy.
 */
#include "logcore/book_merge.h"

#include "logcore/log_order.h"
#include "logcore/qso_key.h"
#include "logcore/unsaved_changes.h"

#include <QHash>

namespace
{

// Keys of the contacts in order; two contacts with one key (the same
// minute twice) are told apart by how many came before.
QStringList Claves(const QList<GridRow> &filas)
{
    QHash<QString, int> vistas;
    QStringList claves;
    claves.reserve(filas.size());
    for (const GridRow &f : filas) {
        const QString clave = ClaveDeFila(f);
        // The counter of a new key starts at 0, so two contacts with key K become K#0 and K#1 and
        // no key repeats within one list.
        claves << clave + QLatin1Char('#') + QString::number(vistas[clave]++);
    }
    return claves;
}

QHash<QString, int> Indice(const QStringList &claves)
{
    QHash<QString, int> indice;
    for (int i = 0; i < claves.size(); ++i)
        indice.insert(claves.at(i), i);
    return indice;
}

} // namespace

TMezclaLibro MezclarLibro(const GridSnapshot &base, const GridSnapshot &mio, const GridSnapshot &fichero)
{
    const QList<GridRow> B = Contactos(base), M = Contactos(mio), D = Contactos(fichero);
    const QStringList kb = Claves(B), km = Claves(M), kd = Claves(D);
    const QHash<QString, int> ib = Indice(kb), im = Indice(km), id = Indice(kd);

    TMezclaLibro r;
    QList<GridRow> contactos;
    contactos.reserve(M.size() + D.size());
    // The contacts added here, which take a free number when theirs is taken.
    QList<int> anadidos;
    const auto conflicto = [&](const GridRow &f, const char *que) {
        r.conflictos << ContactoEnTexto(f) + QStringLiteral(": ") + QString::fromUtf8(que);
    };
    for (int i = 0; i < M.size(); ++i) {
        const GridRow &m = M.at(i);
        const auto b = ib.constFind(km.at(i));
        const auto d = id.constFind(km.at(i));
        if (d == id.constEnd()) {
            // The position noted is that of the row about to be appended, so it is read before
            // contactos grows.
            if (b == ib.constEnd())
                anadidos << int(contactos.size());
            else
                conflicto(m, "no está en el fichero; se conserva el de aquí");
            contactos << m;
            continue;
        }
        const GridRow &enFichero = D.at(*d);
        // Added on both sides: the file's row is taken even when the cells agree, and only a
        // difference is reported.
        if (b == ib.constEnd()) {
            if (!MismasCeldas(m, enFichero))
                conflicto(m, "añadido aquí y en el fichero; queda el del fichero");
            contactos << enFichero;
        } else if (MismasCeldas(m, B.at(*b))) {
            // Unchanged here, so the file's row is right whether it was edited there or not.
            contactos << enFichero;
        } else if (MismasCeldas(enFichero, B.at(*b))) {
            contactos << m;
        } else {
            conflicto(m, "cambiado aquí y en el fichero; queda el del fichero");
            contactos << enFichero;
        }
    }
    for (int j = 0; j < D.size(); ++j) {
        if (im.contains(kd.at(j)))
            continue;
        const GridRow &f = D.at(j);
        const auto b = ib.constFind(kd.at(j));
        if (b == ib.constEnd()) {
            r.delFichero << ContactoEnTexto(f);
        } else if (MismasCeldas(f, B.at(*b))) {
            continue; // deleted here
        } else {
            conflicto(f, "borrado aquí pero cambiado en el fichero; se conserva el del fichero");
        }
        contactos << f;
    }
    NumeralesLibres numerales;
    // The positions in anadidos ascend, so one cursor is enough to skip them. The other contacts'
    // numbers are noted before any added contact asks for one. With four contacts and anadidos {1,
    // 3}, the numbers at 0 and 2 are noted.
    for (int k = 0, a = 0; k < contactos.size(); ++k) {
        if (a < anadidos.size() && anadidos.at(a) == k)
            ++a;
        else
            numerales.Anotar(contactos.at(k).value(kColNumeral));
    }
    for (const int k : std::as_const(anadidos)) {
        GridRow &f = contactos[k];
        // A row without cells has no number column to index.
        if (f.isEmpty())
            continue;
        f[kColNumeral] = numerales.Para(f.value(kColNumeral));
    }

    // The first walk appends one row per contact of mio, so equal sizes mean the second walk added
    // none. Conflicts can still be present: a contact missing from the file is kept and reported,
    // yet the result equals mio.
    r.igualAMio = contactos.size() == M.size();
    for (int i = 0; r.igualAMio && i < M.size(); ++i)
        r.igualAMio = MismasCeldas(contactos.at(i), M.at(i));
    if (r.igualAMio) {
        r.resultado = mio;
        return r;
    }
    // Two rows more than the contacts, for the titles and the entry row: three contacts give five
    // rows, with the contacts at 1 to 3.
    TStringGrid g(std::max(mio.colCount, 1), int(contactos.size()) + 2);
    for (int c = 0; c < mio.colWidths.size() && c < g.ColCount(); ++c)
        g.SetColWidths(c, mio.colWidths.at(c));
    if (mio.rows.size() > 0) {
        g.SetRowCells(0, mio.rows.at(0));
        g.SetRowCells(g.RowCount() - 1, mio.rows.at(mio.rows.size() - 1));
    }
    for (int k = 0; k < contactos.size(); ++k)
        g.SetRowCells(k + 1, contactos.at(k));
    r.resultado = g.Snapshot();
    return r;
}
