// Sending one message over SMTP with libcurl, always under TLS whenever a
// password is given: 465 speaks TLS from the first byte, 587 and 25 start
// in plain text and must switch with STARTTLS, any other port switches
// when the server offers it and must when a password is set. The server's
// certificate is checked against the system's CA store, or against the PEM
// file named by ORV_CA_FILE instead.
//
// EnviarSmtp blocks; run it on a worker thread (EnviarSmtpEnSegundoPlano).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

enum class TlsSmtp {
    Implicito,           // TLS from the first byte
    StartTlsObligatorio, // STARTTLS, refused when the server does not offer it
    StartTlsSiSeOfrece,  // STARTTLS when offered, plain otherwise
};

// The TLS mode for a port.
TlsSmtp ModoTlsDePuerto(int puerto, bool conPassword);

struct TEnvioSmtp {
    QString servidor;
    int puerto = 0;
    TlsSmtp tls = TlsSmtp::StartTlsObligatorio;
    QString usuario;
    QString password; // empty: no login
    QString remitente;
    QStringList destinatarios; // To and blind copies alike
    QByteArray mensaje;        // CR LF line ends
    // Tests only: "host:port" that the connection goes to instead of the
    // server's own address (the server's name is still the one checked).
    QString conectarA;
    // ORV_CA_FILE as read on the calling thread.
    QString ficheroCa;
};

// Fills `ficheroCa` and `conectarA` from the environment and the test hook.
void PrepararEnvioSmtp(TEnvioSmtp &e);

// Sends; the empty text on success, otherwise the reason in Spanish (the
// library's own words go to Orv_error.log).
QString EnviarSmtp(const TEnvioSmtp &e);

// Sends on a worker thread and calls `alTerminar` with EnviarSmtp's result
// on the thread of `contexto`, unless `contexto` is gone by then.
void EnviarSmtpEnSegundoPlano(const TEnvioSmtp &e, QObject *contexto,
                              std::function<void(const QString &)> alTerminar);

// Tests point every SMTP connection at their own server ("127.0.0.1:PORT");
// the empty text removes the redirection.
void SetSmtpConectarAForTests(const QString &hostPuerto);
