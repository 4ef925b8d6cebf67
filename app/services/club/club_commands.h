// The club's cloud backups as the operator reaches them: the main window's
// commands "Guardar Copia de Seguridad en Servidor Orv" (N10Click) and
// "&Descargar copia de Seguridad del Servidor del Orv", the log-book
// window's "Importa Nube", and the steps the backups window and the
// developer tool share.
#pragma once

#include <QString>

class ClubHost;
class CopiasHost;

// The mailbox word of the login dialog for a failed login: "ERROR" (401),
// "0" (403), "LIMITE" (429), "Imposible" (anything else).
QString PalabraBuzonLogin(int httpCode);
// The message a mailbox word stands for (empty for any other text).
QString MensajeBuzonLogin(const QString &palabra);

// The Spanish words for an error text of the club's functions (club_api.h);
// a text of the service's own is given after "El servidor del Orv
// respondió: ".
QString TextoErrorClub(const QString &error);

// True for the errors that say the server no longer takes the session.
bool SesionClubCaducada(const QString &error);
// The session is dropped: ClubToken cleared, conexion_orv := 0.
void SoltarSesionClub(ClubHost &host);

// Where a downloaded backup goes: "logs/" + its name trimmed (its id when
// the name is blank) + ".lbk" and ".lbh". False with *mensaje (Spanish)
// when that name is not a valid log-book name, or when another program
// holds that book (named); nothing may be written then.
bool RutasDescargaCopia(const CopiasHost &host, const QString &id, const QString &nombre, QString &lbk,
                        QString &lbh, QString *mensaje);
// Downloads the backup into the two targets (both or neither replaced),
// then reads the open log book again when it was one of them and refreshes
// the log-book window's list. False with `error` (a service error text)
// when the download failed; *avisoReabrir (Spanish) is set when the open
// book could not be read again.
bool DescargarCopiaEnLogs(CopiasHost &host, const QString &token, const QString &id, const QString &lbk,
                          const QString &lbh, QString &error, QString *avisoReabrir);

// Upload of the open log book (it is saved first).
void N10Click(ClubHost &host);
// The backups window, when logged in.
void DescargarcopiadeSeguridaddelServidordelOrv1Click(ClubHost &host);
// "Importa Nube": logs in with the login dialog's fields and opens the
// backups window.
void ImportaNube(ClubHost &host);
