// The rig-control client every window talks to the radio through. It keeps
// the shape of the OmniRig client the windows were written against
// (TOmniRigX, its first rig Rig1 with Status, Freq, Mode, Tx and
// SetSimplexMode, the PM_* and ST_* values) and drives the radio with
// Hamlib behind it.
//
// Like the OmniRig server, the client never blocks the UI thread: a worker
// thread of its own owns the Hamlib handle, polls the radio's frequency and
// mode every 100 ms and carries out the writes in the order they were made.
// Reads return what the last poll saw; writes are queued and return at
// once. A read, or a write, while the radio is not online raises ERigError.
// A rigctld connection that is lost (the server went away) or whose
// answers are out of step is opened again, at once and then after pauses
// that double up to 8 s, until the server answers again; the radio is not
// online meanwhile and its error says so. A release asked for meanwhile
// fails at once (the radio may still be transmitting) and is carried out
// as soon as the connection is open again, before anything else.
//
// The radio is chosen in config.ini (HamlibModelo, HamlibPuerto,
// HamlibVelocidad), edited in the rig setup dialog. Model 2 is Hamlib's
// network client, whose port is "host:port" of a rigctld.
#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

// OmniRig's parameter flags: the rig's modes and transmit state, and the
// frequency bit of a parameter change.
constexpr int PM_FREQ = 0x00000002;
constexpr int PM_RX = 0x00200000;
constexpr int PM_TX = 0x00400000;
constexpr int PM_CW_U = 0x00800000;
constexpr int PM_CW_L = 0x01000000;
constexpr int PM_SSB_U = 0x02000000;
constexpr int PM_SSB_L = 0x04000000;
constexpr int PM_DIG_U = 0x08000000;
constexpr int PM_DIG_L = 0x10000000;
constexpr int PM_AM = 0x20000000;
constexpr int PM_FM = 0x40000000;

// OmniRig's rig states.
constexpr int ST_NOTCONFIGURED = 0;
constexpr int ST_DISABLED = 1;
constexpr int ST_PORTBUSY = 2;
constexpr int ST_NOTRESPONDING = 3;
constexpr int ST_ONLINE = 4;

