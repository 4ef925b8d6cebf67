// The one HTTPS request core of the online service clients, over libcurl.
//
// Every call opens and closes its own handle, so the functions may run on
// any thread. Certificates are always checked; the environment variable
// ORV_CA_FILE names a PEM file that is trusted instead of the system's
// store (tests trust their own local servers that way). The system's proxy
// settings (the usual environment variables) apply. Nothing here raises.
#pragma once

#include <QByteArray>
#include <QString>

// The UTF-8 bytes of the text, each one kept when it is A-Z, a-z, 0-9, "-",
// ".", "_" or "~" and otherwise written as "%" and two upper-case
// hexadecimal digits.
QString UrlEncode(const QString &texto);

// Reads the whole file. False, with empty bytes, when it does not exist or
// cannot be read.
bool ReadFileBytes(const QString &fichero, QByteArray &bytes);

// Sends one request and reads the whole reply, whatever its status. The URL
// must begin with "https://" (any case) and name a host; a URL without a
// path asks for "/". Headers: "Accept: application/json", the bearer token
// when there is one, and the content type when the body is not empty and a
// type is given. The time-out (0: 15000 ms) limits the connection and every
// wait for the peer to send or take data.
//
// True when the request was sent and the reply read completely; then
// `status` holds the reply's HTTP status (an error status is still a
// successful request). False on any transport failure (no connection,
// time-out, certificate refused, a reply cut short), with an empty reply;
// `status` stays 0 unless a status line was read.
bool HttpsRequest(const QString &verbo, const QString &url, const QString &token, const QString &contentType,
                  const QByteArray &cuerpo, QByteArray &respuesta, int &status, int timeoutMs = 0);

// A POST of a text body (UTF-8, no byte-order mark) without a token and
// with the default time-out; the reply is decoded as UTF-8 when the result
// is true.
bool HttpsPostText(const QString &url, const QString &cuerpo, const QString &contentType, QString &respuesta,
                   int &status);
