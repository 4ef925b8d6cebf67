// Push-to-talk: the one way every window keys the transmitter. Three ways
// are offered: the radio's own VOX (nothing is switched), a DTR or RTS line
// of a serial port, or the rig-control link (CAT). The way is the choice
// of the PTT settings window, else the config.ini keys "Transceiver",
// "Comport" and "PortBool".
//
// A keying remembers how it was made, and the release undoes exactly that:
// the line that was raised on the port that was opened, or the rig that was
// put in transmit, whatever the settings say by then. The serial port is
// open only while the transmitter is keyed.
//
// "COM1".."COM15" name the machine's serial devices in one place: index i
// is the i-th device of the sorted list the system reports.
#pragma once

#include "platform/host_slot.h"
#include "platform/omnirig.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum TPTTModo { pttVox, pttCom, pttCat };

// The way in force: mode, port index 0..14 ("COM1".."COM15") and line
// (0 DTR, 1 RTS).
struct TConfigPTT {
    TPTTModo modo = pttVox;
    int puerto = 0;
    int senal = 0;
    // "COM5".
    QString Puerto() const { return QStringLiteral("COM%1").arg(puerto + 1); }
    // "DTR" or "RTS".
    QString Linea() const { return senal == 1 ? QStringLiteral("RTS") : QStringLiteral("DTR"); }
    bool operator==(const TConfigPTT &) const = default;
};

// The three controls of the PTT settings window as item indexes; -1 where
// the window is absent or a control has no selection.
struct TSeleccionPTT {
    int modo = -1;
    int puerto = -1;
    int senal = -1;
};

// The PTT settings window as the readers see it. The window that owns the
// controls installs itself; with none installed every reader falls back to
// config.ini.
class TSelectorPTT
{
  public:
    virtual ~TSelectorPTT() = default;
    virtual TSeleccionPTT Seleccion() const = 0;
};
orv::THostSlot<TSelectorPTT> &SelectorPTTSlot();
inline TSelectorPTT *SelectorPTT()
{
    return SelectorPTTSlot().Get();
}
inline void SetSelectorPTTPrograma(TSelectorPTT *s)
{
    SelectorPTTSlot().SetPrograma(s);
}

// The way in force: each control with a valid selection first (mode 0..2,
// port 0..14, line 0..1), else its config.ini key read through `leerIni`
// (trimmed, as an integer; not a number counts as 0), else 0.
TConfigPTT LeerConfigPTT(const TSeleccionPTT &sel, const std::function<QString(const QString &)> &leerIni);
// The same with the installed settings window and the program's config.ini.
TConfigPTT LeerConfigPTT();

// "PTT: VOX - revisa Configurar CAT", "PTT: COM5 RTS", "PTT: CAT (Hamlib)".
QString TextoPTT(const TConfigPTT &cfg);

// ---------------------------------------------------------- serial line

// One serial port as the PTT uses it: opened by name, a line raised or
// cleared, closed. Tests put a port of their own behind it (a pseudo
// terminal has no modem lines).
class TLineaSerie
{
  public:
    virtual ~TLineaSerie() = default;
    // Opens "COMn" for reading and writing, no other setting. False with
    // the reason.
    virtual bool Abrir(const QString &puerto, QString *error) = 0;
    virtual bool PonerDTR(bool on) = 0;
    virtual bool PonerRTS(bool on) = 0;
    virtual void Cerrar() = 0;
    // The open port's file descriptor, for the release after a crash; -1
    // where there is none.
    virtual int Descriptor() const { return -1; }
};
using TFabricaLineaSerie = std::function<std::unique_ptr<TLineaSerie>()>;
// nullptr: the machine's serial ports again.
void SetFabricaLineaSerieForTests(TFabricaLineaSerie fabrica);
std::unique_ptr<TLineaSerie> CrearLineaSerie();

// The machine's serial devices in the order "COM1".."COM15" name them
// ("/dev/ttyUSB0", ...), and the names shown for them ("COM1 (ttyUSB0)").
QStringList DispositivosSerie();
QStringList NombresPuertosCOM();
// The device of "COMn"; empty when the machine has no such port.
QString DispositivoDePuerto(const QString &puerto);

