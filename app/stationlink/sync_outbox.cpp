/*
 * Turns the outbox into the bytes of its file and back. Writing strings together one LineaCola
 * line per entry; reading decodes the bytes, splits them into lines and hands them one by one to
 * LeerLineaCola. A line it refuses is dropped, so bad text costs one entry and not the rest of the
 * queue.
 */
#include "stationlink/sync_outbox.h"

#include "platform/text_codec.h"
#include "stationlink/link_message.h"

namespace
{

qint64 NumeroODefecto(const QString &s)
{
    bool ok = false;
    const qint64 v = s.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace

QString LineaCola(const TSincroEntrada &e)
{
    const QChar bar = u'|';
    return e.Id + bar + QString::number(e.Creado) + bar + QString::number(e.Intentos) + bar + e.Texto;
}

bool LeerLineaCola(const QString &linea, TSincroEntrada *e)
{
    if (RecortarBlancos(linea).isEmpty())
        return false;
    QString resto = linea;
    TSincroEntrada r;
    r.Id = SiguienteCampoBarra(resto);
    r.Creado = NumeroODefecto(SiguienteCampoBarra(resto));
    const qint64 intentos = NumeroODefecto(SiguienteCampoBarra(resto));
    // Checked before the narrowing cast: 3000000000 fits in qint64 but not in int32_t, so it reads
    // as 0 instead of wrapping to a negative count.
    r.Intentos = (intentos < 0 || intentos > INT32_MAX) ? 0 : int32_t(intentos);
    r.Texto = resto;
    if (RecortarBlancos(r.Id).isEmpty() || RecortarBlancos(r.Texto).isEmpty())
        return false;
    *e = r;
    return true;
}

QByteArray ContenidoCola(const QList<TSincroEntrada> &cola)
{
    QByteArray out;
    for (const TSincroEntrada &e : cola) {
        out += orv::ToCp1252(LineaCola(e));
        out += "\r\n";
    }
    return out;
}

QList<TSincroEntrada> LeerContenidoCola(const QByteArray &contenido)
{
    QList<TSincroEntrada> cola;
    for (const QString &linea : orv::SplitLines(orv::DecodeText(contenido))) {
        TSincroEntrada e;
        if (LeerLineaCola(linea, &e))
            cola << e;
    }
    return cola;
}
