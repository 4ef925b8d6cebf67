// The upload of one contact of the open log book as an electronic card:
// to eQSL (radio amateurs) and to MyeQSL (CB operators). Each upload is
// one GET made by a worker thread of its own; the reply is applied on the
// UI thread: an accepted card marks the contact's eQSL flag and QSL route,
// the log book is saved and status panel 3 tells the outcome.
//
// A reply marks its own contact: every request carries the contact's
// number, callsign, date and time, and the reply looks the row up again by
// them, so a log sorted or trimmed meanwhile never gets the wrong row
// marked. A MyeQSL reply is compared with the code its own request sent.
//
// Every value put into a request is percent-encoded; the ADIF lengths of
// the eQSL record count the characters before encoding. Passwords and
// session keys are never traced.
#pragma once

#include "services/eqsl/eqsl_access.h"

#include <QString>

#include <optional>

class TStringGrid;

enum : int { kDestinoEQSL = 0, kDestinoMyeQSL = 1 };

// The eQSL record of log row `fila` of `g`: "upload <adIF_ver:5>2.1.9"
// then, each as a blank and "<TAG:len>value", EQSL_USER, EQSL_PSWD,
// PROGRAMID ("Orv Desktop"), BAND, CALL, MODE (the ADIF mode of the log's
// mode), SUBMODE (only when the mode has one), QSO_DATE ("yyyymmdd"),
// TIME_ON ("hhnn"), RST_SENT, QSLMSG, and " <EOR>". Cells go as they
// stand.
QString RegistroEQSL(const QString &usuario, const QString &clave, const TStringGrid &g, int fila,
                     const QString &comentario);
// base + "/qslcard/importADIF.cfm?ADIFdata=" + the record percent-encoded.
QString UrlSubidaEQSL(const QString &base, const QString &registro);

// How many records eQSL took: the number written right before the first
// "out of" (digits after other characters are skipped back over); 0 with
// no "out of" or no digit before it.
int AceptadosEQSL(const QString &respuesta);
// From "Error:" on, at most 300 characters, cut before "<", CR and LF,
// trimmed; empty without "Error:".
QString TextoErrorEQSL(const QString &respuesta);
// True when the reply says the user name or password was not taken.
bool CredencialesEQSLRechazadas(const QString &respuesta);

// base + "/remote/addqso2.php?" + c, s, fc, in (callsign), da
// ("yyyymmdd"), ut ("hhnn"), fr (MHz), mo (the log's mode), rs, co.
QString UrlSubidaMyeQSL(const QString &base, const QString &usuario, const QString &token,
                        const QString &codigo, const TStringGrid &g, int fila, const QString &comentario);

// One upload on its way.
struct TEnvioGET {
    QString url;
    int destino = kDestinoEQSL;
    int cual = 0;
    // The contact as it was when sent (columns 0 to 3).
    QString numeral, indicativo, hora, fecha;
    // MyeQSL: the "fc" code this request sent.
    QString codigo;
};

// The contact row of an upload's reply: row `cual` when it still holds the
// contact, else the contact row with the same number, callsign, date and
// time; -1 when there is none.
int FilaDeEnvio(const TStringGrid &g, const TEnvioGET &envio);

// The worker of one upload: its own HTTPS client (15 s to connect, 15 s
// without data ends it), the reply handed to ResultadoEnvioQSL on the UI
// thread, which the worker waits for. It frees itself.
class TEnvioGETThread
{
  public:
    explicit TEnvioGETThread(TEnvioGET envio);
    // Starts the thread; the object belongs to it from now on.
    void Start();
    // The request itself: the reply's text, or the failure's message in
    // LError (then LRespuesta is "ERROR: " + LError).
    static void Execute(const TEnvioGET &envio, QString &LRespuesta, QString &LError);

  private:
    TEnvioGET envio_;
};

// The row of the latest upload or reply, and the "fc" code of the latest
// MyeQSL upload.
extern int FilaEnvioQSL;
extern QString CodigoEnvioMyeQSL;

// Traces and starts the thread of one upload.
void EnviarGetEnSegundoPlano(const TEnvioGET &envio);

// Everything before the request: checks the access and the connection
// (telling status panel 3 when something is missing) and builds the
// request. Nothing when there is nothing to send.
std::optional<TEnvioGET> PrepararEnvioEQSL(int cual, QString comentario);
// An empty comment is asked for (prefilled with the default comment).
std::optional<TEnvioGET> PrepararEnvioMyeQSL(int cual, QString comentario);

// The two uploads: prepared, then sent in the background.
void EnviarleeQSL1Proc(int cual, const QString &comentario);
void EnviarLeMYEQSL(int cual, const QString &comentario);

// Applies one reply (UI thread).
void ResultadoEnvioQSL(const TEnvioGET &envio, const QString &Respuesta, const QString &Error);

// The MyeQSL reply box's change: the reply being applied confirms its
// card when it is exactly the code its request sent.
void Memo2Change(const QString &texto);
