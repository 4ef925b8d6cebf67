// The QRZ and HamQTH callbooks: the stored credentials, the two session
// stores, and the routines that log in, validate a session and look a
// callsign up. Each request opens its own HTTPS client (HttpsRequest), so
// every routine may run on any thread; none raises and none touches a
// window.
//
// Addresses: the config.ini settings QRZXmlURL (default
// "https://xmldata.qrz.com") and HamQTHXmlURL (default
// "https://www.hamqth.com"); the paths and query keys are the services'.
// Every value put into a query is percent-encoded.
//
// Diagnostics go to Orv_error.log, at most one line per service every 300
// seconds; a reply is written with its session key masked, never the key
// itself, nor the password.
#pragma once

#include <QString>

#include <optional>

// ---- Credentials ------------------------------------------------------------
// User names live in config.ini (QRZUser, HamQTHUser), passwords in the
// credential store (QRZPass, HamQTHPass); a clear password still found in
// config.ini moves into the store the first time the UI thread reads it.

// The program folder's config.ini.
QString ConfigIniPath();
// The value of the first config.ini line whose trimmed key equals `clave`
// (case of A-Z ignored), untrimmed; `defecto` when there is none, the value
// is empty or the file is missing.
QString ReadCredential(const QString &clave, const QString &defecto = QString());
QString GetQRZUser();
QString GetQRZPass();
QString GetHamQTHUser();
QString GetHamQTHPass();
// Both the user name and the password are non-blank after trimming.
bool HasQRZCredentials();
bool HasHamQTHCredentials();
// Stores the user name in config.ini and the password in the credential
// store, both as typed (an empty password removes it). False when the store
// could not take the password.
bool GrabaCredencialesQRZ(const QString &usuario, const QString &clave);
bool GrabaCredencialesHamQTH(const QString &usuario, const QString &clave);

// ---- Session stores -----------------------------------------------------------
// Shared by the UI thread and every worker, each read and write under one
// lock. A text of fewer than 6 characters is no session (a failed login
// stores "error").
QString ClaveQRZ();
QString ClaveHamQTH();
void SetClaveQRZ(const QString &s);
void SetClaveHamQTH(const QString &s);
constexpr int kLargoMinimoSesion = 6;
inline bool EsSesion(const QString &s)
{
    return s.size() >= kLargoMinimoSesion;
}

// ---- Addresses and replies ------------------------------------------------------
QString QRZXmlUrl();
QString HamQTHXmlUrl();
// The services' public name in captions and messages.
inline QString QRZWebName()
{
    return QStringLiteral("QRZ.com");
}
// The callsign the HamQTH validation looks up when the station's own is
// blank: one the service always knows.
inline QString IndicativoValidacionHamQTH()
{
    return QStringLiteral("OK2CQR");
}

