// The credential store: every password and session key of the program
// lives here, never in config.ini. Where the desktop's Secret Service runs
// the secrets go there (through QtKeychain); otherwise into a file beside
// config.ini that only its owner can read (mode 0600).
//
// The environment variable ORV_SECRETS=file forces the file (tests, and
// machines whose keyring keeps prompting). Keychain jobs run on the UI
// thread under a local event loop with a time limit; a call from another
// thread waits for the UI thread to run it.
//
// No secret is ever written to a diagnostic log.
#pragma once

#include <QString>

#include <functional>

namespace orv
{

enum class SecretBackend { Keychain, File };

// The store in use for this process: the keychain while a session bus is
// known and the keychain has not failed, otherwise the file.
SecretBackend SecretBackendInUse();

// Path of the secrets file (the program folder, beside config.ini).
QString RutaSecretos();

// The secret stored under `clave`, or the empty text.
QString LeeSecreto(const QString &clave);

// A read that tells a missing secret from a store that cannot be read.
struct TLecturaCredencial {
    enum Estado { Leida, NoEsta, Ilegible } estado = NoEsta;
    QString valor;
    // Where it was looked for ("el llavero del sistema", the file's path),
    // and why it could not be read (Spanish; never the secret).
    QString donde;
    QString motivo;
};
// The file's read never waits; the keychain's runs its job as LeeSecreto
// does (a local event loop on the UI thread).
TLecturaCredencial LeeSecretoConEstado(const QString &clave);
// The same without waiting anywhere: `fin` runs on the UI thread once the
// keychain answered (or its time ran out); at once for the file. Call it
// on the UI thread.
void LeeSecretoSinEspera(const QString &clave, std::function<void(const TLecturaCredencial &)> fin);
// Stores `valor` under `clave`; an empty value removes the entry. False when
// it could not be stored (the previous value then stays), said in
// Orv_error.log and to the operator. The file is read, changed and written
// under its write lock (platform/write_lock.h), so programs that store
// secrets at the same moment keep every one of them.
bool GrabaSecreto(const QString &clave, const QString &valor);
// A clear password left in config.ini under `clave` (an old file) moves into
// the store and its config.ini value is emptied. True when one was moved;
// when the store cannot take it, config.ini is left as it was.
bool MigrarSecretoDeConfig(const QString &clave);

} // namespace orv
