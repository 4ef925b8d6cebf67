// The MyeQSL service as the login window, the manager and the uploads use
// it: the session token, the login, the card lists, the card picture and
// the marking of contacts whose cards arrived. Plain functions; the
// windows and the developer command drive them. Every request goes to the
// MyeQSL host's "/remote/" paths with each value percent-encoded.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include "services/eqsl/eqsl_inbox.h"
#include "services/https/https_request.h"

class TStringGrid;

// The session: a login reply of exactly 32 characters. Empty while not
// logged in. Used on the UI thread only.
extern QString TokenMyeQSL;

// The headers every MyeQSL request carries: ISO-8859-1 text and the user
// agent "HTTPUserAgent".
HttpsOpciones OpcionesMyeQSL(int timeoutMs = 0);

// base + "/remote/login.php?c=" user "&p=" password.
QString UrlLoginMyeQSL(const QString &base, const QString &usuario, const QString &clave);
// A reply of exactly 32 characters becomes the token; anything else clears
// it. True when logged in.
bool TomarLoginMyeQSL(const QString &respuesta);
// "No puedo conectar a MyeQSL, comprueba tus credenciales o tu conexión a
// Internet"
QString MensajeLoginMyeQSLFallido();

// "/remote/getinbox2.php" (received cards) or "/remote/getlogbook2.php"
// (sent cards) with c, s and the fixed client code fc.
QString UrlListaMyeQSL(const QString &base, const QString &usuario, const QString &token, bool entrada,
                       const QString &codigo);

enum class ListaMyeQSL { Leida, SesionInvalida, Malformada };
// Fills the card list from a list reply: line 0 the number of records,
// then 13 lines per record; missing lines read as empty texts. "ERROR
// Session" leaves the list as it is; a first line that is not a number
// leaves it too (the request failed). A count larger than the reply can
// hold stops at the last record that has a line.
ListaMyeQSL LeerListaMyeQSL(const QString &texto, bool entrada, TStringGrid &lista);

// "/remote/getqslfrom2.php?fr=" (received) or "/remote/getqslto2.php?to="
// (sent) with the callsign ("/" as "_"), then c, s and ut (the card's
// "hhmm", characters 10-13 of its date column).
QString UrlTarjetaMyeQSL(const QString &base, const QString &usuario, const QString &token, bool entrada,
                         const QStringList &tarjeta);
// A card picture's address is only followed when it is an http or https
// address with a host.
bool DireccionImagenMyeQSL(const QString &direccion);
// The largest picture taken (bytes).
constexpr qsizetype kImagenMyeQSLMaxima = 8 * 1024 * 1024;
// The picture when the bytes are a PNG image; a null image otherwise.
QImage ImagenPNG(const QByteArray &bytes);

// "Marcar Recibida": the first contact row with the card's callsign, date
// ("yyyymmdd" as "yyyy/mm/dd") and mode (exactly); band and time are not
// compared.
TMarca MarcarRecibidaMyeQSL(TStringGrid &log, const QStringList &tarjeta);