// The callbook tag rule: the text between the first "<nombre>" and the
// first "</nombre>" of the reply, found literally (case-sensitive, a tag
// with attributes is not found); empty unless the opening tag is found and
// begins before the closing one. The text is then read as XML text
// (TextoXml): "JOS&#233; &AMP; MAR&#XED;A" is "JOSÉ & MARÍA".
QString ValorEtiquetaCallbook(const QString &respuesta, const QString &nombre);
// XML character data as text: the five named entities (&amp; &lt; &gt;
// &quot; &apos;) and numeric references (&#233; &#xE9;) are decoded in any
// letter case, as some servers write them ("&AMP;", "&#XED;"); a CDATA
// section is its text. A reference that names no character XML allows, or
// an unknown entity, stays as it is written. Line breaks and other control
// characters become blanks: a log cell never holds one.
QString TextoXml(QStringView crudo);
// The text of a reply's bytes, in the encoding the reply declares: a
// byte-order mark, else the encoding of its XML declaration
// (<?xml version="1.0" encoding="ISO-8859-1"?>), else UTF-8, XML's
// default. ISO-8859-1 and US-ASCII are read as Windows-1252, which agrees
// with them on every character they print. False, with the reason in
// Spanish, when the reply declares an encoding the program cannot read and
// holds bytes beyond ASCII (they are not guessed at).
bool TextoRespuestaCallbook(const QByteArray &cuerpo, QString *texto, QString *motivo = nullptr);
// The reply with the text of every Key and session_id element replaced by
// "***", as it may be written to a diagnostic log.
QString EnmascararSesion(const QString &respuesta);
// True when the reply is well-formed XML.
bool XmlBienFormado(const QString &respuesta);
// True when the reply is the service's own XML: well-formed, and its root
// element the service's (QRZ: QRZDatabase; HamQTH: HamQTH). Anything else
// that came back with a success status, such as the HTML page of a proxy,
// a captive portal or a maintenance notice (well-formed or not), is no
// answer of the callbook: a lookup that got it has failed.
bool RespuestaDeQRZ(const QString &respuesta);
bool RespuestaDeHamQTH(const QString &respuesta);
inline bool RespuestaDelServicio(bool qrz, const QString &respuesta)
{
    return qrz ? RespuestaDeQRZ(respuesta) : RespuestaDeHamQTH(respuesta);
}
// Why a reply is not taken, as the operator reads it.
inline QString MotivoRespuestaAjena()
{
    return QStringLiteral("la respuesta no es del servicio");
}

// ---- Connectivity -----------------------------------------------------------------
// Whether the system reports a network connection (a local query; nothing
// is sent). A system that cannot tell counts as connected.
bool IsInternetConnected();
// Starts following the system's connectivity; the UI thread calls it once.
void PrepararDeteccionRed();
// Tests force an answer (std::nullopt: the system's again).
void SetInternetForzadoForTests(std::optional<bool> conectado);

struct TRespuestaCallbook {
    bool ok = false; // a reply was read with a success status
    QString texto;   // the reply, decoded as it declares (TextoRespuestaCallbook)
    QString clase;   // on failure: "ErrorRed" or "ErrorHTTP"
    QString mensaje; // on failure: what went wrong
};

// ---- Logins and validations ----------------------------------------------------------
// The session key or id; the empty text when the user name or the password
// is blank after trimming (no request); "error" on any failure.
QString QRZLogin(const QString &usuario, const QString &clave);
QString HamQTHLogin(const QString &usuario, const QString &clave);
// 1 valid; 2 invalid, or no credentials stored; 0 cannot tell.
int QRZValidateSession(const QString &clave);
// `indicativo`: the station's own; blank looks up IndicativoValidacionHamQTH.
int HamQTHValidateSession(const QString &sesion, const QString &indicativo);
// The HamQTH login request itself, for a caller that reads the reply on
// its own (nothing of it is logged).
TRespuestaCallbook PeticionLoginHamQTH(const QString &usuario, const QString &clave);
// The text of the first element `nombre` of the XML document at `url`;
// empty when offline, on any failure or when the body is not well-formed.
QString HttpGetXmlTagValue(const QString &nombre, const QString &url);

// Tests start the 300-second diagnostic throttle over.
void ReiniciarTrazasCallbook();

// ---- Lookups ---------------------------------------------------------------------
// One lookup of a callsign with a session; `timeoutMs` limits the
// connection and every wait for data.
constexpr int kTimeoutConsultaCallbook = 1100;
TRespuestaCallbook ConsultaQRZ(const QString &clave, const QString &indicativo,
                               int timeoutMs = kTimeoutConsultaCallbook);
TRespuestaCallbook ConsultaHamQTH(const QString &sesion, const QString &indicativo,
                                  int timeoutMs = kTimeoutConsultaCallbook);
// The error text of a reply: QRZ's "Error" element (or "error"), HamQTH's
// "error".
QString ErrorQRZ(const QString &respuesta);
QString ErrorHamQTH(const QString &respuesta);
// The texts by which the services say a session has expired.
inline QString TextoCaducadaQRZ()
{
    return QStringLiteral("Invalid session key");
}
inline QString TextoCaducadaHamQTH()
{
    return QStringLiteral("Session does not exist or expired");
}
