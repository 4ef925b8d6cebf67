// The confirmation e-mail as bytes: the address checks, the HTML body that
// lists the contact and shows the card, and the multipart/related message
// that carries both. Nothing here touches the network.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The simple address check: at least 6 characters, one at sign that is not
// first, a full stop after it, and at least 2 characters after the last
// full stop. Nothing is trimmed and no other character is examined.
bool ValidarEmailSimple(const QString &Email);

// True when the text holds a control character (CR, LF, tab, DEL, C1...)
// or a line or paragraph separator: such a text must never reach a mail
// header or the envelope.
bool TieneCaracteresControl(const QString &texto);

// ValidarEmailSimple, and one plain address: no blanks, control
// characters, list separators, angle brackets, quotes or parentheses.
bool DireccionCorreoValida(const QString &direccion);

// The contact as the message lists it (log columns 12, 1, 3, 2, 4, 5).
struct TDatosCorreo {
    QString operador;   // "De:"
    QString distintivo; // "Para:"
    QString fecha;      // "Fecha:"
    QString hora;       // "Hora:"
    QString banda;      // "Banda:"
    QString modo;       // "Modo:"
};

// Escapes &, <, >, " and ' for HTML text and attribute values.
QString EscaparHtml(const QString &texto);

// The HTML body. Every log value is escaped. `web` is the address of the
// footer link (only an http or https address is linked; otherwise the
// product name stands as plain text).
QString CuerpoHtmlConfirmacion(const TDatosCorreo &d, const QString &web);

// "Confirmación de QSO con " + callsign.
QString AsuntoConfirmacion(const QString &distintivo);

struct TMensajeCorreo {
    QString remitente;       // address
    QString nombreRemitente; // display name
    QString destinatario;    // address
    QString asunto;
    QString html;
    QByteArray jpeg;
    // Fixed by tests; otherwise now, a random boundary and message id.
    QDateTime fecha;
    QString frontera;
    QString idMensaje;
};

// The whole message with CR LF line ends: headers (Date, From, To,
// Subject, Message-ID, MIME-Version, Content-Type
// multipart/related; type="text/html"), the HTML part (UTF-8, base64) and
// the picture part (image/jpeg, Content-ID <Qsl>, inline, "qsl.jpg",
// base64). Non-ASCII header texts are written as encoded words. Blind
// copies are not in the headers: they only go into the envelope.
QByteArray ConstruirMensaje(const TMensajeCorreo &m);

// An RFC 2047 encoded header text: the text as it stands when it is plain
// ASCII without control characters, else UTF-8 base64 encoded words of at
// most 75 characters, folded onto continuation lines.
QByteArray CodificarCabecera(const QString &texto);
