/*
 * Checks addresses and texts, then builds the confirmation as one block of bytes ready to send.
 * CuerpoHtmlConfirmacion makes the page, and ConstruirMensaje wraps it and the JPEG in a multipart
 * message, with CodificarCabecera and the local helpers shaping the header values. The page refers
 * to the picture by a content id that the picture's part must repeat. ConstruirMensaje does not
 * check the addresses, so DireccionCorreoValida has to be applied to them beforehand. The
 * functions keep no state between calls.
 */
#include "qslprint/mail_message.h"

#include <QLocale>
#include <QUrl>
#include <QUuid>

#include <cstdlib>

bool ValidarEmailSimple(const QString &Email)
{
    if (Email.size() < 6)
        return false;
    const qsizetype arroba = Email.indexOf(QLatin1Char('@'));
    // Covers both a missing at sign (-1) and one in first place (0).
    if (arroba < 1)
        return false;
    if (Email.indexOf(QLatin1Char('@'), arroba + 1) >= 0)
        return false;
    if (Email.indexOf(QLatin1Char('.'), arroba + 1) < 0)
        return false;
    return Email.size() - 1 - Email.lastIndexOf(QLatin1Char('.')) >= 2;
}

bool TieneCaracteresControl(const QString &texto)
{
    for (const QChar ch : texto) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0x85)
            return true;
    }
    return false;
}

bool DireccionCorreoValida(const QString &direccion)
{
    if (!ValidarEmailSimple(direccion) || TieneCaracteresControl(direccion))
        return false;
    // These characters could end the angle brackets around an address in a header or make one
    // address read as several.
    for (const QChar ch : direccion)
        if (ch.isSpace() || QStringLiteral(",;<>\"()[]\\").contains(ch))
            return false;
    return true;
}

QString EscaparHtml(const QString &texto)
{
    QString r = texto.toHtmlEscaped(); // &, <, > and "
    // Must follow toHtmlEscaped: done first, the ampersand of "&#39;" would itself be escaped and
    // the reader would see the code instead of the apostrophe.
    r.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return r;
}

QString CuerpoHtmlConfirmacion(const TDatosCorreo &d, const QString &web)
{
    const QString celdaTitulo = QStringLiteral("<td style=\"width: 21.6535%;\">");
    const QString celdaValor = QStringLiteral("<td style=\"width: 37.2048%;\">");
    QString h = QStringLiteral(
        "<html><head><style>  .documento {    width: 140mm;    height: 90mm;    border: 1px solid #000;    "
        "display: block;  }</style></head><p>Este correo contiene una tarjeta QSL de confirmaci&oacute;n de "
        "un QSO "
        "que usted ha realizado acorde a los siguientes datos:</p><table style=\"width: 58.8583%; "
        "border-collapse: "
        "collapse; border-style: none;\" border=\"0\"><tbody><tr><td style=\"width: 21.6535%;\">De:</td><td "
        "style=\"width: 37.2048%;\">");
    h += EscaparHtml(d.operador) + QStringLiteral("</td></tr><tr>");
    const std::pair<const char *, const QString *> filas[] = {{"Para:", &d.distintivo},
                                                              {"Fecha:", &d.fecha},
                                                              {"Hora:", &d.hora},
                                                              {"Banda:", &d.banda},
                                                              {"Modo:", &d.modo}};
    // The text before the loop already ends with an open row, so the first pass must not open
    // another.
    bool primera = true;
    for (const auto &[titulo, valor] : filas) {
        if (!primera)
            h += QStringLiteral("<tr>");
        primera = false;
        h += celdaTitulo + QLatin1String(titulo) + QStringLiteral("</td>") + celdaValor +
             EscaparHtml(*valor) + QStringLiteral("</td></tr>");
    }
    h += QStringLiteral("</tbody></table>");
    h += QStringLiteral("<br><p>A continuaci&oacute;n se muestra la tarjeta QSL:</p>");
    // "cid:Qsl" must equal the Content-ID that ConstruirMensaje gives the picture part, or the
    // card is not shown in the page.
    h += QStringLiteral("<img src=\"cid:Qsl\" class=\"documento\" alt=\"\">");
    h += QStringLiteral("<br><br><p>Puede responder a este email para corresponder con su confirmación.</p>");
    h += QStringLiteral("<p>Esta confirmaci&oacute;n ha sido generada y enviada a trav&eacute;s del ");
    const QUrl url(web.trimmed(), QUrl::StrictMode);
    // An address without a scheme, such as a bare domain, fails here and leaves the plain name. An
    // accepted one is percent-encoded first and then escaped, so an ampersand in its query stays
    // valid inside the attribute.
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
        !url.host().isEmpty())
        h += QStringLiteral("<a href=\"") + EscaparHtml(url.toString(QUrl::FullyEncoded)) +
             QStringLiteral("\" target=\"_blank\">OrvDesktop</a>");
    else
        h += QStringLiteral("OrvDesktop");
    h += QStringLiteral("</p>");
    h += QStringLiteral("</body></html>");
    return h;
}

QString AsuntoConfirmacion(const QString &distintivo)
{
    return QStringLiteral("Confirmación de QSO con ") + distintivo;
}

namespace
{

bool AsciiImprimible(const QString &t)
{
    for (const QChar ch : t)
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7E)
            return false;
    return true;
}

