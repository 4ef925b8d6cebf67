// The club session of this run: what the last successful login gave and
// how the automatic logins are paced. Only the UI thread reads and writes
// it; a worker that logs in hands its result to the UI thread first.
//
// The connection flag conexion_orv is the main window's (ClubHost).
#pragma once

#include "services/club/club_api.h"

#include <QString>

#include <cstdint>

struct TSesionClub {
    QString ClubToken;       // empty: no session
    qint64 ClubTokenExp = 0; // Unix seconds (UTC); 0: not given
    QString ClubBackupDir;
    QString ClubCall;
    uint32_t ClubLastAttemptTick = 0; // tick of the last automatic login; 0: never
    uint32_t ClubRetryMs = 60000;     // wait between automatic logins while not connected
};

TSesionClub &SesionClub();

// A successful login becomes the session.
void TomarSesionClub(const TOrvLoginInfo &info);
// Token, expiry, backup folder and callsign cleared.
void BorrarSesionClub();

// The club's user name (config.ini OrvUser) and password (credential
// store; a clear value still in config.ini is moved there first).
QString LeeUsuarioOrv();
QString LeeClaveOrv();
void GrabaUsuarioOrv(const QString &usuario);
// False when the store could not take it.
bool GrabaClaveOrv(const QString &clave);
