#include "importexport/log_rows.h"

namespace orv::ie {

TLogRow EmptyLogRow()
{
    TLogRow row;
    row.reserve(kLogColumns);
    for (int i = 0; i < kLogColumns; ++i)
        row.append(QString());
    return row;
}

const QStringList &LogTitles()
{
    static const QStringList titles = {
        QStringLiteral("Numeral"),     QStringLiteral("Distintivo"),  QStringLiteral("UTC"),
        QStringLiteral("Fecha"),       QStringLiteral("Banda"),       QStringLiteral("Modo"),
        QStringLiteral("RST E."),      QStringLiteral("RST R."),      QStringLiteral("DXCC"),
        QStringLiteral("Cont."),       QStringLiteral("CQ"),          QStringLiteral("ITU"),
        QStringLiteral("Operador"),    QStringLiteral("UNIX"),        QStringLiteral("QSL Env"),
        QStringLiteral("QSL Rec"),     QStringLiteral("QSL Vía"),     QStringLiteral("eQSL En."),
        QStringLiteral("eQSL Rc."),    QStringLiteral("Nombre"),      QStringLiteral("Dirección 1"),
        QStringLiteral("Dirección 2"), QStringLiteral("C.P."),        QStringLiteral("País"),
        QStringLiteral("Locator"),     QStringLiteral("Email"),       QStringLiteral("QSL info"),
        QStringLiteral("Comentarios"), QStringLiteral("Diplomas"),    QStringLiteral("Frecuencia")};
    return titles;
}

} // namespace orv::ie
