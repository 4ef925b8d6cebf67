// Where the eQSL and MyeQSL clients find their services and their access:
// the service addresses are settings (eQSLURL, default the public eQSL
// site; MyeQSLWeb, with no default), the user names and default comments
// are settings, the passwords live in the credential store. While the
// access windows exist (the eQSL access TForm25, the MyeQSL login TForm30)
// their boxes are what the uploads and panels send, as the operator last
// typed them.
#pragma once

#include <QString>

struct TAccesoServicio {
    QString usuario, clave, comentario;
};

// "https://www.eqsl.cc" unless the setting "eQSLURL" says otherwise; no
// final "/".
QString EQSLUrl();
// The setting "MyeQSLWeb" trimmed, without a final "/"; empty when it is
// not configured.
QString MyeQSLUrl();
// "La web de MyeQSL no está configurada."
QString MensajeMyeQSLNoConfigurado();
// The fixed client code of the MyeQSL list requests: the setting
// "MyeQSLCodigo", "orvd" when it is empty.
QString CodigoClienteMyeQSL();

// The default card comments.
extern const char *const kComentarioEQSLPorDefecto;   // "Thank You for this nice QSO, 73"
extern const char *const kComentarioMyeQSLPorDefecto; // "Thank you for this QSO. 73"

// Stored access: "eQSLUser", "eQSLComment" (empty: the default comment)
// and the password "eQSLPass" (a clear one left in config.ini moves into
// the credential store first).
TAccesoServicio AccesoEQSLGuardado();
// Writes the three; the password goes to the credential store. False when
// the store refused the password.
bool GuardarAccesoEQSL(const TAccesoServicio &acceso);
// The same for MyeQSL: "MyeQSLUser", "MyeQSLComment", "MyeQSLPass".
TAccesoServicio AccesoMyeQSLGuardado();
bool GuardarAccesoMyeQSL(const TAccesoServicio &acceso);

// What the requests send: the access windows' boxes when they exist, else
// the stored access.
TAccesoServicio AccesoEQSL();
TAccesoServicio AccesoMyeQSL();
