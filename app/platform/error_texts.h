// The Spanish words for the failures that the system and the libraries
// report in English ("No space left on device", "Connection refused",
// "SSL certificate problem: ..."). Every text of that kind that reaches the
// operator passes through here; the original text goes to Orv_error.log.
#pragma once

#include <QString>

namespace orv
{

// The Spanish text of an errno value; an unknown one gives
// "error del sistema N".
QString TextoErrno(int errnum);

// The Spanish text of a libcurl result code. `errnoSistema` (the system
// error of the failed connection, when libcurl gave one) makes a failed
// connection more precise ("conexión rechazada").
QString TextoErrorCurl(int codigo, long errnoSistema = 0);

// The text with a known English system or library message replaced by its
// Spanish words; a text with none comes back unchanged.
QString TraducirErrorSistema(const QString &original);

// What the operator reads of a failure whose text came from the system or
// a library: TraducirErrorSistema. When the words changed, the original
// text is written to Orv_error.log after `contexto`.
QString ErrorParaOperador(const QString &contexto, const QString &original);

// What the operator reads of a failed libcurl transfer: the library's
// detailed text (its error buffer) in Spanish where its words are known,
// else the Spanish text of the result code; the detailed text itself goes
// to Orv_error.log after `contexto`.
QString ErrorCurlParaOperador(const QString &contexto, const QString &detalle, int codigo,
                              long errnoSistema = 0);

} // namespace orv
