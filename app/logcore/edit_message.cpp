/*
 * Builds the EDITAR message from a row and works out which columns it should carry. One table
 * pairs columns with field names and drives the list of editable columns, the name lookup and the
 * message itself, while the key columns are handled by hand in each of them. A caller typically
 * compares two rows and passes the resulting list on to the message builder.
 */
#include "logcore/edit_message.h"

#include "logcore/adif_format.h"

namespace
{

// Column and field, in the order the message writes them.
const struct {
    // An entry added to this table becomes comparable, named and sendable at once; its position
    // sets its place in the message.
    int columna;
    const char *etiqueta;
} kCampos[] = {
    {kColFrecuencia, "FREQ"},
    {kColRstE, "RST_SENT"},
    {kColRstR, "RST_RCVD"},
    {kColLocator, "GRIDSQUARE"},
    {kColOperador, "OPERATOR"},
    {kColEmail, "EMAIL"},
    {kColComentarios, "COMMENT"},
    {kColDiplomas, "UNDIPLOM"},
    {kColQslEnv, "QSL_SENT"},
    {kColQslRec, "QSL_RCVD"},
    {kColQslVia, "QSL_VIA"},
    {kColEqslEn, "EQSL_QSL_SENT"},
    {kColEqslRc, "EQSL_QSL_RCVD"},
    {kColNombre, "NAME"},
    {kColDireccion1, "ADDRESS_1"},
    {kColDireccion2, "ADDRESS_2"},
    {kColCp, "ZIP"},
    {kColPais, "COUNTRY"},
    {kColQslInfo, "QSL_INFO"},
};

// Rows may be shorter than the log's full width, and a missing cell then reads as empty.
QString Celda(const GridRow &fila, int c)
{
    return c < fila.size() ? fila[c] : QString();
}

} // namespace

const QList<int> &ColumnasEditables()
{
    static const QList<int> columnas = [] {
        // The key columns come first, then the table's, and the list is built once on first use.
        QList<int> r{kColDistintivo, kColUtc, kColFecha, kColBanda, kColModo};
        for (const auto &c : kCampos)
            r << c.columna;
        return r;
    }();
    return columnas;
}

QString EtiquetaDeColumna(int columna)
{
    switch (columna) {
    case kColDistintivo:
        return QStringLiteral("CALL");
    case kColUtc:
        return QStringLiteral("TIME_ON");
    case kColFecha:
        return QStringLiteral("QSO_DATE");
    case kColBanda:
        return QStringLiteral("BAND");
    case kColModo:
        return QStringLiteral("MODE");
    default:
        break;
    }
    for (const auto &c : kCampos)
        if (c.columna == columna)
            return QString::fromLatin1(c.etiqueta);
    return {};
}

QList<int> ColumnasCambiadas(const GridRow &antes, const GridRow &despues)
{
    QList<int> r;
    // The result follows the order of the editable columns, not the order of the grid.
    for (int c : ColumnasEditables())
        if (Celda(antes, c) != Celda(despues, c))
            r << c;
    return r;
}

QString MensajeEditarDeFila(const GridRow &fila, int este, const QString &claveOld,
                            const QList<int> &columnas, qint64 contador)
{
    const QString modo = Celda(fila, kColModo);
    QString p;
    AppendAdif(p, u"BAND", Celda(fila, kColBanda));
    AppendAdif(p, u"CALL", Celda(fila, kColDistintivo));
    AppendAdif(p, u"MODE", ModoADIF(modo));
    if (const QString sub = SubmodoADIF(modo); !sub.isEmpty())
        AppendAdif(p, u"SUBMODE", sub);
    AppendAdif(p, u"QSO_DATE", QString(Celda(fila, kColFecha)).remove(u'/'));
    AppendAdif(p, u"TIME_ON", QString(Celda(fila, kColUtc)).remove(u':'));
    // Key columns are not in the table, so one listed in `columnas` is not written twice. The cell
    // is not tested for being empty, so a cleared column is passed on as well.
    for (const auto &c : kCampos)
        if (columnas.contains(c.columna))
            AppendAdif(p, QString::fromLatin1(c.etiqueta), Celda(fila, c.columna));
    AppendAdif(p, u"ESTE", QString::number(este));
    AppendAdif(p, u"CLAVEOLD", claveOld);
    if (contador > 0)
        AppendAdif(p, u"EDICION", QString::number(contador));
    // The end mark belongs inside the wrapped text, so it must be added before the whole is
    // enclosed as "parameters".
    p += QLatin1String("<EOR>");
    // The 6 is the length of "EDITAR" and has to change with the word.
    return QStringLiteral("<COMMAND:6>EDITAR ") + adif(QStringLiteral("parameters"), p);
}
