/*
 * Writes an added contact as the text of the link's Log command, every field in a fixed order.
 */
#include "stationlink/contact_message.h"

#include "logcore/adif_format.h"

QString MensajeSincroAlta(const TContacto &c)
{
    QString r;
    AppendCabeceraContacto(r, c);
    // Works on a copy: "09:15" goes out as "0915" and c keeps its colon.
    AppendAdif(r, u"TIME_ON", QString(c.hora).remove(QLatin1Char(':')));
    AppendAdif(r, u"RST_SENT", c.rstEnviado);
    AppendAdif(r, u"RST_RCVD", c.rstRecibido);
    AppendAdif(r, u"GRIDSQUARE", c.locator);
    AppendAdif(r, u"OPERATOR", c.operador);
    AppendAdif(r, u"MATRI", c.intercambioRecibido);
    AppendAdif(r, u"COMMENT", c.comentario);
    r += QLatin1String("<EOR>");
    return QStringLiteral("<COMMAND:3>Log ") + adif(QStringLiteral("parameters"), r);
}