// A failed rig call; what() is the reason in Spanish.
class ERigError : public std::runtime_error
{
  public:
    explicit ERigError(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

// The radio as config.ini names it.
struct TRigConfig {
    int modelo = 2;                                    // Hamlib model number
    QString puerto = QStringLiteral("127.0.0.1:4532"); // device, or host:port
    int velocidad = 0;                                 // serial speed; 0 = the model's own
    bool operator==(const TRigConfig &) const = default;
};
// The settings as stored; a missing or unreadable value takes its default.
TRigConfig LeeConfigRig();
void GrabaConfigRig(const TRigConfig &cfg);
// A rig is set up for CAT: config.ini names its model or where it is
// plugged in (the rig setup dialog stores both). Whether a link to it is
// up now is another matter: a rig set up and not linked is a rig whose
// dial cannot be read.
bool RigCATConfigurado();

// One radio, as the worker thread drives it. Every call may block for as
// long as the radio takes to answer; none is ever made on the UI thread.
class TRigBackend
{
  public:
    virtual ~TRigBackend() = default;
    virtual bool Open(QString *error) = 0;
    virtual void Close() = 0;
    virtual bool ReadFreq(qint64 *hz, QString *error) = 0;
    // The mode as a PM_* value (0 for a mode OmniRig has no flag for).
    virtual bool ReadMode(int *pm, QString *error) = 0;
    // Tunes to one frequency and leaves split operation.
    virtual bool SetSimplex(qint64 hz, QString *error) = 0;
    virtual bool SetMode(int pm, QString *error) = 0;
    virtual bool SetPtt(bool tx, QString *error) = 0;
    // The last failed SetPtt was refused by a radio that answered (no PTT
    // by CAT, say), not lost to one that did not answer at all.
    virtual bool PttRechazado() const { return false; }
    // Writes release `numero` onto the radio's own connection behind the
    // call under way, without waiting for any answer; called from another
    // thread while the worker may be blocked in a call, so a radio that
    // wakes up carries out what was sent before and then the release.
    // False where the call under way cannot take it (the release then
    // waits its turn). The backend reads the release's answer itself once
    // the call is over, so every call reads its own answer.
    virtual bool EscribirSueltaDetras(quint64 numero)
    {
        (void)numero;
        return false;
    }
    // The number of the last release written behind a call that the radio
    // has since confirmed, once; 0 for none.
    virtual quint64 SueltaDetrasConfirmada() { return 0; }
    // The connection is lost (its server went away) or out of step with
    // the calls (one got no answer in time): it must be opened again
    // before anything else is sent.
    virtual bool HayQueReabrir() const { return false; }
};

// The Hamlib radio of a configuration.
std::shared_ptr<TRigBackend> CreateHamlibBackend(const TRigConfig &cfg);
// Tests put a radio of their own behind the client (nullptr: Hamlib again).
using RigBackendFactory = std::function<std::unique_ptr<TRigBackend>(const TRigConfig &)>;
void SetRigBackendFactoryForTests(RigBackendFactory factory);

// Hamlib's mode names and OmniRig's mode flags, both ways ("USB" <->
// PM_SSB_U, "PKTUSB" <-> PM_DIG_U, "CWR" <-> PM_CW_L...). A Hamlib mode
// without a flag gives 0; a value that is no single mode flag gives "".
int PmDeModoHamlib(const QString &modo);
QString ModoHamlibDePm(int pm);

// Every model Hamlib knows, as (number, "Maker Model") sorted by number.
QList<QPair<int, QString>> ModelosHamlib();

class TOmniRigX;
class TRigWorker;
struct TRigLink;

// Rig 1 of the client (IRigX). Lives as long as its TOmniRigX.
class TRigX
{
  public:
    // ST_* value.
    int Status() const { return status_; }
    QString StatusStr() const;
    // Dial frequency in Hz and mode as the last poll read them.
    qint64 Freq() const;
    int Mode() const;
    // Transmit state last set (PM_RX or PM_TX).
    int Tx() const { return tx_; }
    // The transmit changes as the radio confirmed them: every SetTx is
    // numbered (TxPedido, from 1); TxConfirmado is the number of the last
    // one the radio carried out, TxFallido that of the last it refused,
    // with its reason in TxError. A radio that stops answering confirms
    // nothing, so a caller tells a keying that never took by the time it
    // waited.
    quint64 TxPedido() const { return txPedido_; }
    quint64 TxConfirmado() const { return txConfirmado_; }
    // The number of the last release (SetTx(PM_RX)) the radio carried out.
    quint64 RxConfirmado() const { return rxConfirmado_; }
    // The radio's usual time for one answer as measured on the link (ms),
    // 0 before the first: a slow radio is given time in proportion.
    qint64 RespuestaMs() const;
    // The pace a keying or release is awaited at (ms per answer): the 90th
    // percentile of the radio's last twenty answers, or its last two when
    // slower, so one slow answer does not stretch every wait and a radio
    // that has just turned slow is waited for at its new pace; never above
    // TRitmoRig::kTopeRespuestaMs.
    qint64 RespuestaAltaMs() const;
    quint64 TxFallido() const { return txFallido_; }
    QString TxError() const { return txError_; }
    // The last failed change was refused by a radio that answered (it did
    // not carry it out), not lost to a radio that did not answer.
    bool TxRechazado() const { return txRechazado_; }
    // How long ago (ms, steady clock) the dial and mode were last read,
    // -1 before the first reading; and the oldest a reading may be, at the
    // radio's pace, to count as its dial now (TRitmoRig::PlazoLecturaMs).
    qint64 EdadLecturaMs() const;
    qint64 PlazoLecturaMs() const;
    // Whether the dial and mode last read were read after every tuning
    // and mode write made so far was carried out (or refused): a reading
    // taken before our own tuning says nothing about the dial moving.
    bool LecturaAlDia() const { return leidoTrasEscritura_ >= escriturasPedidas_; }
    // Queued writes. A release (SetTx(PM_RX)) is queued even while the
    // radio does not answer: it goes out behind whatever is still waiting,
    // so a radio that wakes up carries out the keying and then the release.
    // While a call to the radio hangs (no answer for far longer than the
    // radio's usual time), the release is also written at once behind it on
    // the radio's connection (a keying still queued is then dropped),
    // instead of waiting for the hung call's time-out; and when the client
    // goes with a transmit change unconfirmed, the release is written so
    // before it goes. A radio that answers, however slowly, carries out
    // its changes in their turn on its connection.
    void SetMode(int pm);
    void SetTx(int pm);
    // Returns the number of its write (counted with the mode writes), by
    // which its outcome is told later.
    quint64 SetSimplexMode(qint64 hz);
    // A tuning or mode write has been carried out or refused, and the dial
    // read since (its outcome is known).
    bool EscrituraHecha(quint64 numero) const { return leidoTrasEscritura_ >= numero; }
    // Why the radio refused (or failed) that write, empty when it did not;
    // only the last few failures are kept.
    QString ErrorDeEscritura(quint64 numero) const;
    // The reason of the last failed call, empty while none failed.
    QString LastError() const { return lastError_; }
    // The connection to the radio is being opened again: nothing reaches
    // the radio meanwhile but the last release, once it is open.
    bool Reconectando() const;
    // How many times the connection has been opened: 1 once linked, one
    // more each time it was opened again (the radio behind it may have
    // been reset meanwhile).
    int Aperturas() const { return aperturas_; }

  private:
    friend class TOmniRigX;
    explicit TRigX(TOmniRigX *owner) : owner_(owner) {}
    void CheckOnline() const;

    TOmniRigX *owner_;
    int status_ = ST_NOTRESPONDING;
    qint64 freq_ = 0;
    int mode_ = 0;
    int tx_ = PM_RX;
    quint64 txPedido_ = 0;
    quint64 txConfirmado_ = 0;
    quint64 rxConfirmado_ = 0;
    quint64 txFallido_ = 0;
    bool txRechazado_ = false;
    quint64 escriturasPedidas_ = 0;
    quint64 leidoTrasEscritura_ = 0;
    // When the dial was last read (RitmoAhoraMs), 0 before the first.
    qint64 lecturaMs_ = 0;
    int aperturas_ = 0;
    // The last writes that failed, the newest last.
    QList<QPair<quint64, QString>> fallosEscritura_;
    QString txError_;
    QString lastError_;
};

class TOmniRigX : public QObject
{
    Q_OBJECT
  public:
    explicit TOmniRigX(QObject *owner = nullptr);
    // Returns at once; a radio call still under way finishes on the worker
    // thread, which then closes the radio and ends by itself.
    ~TOmniRigX() override;

    // Opens the radio of config.ini (or of `cfg`) on the worker thread and
    // reads it once; ConnectFinished tells the outcome.
    void Connect();
    void Connect(const TRigConfig &cfg);
    bool Connected() const { return connected_; }
    bool Connecting() const { return connecting_; }
    // While the connection is being opened again, the next attempt is made
    // now instead of after its pause: a close with a release still to
    // deliver tries a rigctld that may be back already.
    void ReconectarYa();

    TRigX *const Rig1 = &rig1_;

    // Worker threads still alive, this client's and abandoned ones.
    static int LiveWorkers();

  signals:
    void ConnectFinished(bool ok, const QString &error);
    void RigTypeChange(int RigNumber);
    void StatusChange(int RigNumber);
    void ParamsChange(int RigNumber, int Params);

  private:
    friend class TRigX;
    friend class TRigWorker;
    void Queue(std::function<void(TRigWorker &)> job);
    void OnOpened(bool ok, const QString &error);
    void OnPolled(bool ok, qint64 hz, int pm, const QString &error, quint64 escritas);
    // `numero`: the tuning or mode write that failed, 0 for another call.
    void OnWriteFailed(const QString &error, quint64 numero = 0);
    void OnTxDone(quint64 numero, bool ok, const QString &error, bool rechazo, bool tx);
    // The connection is being opened again (`intento` failed attempts so
    // far), or is open again.
    void OnReconectando(int intento, const QString &error);
    // A call the radio was said not to answer got its answer.
    void OnRespondio();
    void OnReconectado();
    void SetStatus(int st, const QString &error);
    // Watches the worker while it is in a call: a radio silent far longer
    // than usual is said not to answer, and a release requested meanwhile
    // is written behind the hung call.
    void VigilarLlamada();
    // Writes release `suelta` (0: none) behind the call under way.
    void SoltarDetras(quint64 suelta);

    TRigX rig1_{this};
    std::shared_ptr<TRigLink> link_;
    TRigWorker *worker_ = nullptr;
    QTimer *vigia_ = nullptr;
    bool connecting_ = false;
    bool connected_ = false;
    bool reconectando_ = false;
};
