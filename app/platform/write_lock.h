// Files that every program of one folder rewrites whole (config.ini,
// credenciales.json): the program, orvtool and a second program each read
// the file, change their keys and write it back. Each of those
// read-change-write runs under an advisory lock (flock) on a hidden file
// beside it (".config.ini.lock"), so no program writes over a key another
// one stored meanwhile. The lock file is never replaced, so the lock holds
// whatever the writes do to the file itself, and the system drops it with
// the process, so a program that was killed never keeps anyone out.
//
// The wait for the lock has a bound: a program that keeps it longer (a
// stopped one) makes the write fail, and the write is then said, never
// done without the lock. A thread that runs an event loop (the window's)
// keeps running it while it waits, user input held back, so the window
// never stops. A network or keying callback never waits at all: it tries
// once (TEsperaCerrojo::Ninguna, or any wait without events inside a
// TSinEsperaDeCerrojos), and what it could not write waits in memory for a
// later try.
#pragma once

#include <QString>

#include <functional>

namespace orv
{

// The lock file of `ruta`: its folder, "." + its file name + ".lock".
QString RutaCandadoEscritura(const QString &ruta);

// How a lock another program holds is waited for.
enum class TEsperaCerrojo {
    // At most EsperaCerrojoMs(), running the thread's event loop meanwhile
    // when it has one.
    ConEventos,
    // At most EsperaCerrojoMs(), running no events even on a thread that
    // has a loop: for a caller that holds a mutex (an event handled
    // meanwhile could want the same). Inside a TSinEsperaDeCerrojos on the
    // same thread, one try only.
    SinEventos,
    // One try: the lock is either free now or not taken.
    Ninguna,
};

class TCerrojoEscritura
{
  public:
    // Takes the lock of `ruta`. `atenderEventos` false: SinEventos.
    explicit TCerrojoEscritura(const QString &ruta, bool atenderEventos = true);
    TCerrojoEscritura(const QString &ruta, TEsperaCerrojo espera);
    ~TCerrojoEscritura();
    TCerrojoEscritura(const TCerrojoEscritura &) = delete;
    TCerrojoEscritura &operator=(const TCerrojoEscritura &) = delete;

    bool Tomado() const { return fd_ >= 0; }
    // Why it was not taken (Spanish, naming the file, and the program that
    // holds it when one is seen, or that this program itself holds it).
    const QString &Motivo() const { return motivo_; }

  private:
    int fd_ = -1;
    QString candado_;
    QString motivo_;
};

// While one lives, the locks this thread takes without events
// (TEsperaCerrojo::SinEventos) are tried once and never waited for: a
// received message's dispatch runs under one, so a file another program is
// writing at that moment never stops the window nor the network handling.
class TSinEsperaDeCerrojos
{
  public:
    TSinEsperaDeCerrojos();
    ~TSinEsperaDeCerrojos();
    TSinEsperaDeCerrojos(const TSinEsperaDeCerrojos &) = delete;
    TSinEsperaDeCerrojos &operator=(const TSinEsperaDeCerrojos &) = delete;
};

// The bound of the wait, in ms. Tests shorten it; 0 restores the default.
int EsperaCerrojoMs();
void SetEsperaCerrojoParaPruebas(int ms);

// A write of settings or secrets that did not happen is said: one line in
// Orv_error.log, and the text to the operator through the notice the
// program installs (its status bar), run on the UI thread; a program that
// installed none (a tool) writes it to its standard error. The text never
// holds a secret.
using AvisoEscritura = std::function<void(const QString &texto)>;
void SetAvisoEscritura(AvisoEscritura aviso);
void AvisarEscrituraFallida(const QString &texto);

} // namespace orv