// -------------------------------------------------------------- CAT link

// The rig-control link as the PTT sees it: the rig panel's client while it
// exists and whether its link is up. The rig part installs the program's.
class TEnlaceCAT
{
  public:
    virtual ~TEnlaceCAT() = default;
    // The client, null while the rig panel or its client is absent.
    virtual TOmniRigX *OmniRig() const = 0;
    virtual bool Conectado() const = 0;
};
orv::THostSlot<TEnlaceCAT> &EnlaceCATSlot();
inline TEnlaceCAT *EnlaceCAT()
{
    return EnlaceCATSlot().Get();
}
inline void SetEnlaceCATPrograma(TEnlaceCAT *e)
{
    EnlaceCATSlot().SetPrograma(e);
}
// The link is up: a link installed, its client present and connected.
bool CATConectado();

// --------------------------------------------------------------- keying

class TPTT
{
  public:
    TPTT();
    // Releases whatever is still keyed.
    ~TPTT();
    TPTT(const TPTT &) = delete;
    TPTT &operator=(const TPTT &) = delete;

    // The way the next keying uses.
    void Configurar(const TConfigPTT &cfg) { cfg_ = cfg; }
    const TConfigPTT &Config() const { return cfg_; }

    // Whether the way in force may key: CAT needs the link up; VOX and a
    // serial line always may.
    bool Disponible() const;

    // Keys the transmitter the way in force. False with the text to show
    // in `error` and, where there is one, the status log line in
    // `registro`. Keying while keyed releases the earlier keying first.
    bool Activar(QString *error, QString *registro);
    // Releases the keying the way it was made; nothing when not keyed.
    // A CAT release is sent even to a radio that stopped answering, and
    // is only done once the radio confirms it (Vigilar).
    void Desactivar();

    bool Activo() const { return activo_; }

    // A rig-control radio confirms each keying and release by carrying it
    // out; VOX and a serial line count as confirmed at once. Vigilar,
    // called often (the windows' timers), tells what the radio said since
    // the last look, each outcome once:
    // - llaveConfirmada: the running keying took;
    // - llaveFallida: the radio refused it, went away, or did not confirm
    //   within PlazoConfirmacion (the caller stops the transmission, whose
    //   release then follows);
    // - sueltaConfirmada: the radio confirmed the release;
    // - sueltaSinConfirmar: the radio did not confirm the release: it may
    //   still be transmitting. The release is sent again, backing off from
    //   primerReenvioMs (doubling) up to maxReenvios times, and at once
    //   when the radio answers again after not answering; none is made
    //   while the link is being opened again (TRigX::Reconectando), which
    //   carries out the last release itself once open;
    // - sueltaAbandonada: no confirmation after every resend, or the link
    //   is gone: nothing more can be done from here.
    enum class TAvisoPTT {
        nada,
        llaveConfirmada,
        llaveFallida,
        sueltaConfirmada,
        sueltaSinConfirmar,
        sueltaAbandonada
    };
    struct TEventoPTT {
        TAvisoPTT aviso = TAvisoPTT::nada;
        QString motivo;
    };
    // A keying the radio refused (it answered no: no PTT by CAT, say)
    // leaves nothing keyed: Activo() is false and no release follows.
    // A keying sent to a radio that had already stopped answering before
    // it and answered nothing since fails saying the radio does not
    // answer; that radio never took it, so its release, sent all the same
    // (the keying may still be queued for it), is followed quietly: no
    // "may still be transmitting" for it (LlaveNoTomada).
    TEventoPTT Vigilar();
    bool LlaveNoTomada() const { return llaveNoTomada_; }
    // At a close (of a window, of the program): releases a keying still
    // standing and waits up to plazoMs for the radio to confirm the
    // release, this one or an earlier one still unconfirmed, delivering
    // the radio's answers meanwhile. Every outcome on the way goes to
    // `aviso` as Vigilar tells it, but an unconfirmed release, or one that
    // does not come in time, is told as sueltaAbandonada: nothing is
    // followed after the close. True when nothing is left unconfirmed;
    // otherwise the radio may still be transmitting and the caller tells
    // the operator (the release is out all the same: a radio that wakes
    // up later carries it out).
    bool Cerrar(int plazoMs, const std::function<void(const TEventoPTT &)> &aviso);
    // How long a keying or release is awaited: plazoConfirmacionMs and, for
    // a radio that answers slowly, kVecesRespuesta times its pace
    // (TRigX::RespuestaAltaMs) on top (a change may wait behind a poll and a
    // tuning).
    int PlazoConfirmacion() const;
    static constexpr int kVecesRespuesta = 6;
    // How long a close waits for a CAT release at most.
    int PlazoCierreMs() const;
    // A confirmation is awaited, and whether for a keying (true) or a
    // release.
    bool EsperaConfirmacion() const { return esperando_; }
    bool EsperaLlave() const { return esperando_ && esperaLlave_; }
    // A CAT release the radio has not confirmed yet.
    bool SueltaPendiente() const { return sueltaPendiente_; }
    // How long (real ms) the radio took to confirm the keying last told
    // confirmed, counted from the keying; and the release last told
    // confirmed, counted from the first release sent since the keying.
    qint64 RetrasoLlaveMs() const { return retrasoLlave_; }
    qint64 RetrasoSueltaMs() const { return retrasoSuelta_; }
    int plazoConfirmacionMs = 3000;
    int primerReenvioMs = 1000;
    int maxReenvios = 6;
    // How the running keying was made ("VOX", "COM5 RTS", "CAT"); empty
    // while not keyed.
    QString Descripcion() const;

