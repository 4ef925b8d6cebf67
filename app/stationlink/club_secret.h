// The club's secret, held in one place. The link's proofs and the file
// server's account take it from here, never from the credential store:
// it is read when the station starts and again when the store or
// config.ini changes (a timer looks at both files, and asks the keychain
// now and then), so nothing on a message's path ever waits for a store.
//
// A station that set its club's own secret carries a mark in config.ini
// (the key EnlaceSecretoPropio, the time it was set: never the secret).
// With the mark, a store that cannot give the secret (a damaged or
// unreadable credenciales.json, a keychain that does not answer, the entry
// gone) leaves the station without a secret ("cannot read"), never on the
// public default password; without it the station never set one and runs
// on the default, as a program as installed does.
#pragma once

#include "platform/credentials.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;

extern const char *const kMarcaSecretoClub; // "EnlaceSecretoPropio"

enum class TEstadoSecreto {
    // Never set: the public default password.
    PorDefecto,
    // The club's own secret.
    Propio,
    // Set once and unreadable now: no secret at all.
    Ilegible,
};

struct TSecretoLeido {
    TEstadoSecreto estado = TEstadoSecreto::PorDefecto;
    // The secret in force: the club's, the default, or empty (Ilegible).
    QString clave;
    // Ilegible: where it was looked for and why it could not be read.
    QString donde;
    QString motivo;
    bool operator==(const TSecretoLeido &) const = default;
};

// What holds, from the mark and a read of the store.
TSecretoLeido InterpretarSecreto(bool marcado, const orv::TLecturaCredencial &lectura);

// What a station says while it cannot read its secret (Spanish, naming the
// place and the reason; never the secret).
QString TextoSecretoIlegible(const TSecretoLeido &s);

class TSecretoClub
{
  public:
    // The one holder of the process.
    static TSecretoClub &Global();

    // The secret in force. Before a station watches the store (a tool, a
    // test) a changed file is read again here.
    TSecretoLeido Actual();
    // Grows with every change of what Actual gives.
    quint64 Generacion();

    // Reads now, then watches the store and config.ini from the UI thread:
    // `alCambiar` runs there after every change.
    void Vigilar(QObject *padre, std::function<void()> alCambiar);
    void DejarDeVigilar();

    // A secret just stored by this process (orvtool, the slave dialog).
    void Tomar(const TSecretoLeido &s);

  private:
    TSecretoClub();
    struct TEstado;
    std::shared_ptr<TEstado> e_;
    // Takes a read of the store (with the mark) as what holds; true when
    // that changed. `marcar`: a watching station marks a secret set before
    // the mark existed.
    static bool Anotar(TEstado &e, const QString &sello, const orv::TLecturaCredencial &lectura, bool marcar,
                       TSecretoLeido *s);
};
