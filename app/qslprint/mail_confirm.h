// The e-mail confirmation of one contact, apart from the windows: the mail
// settings, the checks that come before a send, the envelope and message
// of one confirmation, and the marks written into the log afterwards.
#pragma once

#include "qslprint/mail_message.h"
#include "qslprint/smtp_client.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TStringGrid;

// config.ini keys "SMTP", "PuertoSMTP", "CorreoSMTP", "RecibirCopiaSMTP"
// and "Email"; the password lives in the credential store under
// "PasswordSMTP".
struct TAjustesCorreo {
    QString servidor;
    QString puerto;
    QString correo;
    QString password;
    bool recibirCopia = false; // "RecibirCopiaSMTP" reads as 1
    QString emailPropio;       // the station's own address (read only)
};

// Reads the settings; a clear password left in an old config.ini moves
// into the credential store first.
TAjustesCorreo LeerAjustesCorreo();
// Writes the four keys and the password (the own address is not written).
// False with a Spanish reason when the password could not be stored.
bool GuardarAjustesCorreo(const TAjustesCorreo &a, QString *error = nullptr);

// Which contact a send is for: its row, the grid's generation then, and
// its columns 1 to 5, so the marks go to the same contact after the send.
struct TFilaCorreo {
    int fila = -1;
    uint32_t generacion = 0;
    QStringList clave;
};

struct TConfirmacionCorreo {
    QString error;              // Spanish; empty when the send may go ahead
    bool faltanAjustes = false; // the error is the incomplete settings
    TDatosCorreo datos;
    QString direccion; // column 25
    TFilaCorreo fila;
    TEnvioSmtp envio; // all but the message
};

// The checks of a send of row `fila`, in order: complete settings, no
// control characters in the values that reach headers or the envelope,
// an operator of at least 3 characters, a valid recipient, a valid port
// and server. On success the envelope is ready (the blind copy included
// when asked for and the own address is valid).
TConfirmacionCorreo PrepararConfirmacion(const TStringGrid *rejilla, int fila, const TAjustesCorreo &a);

// Puts the message with the card picture into the envelope. `web` is the
// footer link's address.
void CompletarConfirmacion(TConfirmacionCorreo &c, const QByteArray &jpeg, const QString &web);

// "QSL Env" = "Y" and "QSL Vía" = "Email" on the contact: the row it was
// when the send started when that row still holds it, else the first
// contact row with the same columns 1 to 5 while the log book is the same.
// The row written, or -1 when the contact is no longer there.
int MarcarConfirmacion(TStringGrid &rejilla, const TFilaCorreo &f);

// The footer link's address: the config.ini key "ClubWeb".
QString WebPie();
