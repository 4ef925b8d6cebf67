/*
 * Keeps the one in-memory club session and reads or writes the club credentials, the user name
 * through the config file and the password through the secret store.
 */
#include "services/club/club_session.h"

#include "platform/credentials.h"
#include "platform/settings_store.h"

namespace
{

const QString kUsuario = QStringLiteral("OrvUser");
const QString kClave = QStringLiteral("OrvPass");

} // namespace

TSesionClub &SesionClub()
{
    // Built on the first call; callers share it through the returned reference.
    static TSesionClub sesion;
    return sesion;
}

void TomarSesionClub(const TOrvLoginInfo &info)
{
    // The attempt tick and the retry wait are not part of a login result, so they keep their
    // values.
    TSesionClub &s = SesionClub();
    s.ClubToken = info.Token;
    s.ClubTokenExp = info.Exp;
    s.ClubBackupDir = info.BackupDir;
    s.ClubCall = info.Call;
}

void BorrarSesionClub()
{
    TSesionClub &s = SesionClub();
    s.ClubToken.clear();
    s.ClubTokenExp = 0;
    s.ClubBackupDir.clear();
    s.ClubCall.clear();
}

QString LeeUsuarioOrv()
{
    return leekey(RutaConfig(), kUsuario);
}

QString LeeClaveOrv()
{
    orv::MigrarSecretoDeConfig(kClave);
    return orv::LeeSecreto(kClave);
}

void GrabaUsuarioOrv(const QString &usuario)
{
    grabakey(RutaConfig(), kUsuario, usuario);
}

bool GrabaClaveOrv(const QString &clave)
{
    return orv::GrabaSecreto(kClave, clave);
}