  private:
    TConfigPTT cfg_;
    bool activo_ = false;
    TConfigPTT keyed_;
    std::unique_ptr<TLineaSerie> linea_;
    QPointer<TOmniRigX> rig_;
    int emergencia_ = -1;
    // The CAT keying or release awaiting the radio's confirmation.
    enum class TConfirmacion { confirmada, pendiente, fallida };
    TConfirmacion Confirmacion(QString *error);
    // What the radio has answered so far, the wait's time aside.
    TConfirmacion Respuesta(QString *error);
    void Esperar(TOmniRigX *rig, bool llave);
    // Sends the release to the radio last keyed by CAT.
    bool EnviarSuelta(TOmniRigX *rig, QString *error);
    bool sueltaPendiente_ = false;
    // The number of the first release sent since the keying (0: none yet),
    // and since when (real time).
    quint64 primeraSuelta_ = 0;
    QElapsedTimer desdeSuelta_;
    qint64 retrasoLlave_ = 0;
    qint64 retrasoSuelta_ = 0;
    bool SueltaYaConfirmada() const;
    int reenvios_ = 0;
    int proximoReenvioMs_ = 0;
    QElapsedTimer desdeFallo_;
    bool radioCallada_ = false;
    // The link was being opened again at the last look.
    bool trasReconexion_ = false;
    QString motivoSuelta_;
    QPointer<TOmniRigX> rigEspera_;
    quint64 numero_ = 0;
    // Real time, whatever clock the window runs on: the radio answers in
    // real time.
    QElapsedTimer desde_;
    // The wait ran out at the last look: the next look decides.
    bool plazoVisto_ = false;
    bool esperando_ = false;
    bool esperaLlave_ = false;
    // The change awaited was refused by a radio that answered (not lost
    // to one that did not).
    bool rechazada_ = false;
    // How old the radio's last reading was when the keying was sent (ms,
    // -1 for none), and the keying failed on a radio silent since before
    // it.
    qint64 edadAlLlave_ = -1;
    bool CalladaDesdeAntes() const;
    qint64 SilencioMs() const;
    bool llaveNoTomada_ = false;
};

// What the operator is told when the radio does not confirm a release:
// it may still be transmitting while the release is sent again, or, with
// `abandonada`, no more resends will be made.
QString TextoSueltaSinConfirmar(const QString &motivo, bool abandonada);
// The diagnostic log's line for the same, alike in every window.
QString TrazaSueltaSinConfirmar(const QString &motivo, bool abandonada);

// A crash releases the serial lines still raised (the signal handler only
// clears the line of each open port, which is safe there; the end of the
// desktop session closes the program in order, which releases them too).
// Installed once by the program at start-up.
void InstalarLiberacionPTTEnFallo();
