// The Nimbalog web log: every added contact goes to the operator's web log
// as one HTTPS GET of its "/api_qso.php" with the contact's fields as query
// values, made by a worker thread of its own; the outcome comes back to the
// UI thread. The settings window tests the user, password and address with
// a request of the same kind.
//
// The password travels in the query, so only "https://" addresses are
// used; every value is percent-encoded (UTF-8).
#pragma once

#include <QString>

#include <functional>

// The settings: "NimbalogUser", "NimbalogURL" (no default) in config.ini,
// "NimbalogPass" in the credential store.
struct TAjustesNimbalog {
    QString usuario, clave, url;
};
TAjustesNimbalog AjustesNimbalog();
// False when the store refused the password (the other two are written).
bool GuardarAjustesNimbalog(const TAjustesNimbalog &ajustes);

// "URL inválida. Debe comenzar con https://"
QString MensajeUrlNimbalogInvalida();
// True when the text, trimmed, begins with "https://" (any case) and names
// a host.
bool UrlNimbalogValida(const QString &url);
// The settings window's completion of an address that begins with
// "https://": one final "/" dropped and "/api_qso.php" appended, unless it
// already ends in "/api_qso.php" (any case).
QString CompletarUrlNimbalog(const QString &url);

// One contact's request: the trimmed address, "?" (or "&" when it already
// has a query), then usuario, password, indicativo, banda, modo, fecha,
// hora, senal and, when the trimmed comment is not empty, referencia; each
// value trimmed and percent-encoded.
QString UrlEnvioNimbalog(const QString &url, const QString &usuario, const QString &password,
                         const QString &indicativo, const QString &banda, const QString &modo,
                         const QString &fecha, const QString &hora, const QString &senal,
                         const QString &referencia);

// The error text of a refused request: the reply's JSON "error", else its
// "message", else "Error %d: %s" with the status and what it means in
// Spanish, or "la respuesta no es del Nimbalog" for a success status whose
// body is neither empty nor JSON. The server's own reason phrase goes to the log only.
QString TextoErrorNimbalog(int status, const QByteArray &cuerpo);
QString MensajeRespuestaAjenaNimbalog();

// The outcome of one upload: accepted (status 201 with an empty or JSON
// body: the web log's own answer) with the reply's body, or refused with
// its error text.
struct TResultadoNimbalog {
    bool ok = false;
    QString texto;
};

// The thread of one upload; it frees itself after handing exactly one of
// the two procedures its text on the UI thread.
class TEnviarQSOThread
{
  public:
    using Procedimiento = std::function<void(const QString &)>;
    TEnviarQSOThread(const QString &AURL, const QString &AUsuario, const QString &APassword,
                     const QString &AIndicativo, const QString &ABanda, const QString &AModo,
                     const QString &AFecha, const QString &AHora, const QString &ASenal,
                     const QString &AReferencia, Procedimiento AOnSuccess, Procedimiento AOnError);
    // Starts the thread; the object belongs to it from now on.
    void Start();
    // The upload itself (blocking): 10 s time-out.
    TResultadoNimbalog Execute() const;

  private:
    QString FURL, FUsuario, FPassword, FIndicativo, FBanda, FModo, FFecha, FHora, FSenal, FReferencia;
    Procedimiento FOnSuccess, FOnError;
};

// Starts one upload and returns at once.
void EnviarQSONimbalog(const QString &url, const QString &usuario, const QString &password,
                       const QString &indicativo, const QString &banda, const QString &modo,
                       const QString &fecha, const QString &hora, const QString &senal,
                       const QString &referencia, TEnviarQSOThread::Procedimiento alExito,
                       TEnviarQSOThread::Procedimiento alError);

// The settings test: a request for the contact "TEST" on 20M SSB at
// 2000-01-01 00:00, report 59. Statuses 200, 201 and 409 (the test contact
// is there already) pass when the body is the web log's (empty or JSON);
// every other, a redirect included, fails with its text. Blocks for at
// most the 10 s time-out.
bool ProbarNimbalog(const QString &url, const QString &usuario, const QString &password, QString &error);
