// "Descargar Info" of the contact editor: one lookup of the edited call in
// the QRZ and HamQTH XML callbooks that fills the editor's contact-data
// boxes. The lookup never writes the log grid; the operator keeps the
// result by saving the contact.
//
// The lookup reaches the sessions, the logins and the network through
// TCallbookEditor: the program's (CallbookEditorPrograma) works over the
// sessions of callbook_api.h and HTTPS; tests give their own over a local
// server.
#pragma once

#include "logbooks/contact_editor_host.h"

#include <QString>
#include <QStringList>

class TCallbookEditor
{
  public:
    virtual ~TCallbookEditor() = default;

    virtual bool HasQRZCredentials() = 0;
    virtual bool HasHamQTHCredentials() = 0;
    virtual bool IsInternetConnected() = 0;
    // The main window's lookup switches (FQRZOn, FHamQTHOn).
    virtual bool QRZOn() = 0;
    virtual bool HamQTHOn() = 0;
    // The session stores; a text of fewer than 6 characters is no session.
    virtual QString ClaveQRZ() = 0;
    virtual void SetClaveQRZ(const QString &clave) = 0;
    virtual QString ClaveHamQTH() = 0;
    virtual void SetClaveHamQTH(const QString &sesion) = 0;
    // A new login with the stored credentials: the new session, or a text
    // that is none ("error", empty).
    virtual QString QRZLogin() = 0;
    virtual QString HamQTHLogin() = 0;
    // The XML services' addresses, scheme and host ("https://xmldata.qrz.com").
    virtual QString UrlQRZ() = 0;
    virtual QString UrlHamQTH() = 0;
    // One GET, given up after the lookup's time-out; true with the reply's
    // text when a success status came back, false on anything else, with
    // what went wrong in Spanish in *motivo ("HTTP 500: ...").
    virtual bool Get(const QString &url, QString *respuesta, QString *motivo) = 0;
};

// The lookup URLs: the service's address with the path and the query, every
// value percent-encoded.
QString UrlConsultaQRZ(const QString &base, const QString &clave, const QString &indicativo);
QString UrlConsultaHamQTH(const QString &base, const QString &sesion, const QString &indicativo);

// The lookup of `indicativo` into `campos`. Nothing happens without
// credentials of either service, on band "11M" or without a connection.
// Each service whose switch is on and that has a session is asked twice:
// the first request tests the session (an expired one is renewed by a new
// login and stored), the second gives the record. The first service that
// answers with a record empties the name, both address lines, the
// postcode, the country, the e-mail and the QSL-manager box; then each
// record fills the boxes that are empty (the locator whenever HamQTH has
// one), in capitals. A service that fails, times out or has no record
// leaves every box as it was. A service that did not answer as itself (no
// reply, an error status, a body that is not its XML such as an HTML page
// answered with 200) has failed: one Spanish sentence per such service is
// returned, for the operator (none when nothing failed).
QStringList ConsultarCallbookEditor(TCallbookEditor &servicios, const QString &indicativo,
                                    const QString &banda, TCamposCallbook &campos);

// The program's services: the stored credentials and the session stores,
// the switches of the callbook host, the addresses QRZXmlURL and
// HamQTHXmlURL, and HTTPS with the lookup's time-out. Each request runs on
// a thread of its own while the calling (UI) thread waits in an event loop
// that takes no input.
TCallbookEditor &CallbookEditorPrograma();
