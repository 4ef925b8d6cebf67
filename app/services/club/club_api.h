// The club member service: a member logs in with user name and password,
// receives a bearer token, and keeps copies of his log books on the club's
// server (list, upload, download, delete) until he logs out.
//
// The service's address is the config.ini setting OrvApiURL
// ("https://host[:port]"); it has no default, and without it every call
// fails with "not_configured". Every function returns a success flag and an
// error text, never raises and never touches a window; each request runs
// on the calling thread (any thread) through HttpsRequest.
//
// Error texts: "network" (no request or no complete reply, an address that
// is not https included), "too_large" (a reply past its bound: a few MB
// for the service's JSON, what a log book can be for a backup's files),
// "invalid_backup" (a downloaded backup that is not a contact file and a
// header the program opens), "http_" + status, "invalid_response" (a reply
// that is not the JSON expected, a member of an unexpected type included),
// "unauthorized" (no token), "lbk_no_leido", "lbh_no_leido", "write_error",
// "not_configured", or the service's own "error" member ("error" when it
// sent none).
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

struct TOrvLoginInfo {
    bool Ok = false;
    QString Token;
    qint64 Exp = 0; // Unix seconds (UTC); 0 when not given
    int HttpCode = 0;
    QString Call;
    int Activo = 0;
    int Numerario = 0;
    QString BackupDir;
    QString Error;
};

// One backup on the server: one log book (contact file and header file).
struct TOrvCopia {
    QString Id;
    QString Nombre;
    QString Fecha; // as the server writes it
    qint64 Tamano = 0;
};
using TOrvCopias = QList<TOrvCopia>;

// The service's address from OrvApiURL, trimmed and without a trailing
// "/"; empty when it is not set.
QString ClubApiUrl();
bool ClubApiConfigurado();
// What the operator reads when the address is not set.
QString ClubMensajeNoConfigurado();

// True only when the reply says "ok" and carries a token. The reply body is
// never written to a log: it holds the token.
bool ClubApiLogin(const QString &usuario, const QString &clave, const QString &version, TOrvLoginInfo &info);
bool ClubListBackups(const QString &token, TOrvCopias &copias, QString &error);
// Both files are read before anything is sent. True when both are stored;
// *id (when given) then holds the new backup's id.
bool ClubUploadBackup(const QString &token, const QString &rutaLbk, const QString &rutaLbh,
                      const QString &nombre, QString &error, QString *idCopia = nullptr);
// Both files are fetched and checked as the disk restore checks them before
// either target is touched; then both are replaced through the atomic
// writer, so a failed or refused download leaves the pair as it was. True
// when both were written. A book another program holds is neither
// downloaded nor written ("book_held:" and where it is open, as
// LugarDelLibroRetenido says).
bool ClubDownloadBackup(const QString &token, const QString &id, const QString &rutaLbk,
                        const QString &rutaLbh, QString &error);
bool ClubDeleteBackup(const QString &token, const QString &id, QString &error);
// True when there was no token or the service answered 200.
bool ClubApiLogout(const QString &token, QString &error);

// The time stamp shared by the three login trace lines (one line per 300
// seconds at most). Tests reset it.
void ReiniciarTrazaLoginClub();
