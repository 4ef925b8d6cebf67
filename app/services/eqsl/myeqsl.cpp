/*
 * Builds the MyeQSL request addresses, reads the replies and marks received cards in the log. A
 * login reply sets TokenMyeQSL, and callers pass a session token to the list and card addresses.
 * LeerListaMyeQSL turns a list reply into grid rows, and a row's cells later serve to ask for its
 * picture or to find its contact.
 */
#include "services/eqsl/myeqsl.h"

#include "logcore/log_grid.h"
#include "services/https/https_request.h"

#include <QUrl>

QString TokenMyeQSL;

namespace
{

// Only the value is encoded; the key goes as written. primero must be true for exactly the first
// parameter, as it chooses "?" over "&".
QString Param(const char *clave, const QString &valor, bool primero = false)
{
    return QLatin1String(primero ? "?" : "&") + QLatin1String(clave) + QLatin1Char('=') + UrlEncode(valor);
}

} // namespace

HttpsOpciones OpcionesMyeQSL(int timeoutMs)
{
    HttpsOpciones op;
    op.timeoutMs = timeoutMs;
    op.agente = "HTTPUserAgent";
    op.cabeceras = {"Accept: *", "Content-Type: text/plain; charset=ISO-8859-1",
                    "Content-Encoding: ISO-8859-1"};
    return op;
}

QString UrlLoginMyeQSL(const QString &base, const QString &usuario, const QString &clave)
{
    return base + QStringLiteral("/remote/login.php") + Param("c", usuario, true) + Param("p", clave);
}

// A session token is recognised by its length alone, exactly 32 characters with no trimming. Any
// other reply clears the token, so a failed login also ends the earlier session.
bool TomarLoginMyeQSL(const QString &respuesta)
{
    if (respuesta.size() == 32) {
        TokenMyeQSL = respuesta;
        return true;
    }
    TokenMyeQSL.clear();
    return false;
}

QString MensajeLoginMyeQSLFallido()
{
    return QStringLiteral("No puedo conectar a MyeQSL, comprueba tus credenciales o tu conexión a Internet");
}

QString UrlListaMyeQSL(const QString &base, const QString &usuario, const QString &token, bool entrada,
                       const QString &codigo)
{
    return base +
           (entrada ? QStringLiteral("/remote/getinbox2.php") : QStringLiteral("/remote/getlogbook2.php")) +
           Param("c", usuario, true) + Param("s", token) + Param("fc", codigo);
}

// The first line holds the record count and each record takes 13 lines after it. Lines missing
// from a cut reply read as empty cells. An invalid session or a bad count returns before the grid
// is touched, while a count of 0 empties it.
ListaMyeQSL LeerListaMyeQSL(const QString &texto, bool entrada, TStringGrid &lista)
{
    if (texto == QLatin1String("ERROR Session"))
        return ListaMyeQSL::SesionInvalida;
    QStringList lineas = texto.split(QLatin1Char('\n'));
    for (QString &l : lineas)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    bool ok = false;
    const int n = lineas.value(0).trimmed().toInt(&ok);
    if (!ok || n < 0)
        return ListaMyeQSL::Malformada;
    // Records that have at least one line; a larger count is not believed.
    const int posibles = int((lineas.size() - 1 + 12) / 13);
    // With 27 lines, 26 follow the count, and (26 + 12) / 13 gives 2: a stated count of 5000 still
    // reads two records.
    const int registros = qMin(n, posibles);
    VaciarListaTarjetas(lista);
    lista.BeginUpdate();
    for (int k = 0; k < registros; ++k) {
        const auto linea = [&](int i) { return lineas.value(13 * k + i); };
        const int f = lista.RowCount() - 1;
        lista.SetCell(kColTarjetaIndicativo, f, linea(entrada ? 1 : 2));
        lista.SetCell(kColTarjetaFechaHora, f, linea(4) + QLatin1Char(' ') + linea(3));
        lista.SetCell(kColTarjetaBanda, f, linea(9));
        lista.SetCell(kColTarjetaModo, f, linea(11));
        lista.SetCell(kColTarjetaRst, f, linea(5) + QLatin1Char('/') + linea(6));
        lista.SetCell(kColTarjetaMensaje, f, linea(7));
        // The record went into the last row; this opens a new empty one, which the next record
        // fills and which stays empty at the end.
        lista.SetRowCount(f + 2);
    }
    lista.EndUpdate();
    return ListaMyeQSL::Leida;
}

QString UrlTarjetaMyeQSL(const QString &base, const QString &usuario, const QString &token, bool entrada,
                         const QStringList &tarjeta)
{
    QString indicativo = tarjeta.value(kColTarjetaIndicativo);
    indicativo.replace(QLatin1Char('/'), QLatin1Char('_'));
    // Skips the eight date digits and the blank: "20240315 1842" gives "1842".
    const QString hora = tarjeta.value(kColTarjetaFechaHora).mid(9, 4);
    return base +
           (entrada ? QStringLiteral("/remote/getqslfrom2.php") + Param("fr", indicativo, true)
                    : QStringLiteral("/remote/getqslto2.php") + Param("to", indicativo, true)) +
           Param("c", usuario) + Param("s", token) + Param("ut", hora);
}

// Takes only an absolute http or https address with a host and without a user name or password in
// it; a relative path fails for want of a scheme.
bool DireccionImagenMyeQSL(const QString &direccion)
{
    const QUrl url(direccion.trimmed(), QUrl::StrictMode);
    const QString esquema = url.scheme().toLower();
    return url.isValid() && (esquema == QLatin1String("http") || esquema == QLatin1String("https")) &&
           !url.host().isEmpty() && url.userInfo().isEmpty();
}

// Data without the PNG signature gives a null image and is never handed to the decoder.
QImage ImagenPNG(const QByteArray &bytes)
{
    static const QByteArray kFirma("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(kFirma))
        return QImage();
    return QImage::fromData(bytes, "PNG");
}

// The card's "20240315" is turned into the log's "2024/03/15" before comparing. Row 0 and the last
// row are left out, and the first row with the same callsign, date and mode is taken.
TMarca MarcarRecibidaMyeQSL(TStringGrid &log, const QStringList &tarjeta)
{
    const QString d = tarjeta.value(kColTarjetaFechaHora).left(8);
    const QString fecha = d.mid(0, 4) + QLatin1Char('/') + d.mid(4, 2) + QLatin1Char('/') + d.mid(6, 2);
    const QString call = tarjeta.value(kColTarjetaIndicativo);
    const QString modo = tarjeta.value(kColTarjetaModo);
    TMarca m;
    for (int r = 1; r <= log.RowCount() - 2; ++r) {
        if (log.Cells(kColDistintivo, r) == call && log.Cells(kColFecha, r) == fecha &&
            log.Cells(kColModo, r) == modo) {
            m.fila = r;
            break;
        }
    }
    if (m.fila < 0)
        return m;
    // The old flag must be read before it is overwritten below; afterwards every contact would
    // look already confirmed.
    m.resultado = log.Cells(kColEqslRc, m.fila) == QLatin1String("Y") ? Marca::YaConfirmada : Marca::Marcada;
    log.SetCell(kColEqslRc, m.fila, QStringLiteral("Y"));
    return m;
}