// Base64 in lines of 76 characters, each ended by CR LF.
QByteArray Base64EnLineas(const QByteArray &datos)
{
    const QByteArray b = datos.toBase64();
    QByteArray r;
    // Room for the text, two bytes per full line and two for a last partial one: 60 bytes give 80
    // characters, reserved as 80 + 2 + 2 = 84, which is just what the lines of 76 and 4 take.
    r.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76)
        r += b.mid(i, 76) + "\r\n";
    return r;
}

QByteArray NombreVisible(const QString &nombre)
{
    if (nombre.isEmpty())
        return {};
    // An encoded word is not recognised inside quotes, so it is returned bare; only the plain form
    // below is quoted.
    if (!AsciiImprimible(nombre))
        return CodificarCabecera(nombre);
    QString q = nombre;
    // Backslashes are doubled before quotes are escaped; in the other order the backslashes added
    // for the quotes would be doubled too.
    q.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    q.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + q.toLatin1() + '"';
}

QByteArray ZonaNumerica(const QDateTime &fecha)
{
    const int s = fecha.offsetFromUtc();
    // The sign is handled apart, so the divisions work on a positive number of minutes: -12600 s
    // gives 210, hence 3 and 30, written "-0330".
    const int a = std::abs(s) / 60;
    return QStringLiteral("%1%2%3")
        .arg(s < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(a / 60, 2, 10, QLatin1Char('0'))
        .arg(a % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

} // namespace

QByteArray CodificarCabecera(const QString &texto)
{
    // A control character also fails this test, so a line break in the text ends up inside base64
    // and cannot start a new header.
    if (AsciiImprimible(texto))
        return texto.toLatin1();
    // Whole characters of at most 45 bytes per word: 60 base64 characters
    // plus the 12 of the word's frame stay under 75.
    QByteArray r;
    QByteArray trozo;
    auto cerrar = [&] {
        if (trozo.isEmpty())
            return;
        // Words are joined by a line break and a blank, which readers drop between encoded words,
        // so the text comes back whole.
        if (!r.isEmpty())
            r += "\r\n ";
        r += "=?UTF-8?B?" + trozo.toBase64() + "?=";
        trozo.clear();
    };
    for (qsizetype i = 0; i < texto.size(); ++i) {
        QString caracter(texto.at(i));
        // Both halves of a surrogate pair are taken together, since half a pair has no valid UTF-8
        // form.
        if (texto.at(i).isHighSurrogate() && i + 1 < texto.size())
            caracter += texto.at(++i);
        const QByteArray utf8 = caracter.toUtf8();
        // The word is closed before it would pass 45 bytes. Thirty letters of two bytes each give
        // a first word of 22 (44 bytes) and a second of 8.
        if (trozo.size() + utf8.size() > 45)
            cerrar();
        trozo += utf8;
    }
    cerrar();
    return r;
}

QByteArray ConstruirMensaje(const TMensajeCorreo &m)
{
    const QDateTime fecha = m.fecha.isValid() ? m.fecha : QDateTime::currentDateTime();
    const QString frontera = !m.frontera.isEmpty()
                                 ? m.frontera
                                 : QStringLiteral("=_orv_") + QUuid::createUuid().toString(QUuid::Id128);
    QString id = m.idMensaje;
    if (id.isEmpty()) {
        // Without an at sign indexOf gives -1 and the whole sender is taken as the domain; only an
        // empty result falls back to the fixed name.
        const QString dominio = m.remitente.mid(m.remitente.indexOf(QLatin1Char('@')) + 1);
        id = QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('@') +
             (dominio.isEmpty() ? QStringLiteral("orvdesktop") : dominio);
    }
    const QByteArray b = frontera.toLatin1();

    QByteArray r;
    // The C locale keeps day and month names in English, as mail dates require, whatever the
    // system language.
    r += "Date: " + QLocale::c().toString(fecha, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
         ZonaNumerica(fecha) + "\r\n";
    const QByteArray nombre = NombreVisible(m.nombreRemitente);
    r += "From: " + (nombre.isEmpty() ? QByteArray() : nombre + " ") + "<" + m.remitente.toLatin1() + ">\r\n";
    r += "To: <" + m.destinatario.toLatin1() + ">\r\n";
    r += "Subject: " + CodificarCabecera(m.asunto) + "\r\n";
    r += "Message-ID: <" + id.toLatin1() + ">\r\n";
    r += "MIME-Version: 1.0\r\n";
    r += "Content-Type: multipart/related; type=\"text/html\"; boundary=\"" + b + "\"\r\n";
    r += "\r\n";
    r += "This is a multi-part message in MIME format.\r\n";
    r += "\r\n--" + b + "\r\n";
    r += "Content-Type: text/html; charset=utf-8\r\n";
    r += "Content-Transfer-Encoding: base64\r\n";
    r += "\r\n";
    r += Base64EnLineas(m.html.toUtf8());
    r += "\r\n--" + b + "\r\n";
    r += "Content-Type: image/jpeg; name=\"qsl.jpg\"\r\n";
    r += "Content-Transfer-Encoding: base64\r\n";
    r += "Content-ID: <Qsl>\r\n";
    r += "Content-Disposition: inline; filename=\"qsl.jpg\"\r\n";
    r += "\r\n";
    r += Base64EnLineas(m.jpeg);
    r += "\r\n--" + b + "--\r\n";
    return r;
}
