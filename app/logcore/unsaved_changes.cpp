#include "logcore/unsaved_changes.h"

#include "logcore/book_lock.h"
#include "logcore/log_save.h"
#include "logcore/qso_key.h"

#include <QHash>

#include <algorithm>

namespace
{

QString Clave(const GridRow &f)
{
    const auto c = [&](int col) { return f.value(col); };
    return ClaveDeCampos(c(kColDistintivo), c(kColFecha), c(kColUtc), c(kColBanda), c(kColModo));
}

QString Contacto(const GridRow &f)
{
    QStringList partes;
    for (const int col : {kColDistintivo, kColFecha, kColUtc, kColBanda, kColModo})
        if (const QString t = f.value(col).trimmed(); !t.isEmpty())
            partes << t;
    return partes.join(QLatin1Char(' '));
}

bool MismoContacto(GridRow a, GridRow b)
{
    a.removeAt(kColNumeral);
    b.removeAt(kColNumeral);
    while (!a.isEmpty() && a.constLast().isEmpty())
        a.removeLast();
    while (!b.isEmpty() && b.constLast().isEmpty())
        b.removeLast();
    return a == b;
}

// The contact rows of a snapshot: every row but the titles and the entry
// row.
QList<GridRow> Contactos(const GridSnapshot &s)
{
    if (s.rows.size() < 3)
        return {};
    return s.rows.Decode(1, int(s.rows.size()) - 2);
}

} // namespace

QStringList CambiosFueraDelFichero(const TStringGrid &grid, const QString &rutaLbk)
{
    GridSnapshot enDisco;
    if (rutaLbk.trimmed().isEmpty() || !CopiaEnDisco(rutaLbk, &enDisco))
        return {};
    QMultiHash<QString, GridRow> fichero;
    for (const GridRow &f : Contactos(enDisco))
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
        fichero.erase(it);
    }
    QList<GridRow> borrados = fichero.values();
    std::sort(borrados.begin(), borrados.end(),
              [](const GridRow &a, const GridRow &b) { return a.value(kColUnix) < b.value(kColUnix); });
    for (const GridRow &f : borrados)
        cambios << Contacto(f) + QStringLiteral(": borrado aquí");
    return cambios;
}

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
                       "volver a abrirlo; los de un esclavo los vuelve a mandar él, y los de otros "
                       "programas se rechazan diciéndoles por qué.");
    return texto;
}
