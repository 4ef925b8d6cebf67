#include "platform/omnirig.h"

#include "platform/omnirig_ritmo.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"

#include <hamlib/rig.h>

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include <poll.h>
#include <sys/socket.h>

namespace
{

constexpr int kPollMs = 100;
// How long an answer of a rigctld is awaited before the call fails.
constexpr int kEsperaRedMs = 10000;
// A lost connection is opened again at once, then after pauses that double
// from the first up to the last.
constexpr qint64 kPrimeraReconexionMs = 500;
constexpr qint64 kMaxReconexionMs = 8000;

std::atomic<int> g_liveWorkers{0};

// The error log's line of a failed rig call, once: the writes queued
// behind a call that failed (a link being opened again) fail alike, and
// their one reason is written once a second at most.
void TrazaCAT(const QString &texto)
{
    static QMutex m;
    static QString ultima;
    static qint64 desde = 0;
    {
        QMutexLocker l(&m);
        const qint64 ahora = RitmoAhoraMs();
        if (texto == ultima && ahora - desde < 1000)
            return;
        ultima = texto;
        desde = ahora;
    }
    TrazaError(texto);
}

// What the client says while the connection is being opened again; `intento`
// is the last attempt that failed, 0 before the first.
QString TextoReconexion(int intento, const QString &error)
{
    if (intento <= 0)
        return QStringLiteral("Reconectando con el transceptor");
    return QStringLiteral("Reconectando con el transceptor (intento %1 sin éxito: %2)")
        .arg(intento)
        .arg(error);
}

RigBackendFactory &Factory()
{
    static RigBackendFactory f;
    return f;
}

// ------------------------------------------------------------------ Hamlib

QString HamlibError(const char *what, int rc)
{
    // rigerror2 is the bare message; rigerror appends Hamlib's trace.
    const QString msg = QString::fromLocal8Bit(rigerror2(rc)).trimmed();
    return QStringLiteral("Hamlib (%1): %2").arg(QLatin1String(what), msg);
}

void QuietHamlib()
{
    static std::once_flag once;
    std::call_once(once, [] { rig_set_debug(RIG_DEBUG_NONE); });
}

class HamlibBackend final : public TRigBackend
{
  public:
    explicit HamlibBackend(TRigConfig cfg) : cfg_(std::move(cfg)) {}
    ~HamlibBackend() override { Close(); }

    bool EscribirSueltaDetras(quint64 numero) override
    {
        QMutexLocker l(&detras_);
        // Only behind a call of one command whose command is out: the
        // rigctld answers in order, so its answer comes first and the
        // release's right after it, where Una reads it. Behind a call of
        // several commands the release's answer would be read as the
        // answer to the next one.
        if (fdRed_ < 0 || !enUna_)
            return false;
        // The network model's own command, as a rigctld expects it.
        const QByteArray orden =
            vfoOpt_ ? QByteArray("T ") + rig_strvfo(RIG_VFO_CURR) + " 0\n" : QByteArray("T 0\n");
        if (::send(fdRed_, orden.constData(), size_t(orden.size()), MSG_NOSIGNAL | MSG_DONTWAIT) !=
            orden.size())
            return false;
        ++detrasSinLeer_;
        numeroDetras_ = std::max(numeroDetras_, numero);
        return true;
    }

    quint64 SueltaDetrasConfirmada() override
    {
        QMutexLocker l(&detras_);
        return std::exchange(detrasConfirmada_, 0);
    }

    bool HayQueReabrir() const override { return reabrir_; }

    bool Open(QString *error) override
    {
        Close();
        QuietHamlib();
        rig_ = rig_init(rig_model_t(cfg_.modelo));
        if (!rig_) {
            *error = QStringLiteral("Hamlib no conoce el modelo de transceptor %1").arg(cfg_.modelo);
            return false;
        }
        const QByteArray port = cfg_.puerto.trimmed().toLocal8Bit();
        if (!port.isEmpty())
            rig_set_conf(rig_, rig_token_lookup(rig_, "rig_pathname"), port.constData());
        if (cfg_.velocidad > 0 && rig_->caps->port_type == RIG_PORT_SERIAL)
            rig_set_conf(rig_, rig_token_lookup(rig_, "serial_speed"),
                         QByteArray::number(cfg_.velocidad).constData());
        // A rigctld far away may answer slowly and still work: its answers
        // are awaited for kEsperaRedMs. Hamlib's network model would take
        // for every later connection the time-out the first rigctld gave
        // for its radio (half a second more than the radio's own), and a
        // slow link would then lose every answer after the first
        // connection.
        if (cfg_.modelo == RIG_MODEL_NETRIGCTL)
            rig_set_conf(rig_, rig_token_lookup(rig_, "timeout"),
                         QByteArray::number(kEsperaRedMs).constData());
        const int rc = rig_open(rig_);
        if (rc != RIG_OK) {
            *error = HamlibError("abrir", rc);
            rig_cleanup(rig_);
            rig_ = nullptr;
            return false;
        }
        // Every poll asks the radio itself: a cached answer would hide a
        // radio that stopped answering.
        rig_set_cache_timeout_ms(rig_, HAMLIB_CACHE_ALL, 0);
        red_ = rig_->state.rigport.type.rig == RIG_PORT_NETWORK && cfg_.modelo == RIG_MODEL_NETRIGCTL;
        reabrir_ = false;
        if (red_) {
            QMutexLocker l(&detras_);
            fdRed_ = rig_->state.rigport.fd;
            vfoOpt_ = rig_->state.vfo_opt != 0;
            esperaMs_ = std::max(1000, rig_->state.rigport.timeout);
        }
        return true;
    }

    void Close() override
    {
        if (!rig_)
            return;
        {
            QMutexLocker l(&detras_);
            fdRed_ = -1;
            detrasSinLeer_ = 0;
        }
        rig_close(rig_);
        rig_cleanup(rig_);
        rig_ = nullptr;
    }

    bool ReadFreq(qint64 *hz, QString *error) override
    {
        freq_t f = 0;
        const int rc = Una(true, [&] { return rig_get_freq(rig_, RIG_VFO_CURR, &f); });
        if (rc != RIG_OK) {
            *error = HamlibError("leer frecuencia", rc);
            return false;
        }
        *hz = qint64(f + 0.5);
        return true;
    }

    bool ReadMode(int *pm, QString *error) override
    {
        rmode_t m = RIG_MODE_NONE;
        pbwidth_t w = 0;
        const int rc = Una(true, [&] { return rig_get_mode(rig_, RIG_VFO_CURR, &m, &w); });
        if (rc != RIG_OK) {
            *error = HamlibError("leer modo", rc);
            return false;
        }
        *pm = PmDeModoHamlib(QString::fromLatin1(rig_strrmode(m)));
        return true;
    }

    bool SetSimplex(qint64 hz, QString *error) override
    {
        const int rc = Una(true, [&] { return rig_set_freq(rig_, RIG_VFO_CURR, freq_t(hz)); });
        if (rc != RIG_OK) {
            *error = HamlibError("fijar frecuencia", rc);
            return false;
        }
        // Leaving split is best effort: many radios have no split command.
        // The radio's own command is sent every time: Hamlib's front call
        // drops a split change its cache already believes in, and another
        // program or the front panel may have put the radio in split since.
        if (rig_->caps->set_split_vfo && !reabrir_)
            Una(true,
                [&] { return rig_->caps->set_split_vfo(rig_, RIG_VFO_CURR, RIG_SPLIT_OFF, RIG_VFO_CURR); });
        return true;
    }

    bool SetMode(int pm, QString *error) override
    {
        const QString name = ModoHamlibDePm(pm);
        const rmode_t m = name.isEmpty() ? RIG_MODE_NONE : rig_parse_mode(name.toLatin1().constData());
        if (m == RIG_MODE_NONE) {
            *error = QStringLiteral("Modo de transceptor no válido: 0x%1").arg(pm, 8, 16, QLatin1Char('0'));
            return false;
        }
        // The normal passband of the mode: with "no change" Hamlib drops a
        // mode its cache already holds, and the radio would keep whatever
        // it was really set to. The network model asks the lock state
        // first: two commands, nothing may be written behind them.
        const int rc = Una(false, [&] { return rig_set_mode(rig_, RIG_VFO_CURR, m, RIG_PASSBAND_NORMAL); });
        if (rc != RIG_OK) {
            *error = HamlibError("fijar modo", rc);
            return false;
        }
        return true;
    }

    bool SetPtt(bool tx, QString *error) override
    {
        const int rc =
            Una(true, [&] { return rig_set_ptt(rig_, RIG_VFO_CURR, tx ? RIG_PTT_ON : RIG_PTT_OFF); });
        if (rc != RIG_OK) {
            *error = HamlibError("PTT", rc);
            // An answer that says no, as against silence or a broken line.
            const int codigo = rc < 0 ? -rc : rc;
            rechazado_ = codigo == RIG_EINVAL || codigo == RIG_ENIMPL || codigo == RIG_ERJCTED ||
                         codigo == RIG_ENAVAIL || codigo == RIG_ENTARGET;
            return false;
        }
        return true;
    }
    bool PttRechazado() const override { return rechazado_; }

  private:
    // One Hamlib call. `detras`: it sends one command, behind which a
    // release may be written (EscribirSueltaDetras). After the call the
    // answers to releases written behind it are read here, in their turn,
    // so the next call reads its own; a connection whose answers can no
    // longer be told apart (a call that got no answer in time, a broken
    // or garbled one) is opened again before the next call.
    template <typename Fn> int Una(bool detras, Fn fn)
    {
        if (!rig_)
            return -RIG_EIO;
        {
            QMutexLocker l(&detras_);
            enUna_ = detras;
        }
        const int rc = fn();
        int sinLeer = 0;
        {
            QMutexLocker l(&detras_);
            enUna_ = false;
            sinLeer = std::exchange(detrasSinLeer_, 0);
        }
        if (!red_)
            return rc;
        const int codigo = rc < 0 ? -rc : rc;
        if (codigo == RIG_ETIMEOUT || codigo == RIG_EIO || codigo == RIG_EPROTO)
            reabrir_ = true;
        else if (sinLeer > 0)
            LeerRespuestasDetras(sinLeer);
        return rc;
    }

    // Reads the answers of `n` releases written behind the last call.
    void LeerRespuestasDetras(int n)
    {
        int fd = -1, esperaMs = 0;
        quint64 numero = 0;
        {
            QMutexLocker l(&detras_);
            fd = fdRed_;
            esperaMs = esperaMs_;
            numero = numeroDetras_;
        }
        bool todas = true;
        for (int i = 0; i < n && !reabrir_; ++i) {
            const QByteArray linea = LeerLinea(fd, esperaMs);
            if (!linea.startsWith("RPRT ")) {
                reabrir_ = true;
                break;
            }
            todas = todas && linea.trimmed() == "RPRT 0";
        }
        if (!reabrir_ && todas) {
            QMutexLocker l(&detras_);
            detrasConfirmada_ = std::max(detrasConfirmada_, numero);
        }
    }

    // One line of the connection, byte by byte (nothing beyond it is
    // taken from the socket); empty when none came within esperaMs.
    static QByteArray LeerLinea(int fd, int esperaMs)
    {
        QByteArray linea;
        const qint64 hasta = RitmoAhoraMs() + esperaMs;
        while (fd >= 0 && linea.size() < 256) {
            const qint64 queda = hasta - RitmoAhoraMs();
            if (queda <= 0)
                return {};
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, int(queda));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return {};
            char c = 0;
            const ssize_t leido = ::recv(fd, &c, 1, MSG_DONTWAIT);
            if (leido < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (leido <= 0)
                return {};
            linea += c;
            if (c == '\n')
                return linea;
        }
        return {};
    }

    TRigConfig cfg_;
    RIG *rig_ = nullptr;
    // The network model: its connection is watched as Una says.
    bool red_ = false;
    bool reabrir_ = false;
    // The network connection's socket while open, for a release written
    // from another thread behind a hung call, and what was written so.
    QMutex detras_;
    int fdRed_ = -1;
    bool vfoOpt_ = false;
    int esperaMs_ = 10000;
    bool enUna_ = false;
    int detrasSinLeer_ = 0;
    quint64 numeroDetras_ = 0;
    quint64 detrasConfirmada_ = 0;
    bool rechazado_ = false;
};

int ModelCallback(const rig_caps *caps, rig_ptr_t data)
{
    auto *list = static_cast<QList<QPair<int, QString>> *>(data);
    list->append({int(caps->rig_model), QStringLiteral("%1 %2").arg(QString::fromLatin1(caps->mfg_name),
                                                                    QString::fromLatin1(caps->model_name))});
    return 1; // go on
}

} // namespace

// ---------------------------------------------------------------- settings

namespace
{

// The rig's model and device as stored: 0 and empty where none is.
std::pair<int, QString> ModeloPuertoGuardados()
{
    bool ok = false;
    const int modelo = leekey(QString(), QStringLiteral("HamlibModelo")).trimmed().toInt(&ok);
    return {ok && modelo > 0 ? modelo : 0, leekey(QString(), QStringLiteral("HamlibPuerto")).trimmed()};
}

} // namespace

TRigConfig LeeConfigRig()
{
    TRigConfig c;
    const auto [modelo, puerto] = ModeloPuertoGuardados();
    if (modelo > 0)
        c.modelo = modelo;
    if (!puerto.isEmpty())
        c.puerto = puerto;
    bool ok = false;
    const int vel = leekey(QString(), QStringLiteral("HamlibVelocidad")).trimmed().toInt(&ok);
    if (ok && vel >= 0)
        c.velocidad = vel;
    return c;
}

bool RigCATConfigurado()
{
    const auto [modelo, puerto] = ModeloPuertoGuardados();
    return modelo > 0 || !puerto.isEmpty();
}

void GrabaConfigRig(const TRigConfig &cfg)
{
    grabakey(QString(), QStringLiteral("HamlibModelo"), QString::number(cfg.modelo));
    grabakey(QString(), QStringLiteral("HamlibPuerto"), cfg.puerto.trimmed());
    grabakey(QString(), QStringLiteral("HamlibVelocidad"), QString::number(cfg.velocidad));
}

std::shared_ptr<TRigBackend> CreateHamlibBackend(const TRigConfig &cfg)
{
    return std::make_shared<HamlibBackend>(cfg);
}

void SetRigBackendFactoryForTests(RigBackendFactory factory)
{
    Factory() = std::move(factory);
}

namespace
{
struct ModeName {
    const char *hamlib;
    int pm;
};
// First entry of a flag is the name written for it.
constexpr ModeName kModes[] = {
    {"CW", PM_CW_U},      {"CWR", PM_CW_L},     {"USB", PM_SSB_U}, {"LSB", PM_SSB_L},
    {"PKTUSB", PM_DIG_U}, {"PKTLSB", PM_DIG_L}, {"AM", PM_AM},     {"FM", PM_FM},
    {"AMS", PM_AM},       {"SAM", PM_AM},       {"PKTFM", PM_FM},  {"WFM", PM_FM},
};
} // namespace

int PmDeModoHamlib(const QString &modo)
{
    for (const ModeName &m : kModes)
        if (modo.compare(QLatin1String(m.hamlib), Qt::CaseInsensitive) == 0)
            return m.pm;
    return 0;
}

QString ModoHamlibDePm(int pm)
{
    for (const ModeName &m : kModes)
        if (m.pm == pm)
            return QLatin1String(m.hamlib);
    return {};
}

QList<QPair<int, QString>> ModelosHamlib()
{
    QuietHamlib();
    static std::once_flag loaded;
    std::call_once(loaded, [] { rig_load_all_backends(); });
    QList<QPair<int, QString>> list;
    rig_list_foreach(ModelCallback, &list);
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return list;
}

// ------------------------------------------------------------------ worker

// What the worker and its client share: the client while it lives. The
// worker posts its results to the client under the lock, so a client that
// is being destroyed is never posted to; a result already posted is
// dropped by Qt together with the client.
struct TRigLink {
    QMutex mutex;
    TOmniRigX *client = nullptr;
    // The radio, for a release written behind a hung call (under mutex).
    std::shared_ptr<TRigBackend> backend;
    // The calls to the radio as timed, and the releases on their way.
    TRitmoRig ritmo;
    TSueltasRig sueltas;
    // The client said the radio does not answer (a call hung).
    std::atomic<bool> sinRespuesta{false};
};

class TRigWorker : public QObject
{
  public:
    TRigWorker(std::shared_ptr<TRigLink> link, QThread *thread) : link_(std::move(link)), thread_(thread)
    {
        ++g_liveWorkers;
    }
    ~TRigWorker() override { --g_liveWorkers; }

    // Everything below runs on the worker thread.
    void Open(const TRigConfig &cfg)
    {
        if (stopped_)
            return;
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, this, [this] { Poll(); });
        reconexion_ = new QTimer(this);
        reconexion_->setSingleShot(true);
        QObject::connect(reconexion_, &QTimer::timeout, this, [this] { Reconectar(); });
        backend_ = Factory() ? std::shared_ptr<TRigBackend>(Factory()(cfg)) : CreateHamlibBackend(cfg);
        QString error;
        const bool ok = backend_ && Llamar(0, [&] { return backend_->Open(&error); });
        if (!backend_)
            error = QStringLiteral("No hay transceptor configurado");
        if (stopped_) // abandoned while the radio was opening
            return;
        opened_ = ok;
        if (ok) {
            QMutexLocker lock(&link_->mutex);
            link_->backend = backend_;
        }
        Post([ok, error](TOmniRigX &c) { c.OnOpened(ok, error); });
        if (ok)
            Poll();
    }

    void Poll()
    {
        sondeoPedido_ = false;
        if (!opened_ || stopped_ || reconectando_)
            return;
        timer_->stop();
        qint64 hz = 0;
        int pm = 0;
        QString error;
        const quint64 escritas = escritas_;
        const bool ok = Llamar(1, [&] { return backend_->ReadFreq(&hz, &error); }) &&
                        Llamar(1, [&] { return backend_->ReadMode(&pm, &error); });
        // A connection being opened again says so itself.
        if (reconectando_)
            return;
        Post([ok, hz, pm, error, escritas](TOmniRigX &c) { c.OnPolled(ok, hz, pm, error, escritas); });
        if (!stopped_)
            timer_->start(kPollMs);
    }

    // A write of `respuestas` answers, followed by a fresh poll so the
    // client sees its effect. `numero` counts the client's tuning and mode
    // writes.
    void Write(quint64 numero, int respuestas, const std::function<bool(TRigBackend &, QString *)> &op)
    {
        if (!opened_ || stopped_)
            return;
        QString error;
        const bool ok = Disponible(&error) && Llamar(respuestas, [&] { return op(*backend_, &error); });
        escritas_ = std::max(escritas_, numero);
        if (!ok)
            Post([error, numero](TOmniRigX &c) { c.OnWriteFailed(error, numero); });
        PedirSondeo();
    }

    // A transmit change, confirmed to the client whether it took or not.
    // A release is still carried out after the client went: the radio
    // may be transmitting. A keying a later release overtook is dropped.
    void WriteTx(quint64 numero, bool tx)
    {
        if (!opened_ || (stopped_ && tx) || (tx && link_->sueltas.LlaveAdelantada(numero)))
            return;
        if (!tx && link_->sueltas.Sobra(numero, stopped_))
            return;
        QString error;
        bool llamado = false;
        if (!tx)
            link_->sueltas.EnLlamada(numero);
        const bool ok = Disponible(&error) && Llamar(1, [&] {
                            llamado = true;
                            return backend_->SetPtt(tx, &error);
                        });
        link_->sueltas.EnLlamada(0);
        const bool rechazo = !ok && llamado && backend_->PttRechazado();
        // A release the connection being opened again could not take is
        // carried out as soon as it is open: the radio may be transmitting
        // whether or not whoever asked for it is still there.
        if (!ok && !tx && reconectando_)
            link_->sueltas.EnEspera(numero);
        Post([numero, ok, error, rechazo, tx](TOmniRigX &c) { c.OnTxDone(numero, ok, error, rechazo, tx); });
        PedirSondeo();
    }

    // The next attempt of the connection being opened again, now.
    void ReconectarYa()
    {
        if (stopped_ || !reconectando_)
            return;
        reconexion_->stop();
        Reconectar();
    }

    void Stop()
    {
        stopped_ = true;
        if (timer_)
            timer_->stop();
        if (reconexion_)
            reconexion_->stop();
        {
            QMutexLocker lock(&link_->mutex);
            link_->backend.reset();
        }
        if (backend_)
            backend_->Close();
        backend_.reset();
        thread_->quit();
    }

    // Set from the UI thread when the client goes; read by a blocked open.
    std::atomic<bool> stopped_{false};

  private:
    // One call to the radio that waits for `respuestas` answers (0: an
    // open, whose count the model decides), timed for the client's watch
    // and for the radio's usual answer time. A release written behind it
    // and answered is confirmed; a connection the call left lost or out of
    // step is opened again before anything else goes to the radio.
    template <typename Fn> bool Llamar(int respuestas, Fn fn)
    {
        link_->ritmo.EmpiezaLlamada(respuestas);
        const bool ok = fn();
        link_->ritmo.AcabaLlamada(ok);
        // A radio said not to answer answered: online again before
        // anything it confirmed is told.
        if (ok && link_->sinRespuesta.exchange(false))
            Post([](TOmniRigX &c) { c.OnRespondio(); });
        if (const quint64 n = backend_->SueltaDetrasConfirmada()) {
            link_->sueltas.ConfirmadaDetras(n);
            Post([n](TOmniRigX &c) { c.OnTxDone(n, true, QString(), false, false); });
        }
        if (opened_ && !reconectando_ && backend_->HayQueReabrir())
            EmpezarReconexion();
        return ok;
    }

    // Nothing goes to the radio while its connection is being opened again.
    bool Disponible(QString *error)
    {
        if (!reconectando_)
            return true;
        *error = motivoReconexion_;
        return false;
    }

    // The poll after writes comes behind every job already queued, once.
    void PedirSondeo()
    {
        timer_->stop();
        if (sondeoPedido_ || stopped_)
            return;
        sondeoPedido_ = true;
        QMetaObject::invokeMethod(
            this, [this] { Poll(); }, Qt::QueuedConnection);
    }

    // The connection is lost (a rigctld that went away) or its answers out
    // of step with the calls: it is opened again at once, then after
    // pauses that double up to a bound, until the radio answers.
    void EmpezarReconexion()
    {
        reconectando_ = true;
        intentos_ = 0;
        timer_->stop();
        backend_->Close();
        motivoReconexion_ = TextoReconexion(0, QString());
        Post([](TOmniRigX &c) { c.OnReconectando(0, QString()); });
        reconexion_->start(0);
    }

    void Reconectar()
    {
        if (stopped_ || !reconectando_)
            return;
        ++intentos_;
        QString error;
        if (Llamar(0, [&] { return backend_->Open(&error); })) {
            reconectando_ = false;
            Post([](TOmniRigX &c) { c.OnReconectado(); });
            // The release held meanwhile goes before anything else (its
            // poll follows it).
            if (const quint64 suelta = link_->sueltas.TomarEnEspera())
                WriteTx(suelta, false);
            else
                Poll();
            return;
        }
        const int n = intentos_;
        motivoReconexion_ = TextoReconexion(n, error);
        Post([n, error](TOmniRigX &c) { c.OnReconectando(n, error); });
        reconexion_->start(
            int(std::min<qint64>(kPrimeraReconexionMs << std::min(n - 1, 16), kMaxReconexionMs)));
    }

    void Post(std::function<void(TOmniRigX &)> fn)
    {
        QMutexLocker lock(&link_->mutex);
        TOmniRigX *c = link_->client;
        if (!c)
            return;
        QMetaObject::invokeMethod(
            c, [c, fn = std::move(fn)] { fn(*c); }, Qt::QueuedConnection);
    }

    std::shared_ptr<TRigLink> link_;
    QThread *thread_;
    std::shared_ptr<TRigBackend> backend_;
    QTimer *timer_ = nullptr;
    QTimer *reconexion_ = nullptr;
    bool opened_ = false;
    bool sondeoPedido_ = false;
    bool reconectando_ = false;
    int intentos_ = 0;
    QString motivoReconexion_;
    // The client's writes carried out so far (see TRigX::LecturaAlDia).
    quint64 escritas_ = 0;
};

// ------------------------------------------------------------------ TRigX

QString TRigX::StatusStr() const
{
    switch (status_) {
    case ST_NOTCONFIGURED:
        return QStringLiteral("Transceptor sin configurar");
    case ST_DISABLED:
        return QStringLiteral("Transceptor desactivado");
    case ST_PORTBUSY:
        return QStringLiteral("Puerto ocupado");
    case ST_NOTRESPONDING:
        return QStringLiteral("El transceptor no responde");
    case ST_ONLINE:
        return QStringLiteral("En línea");
    }
    return {};
}

void TRigX::CheckOnline() const
{
    if (!owner_->connected_)
        throw ERigError(QStringLiteral("El transceptor no está conectado"));
    if (status_ != ST_ONLINE)
        throw ERigError(lastError_.isEmpty() ? StatusStr() : lastError_);
}

qint64 TRigX::RespuestaMs() const
{
    return owner_->link_ ? owner_->link_->ritmo.UsualMs() : 0;
}

qint64 TRigX::RespuestaAltaMs() const
{
    return owner_->link_ ? owner_->link_->ritmo.AltaMs() : 0;
}

qint64 TRigX::EdadLecturaMs() const
{
    return lecturaMs_ > 0 ? std::max<qint64>(0, RitmoAhoraMs() - lecturaMs_) : -1;
}

qint64 TRigX::PlazoLecturaMs() const
{
    return TRitmoRig::PlazoLecturaMs(RespuestaAltaMs());
}

bool TRigX::Reconectando() const
{
    return owner_->reconectando_;
}

qint64 TRigX::Freq() const
{
    CheckOnline();
    return freq_;
}

int TRigX::Mode() const
{
    CheckOnline();
    return mode_;
}

void TRigX::SetMode(int pm)
{
    CheckOnline();
    const quint64 numero = ++escriturasPedidas_;
    owner_->Queue([pm, numero](TRigWorker &w) {
        w.Write(numero, 2, [pm](TRigBackend &b, QString *e) { return b.SetMode(pm, e); });
    });
}

void TRigX::SetTx(int pm)
{
    if (pm != PM_TX && pm != PM_RX)
        throw ERigError(QStringLiteral("Estado de transmisión no válido"));
    // A radio that stopped answering may still be transmitting: its
    // release is queued all the same, only a keying needs it online.
    if (pm == PM_TX)
        CheckOnline();
    else if (!owner_->connected_)
        throw ERigError(QStringLiteral("El transceptor no está conectado"));
    tx_ = pm;
    const bool tx = pm == PM_TX;
    const quint64 numero = ++txPedido_;
    if (!tx)
        owner_->link_->sueltas.Pedida(numero);
    owner_->Queue([tx, numero](TRigWorker &w) { w.WriteTx(numero, tx); });
    if (!tx)
        owner_->VigilarLlamada();
}

quint64 TRigX::SetSimplexMode(qint64 hz)
{
    if (hz <= 0)
        throw ERigError(QStringLiteral("Frecuencia no válida: %1 Hz").arg(hz));
    CheckOnline();
    const quint64 numero = ++escriturasPedidas_;
    owner_->Queue([hz, numero](TRigWorker &w) {
        w.Write(numero, 2, [hz](TRigBackend &b, QString *e) { return b.SetSimplex(hz, e); });
    });
    return numero;
}

QString TRigX::ErrorDeEscritura(quint64 numero) const
{
    for (const auto &f : fallosEscritura_)
        if (f.first == numero)
            return f.second;
    return QString();
}

// --------------------------------------------------------------- TOmniRigX

TOmniRigX::TOmniRigX(QObject *owner) : QObject(owner) {}

TOmniRigX::~TOmniRigX()
{
    if (!worker_)
        return;
    // Going with the radio keyed, or with a transmit change it has not
    // confirmed: a release goes out before the client does, behind any
    // call still hanging, so that a radio that wakes up later ends
    // released. The worker carries out a release still queued even so.
    const quint64 pedido = rig1_.txPedido_;
    const bool sinConfirmar = pedido > std::max(rig1_.txConfirmado_, rig1_.txFallido_);
    if (connected_ && (rig1_.tx_ == PM_TX || sinConfirmar)) {
        if (rig1_.tx_ == PM_TX) {
            rig1_.tx_ = PM_RX;
            const quint64 numero = ++rig1_.txPedido_;
            link_->sueltas.Pedida(numero);
            Queue([numero](TRigWorker &w) { w.WriteTx(numero, false); });
        }
        if (link_->ritmo.EnLlamada())
            SoltarDetras(link_->sueltas.ParaEscribirDetras());
    }
    {
        QMutexLocker lock(&link_->mutex);
        link_->client = nullptr;
    }
    worker_->stopped_ = true;
    TRigWorker *w = worker_;
    QMetaObject::invokeMethod(
        w, [w] { w->Stop(); }, Qt::QueuedConnection);
}

void TOmniRigX::Connect()
{
    Connect(LeeConfigRig());
}

void TOmniRigX::Connect(const TRigConfig &cfg)
{
    if (worker_)
        return;
    link_ = std::make_shared<TRigLink>();
    link_->client = this;
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("OmniRig"));
    worker_ = new TRigWorker(link_, thread);
    worker_->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, worker_, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connecting_ = true;
    vigia_ = new QTimer(this);
    vigia_->setInterval(100);
    QObject::connect(vigia_, &QTimer::timeout, this, [this] { VigilarLlamada(); });
    vigia_->start();
    thread->start();
    TRigWorker *w = worker_;
    QMetaObject::invokeMethod(
        w, [w, cfg] { w->Open(cfg); }, Qt::QueuedConnection);
}

void TOmniRigX::ReconectarYa()
{
    Queue([](TRigWorker &w) { w.ReconectarYa(); });
}

int TOmniRigX::LiveWorkers()
{
    return g_liveWorkers.load();
}

void TOmniRigX::Queue(std::function<void(TRigWorker &)> job)
{
    if (!worker_)
        return;
    TRigWorker *w = worker_;
    QMetaObject::invokeMethod(
        w, [w, job = std::move(job)] { job(*w); }, Qt::QueuedConnection);
}

void TOmniRigX::OnOpened(bool ok, const QString &error)
{
    connecting_ = false;
    connected_ = ok;
    if (!ok) {
        SetStatus(ST_PORTBUSY, error);
    } else {
        rig1_.aperturas_ = 1;
        emit RigTypeChange(1);
    }
    emit ConnectFinished(ok, error);
}

void TOmniRigX::OnPolled(bool ok, qint64 hz, int pm, const QString &error, quint64 escritas)
{
    if (!ok) {
        SetStatus(ST_NOTRESPONDING, error);
        return;
    }
    rig1_.leidoTrasEscritura_ = std::max(rig1_.leidoTrasEscritura_, escritas);
    int params = 0;
    if (hz != rig1_.freq_)
        params |= PM_FREQ;
    if (pm != rig1_.mode_)
        params |= pm;
    rig1_.freq_ = hz;
    rig1_.mode_ = pm;
    rig1_.lecturaMs_ = RitmoAhoraMs();
    SetStatus(ST_ONLINE, QString());
    if (params)
        emit ParamsChange(1, params);
}

void TOmniRigX::OnWriteFailed(const QString &error, quint64 numero)
{
    if (numero) {
        rig1_.fallosEscritura_.append(
            {numero, error.isEmpty() ? QStringLiteral("error desconocido") : error});
        if (rig1_.fallosEscritura_.size() > 8)
            rig1_.fallosEscritura_.removeFirst();
    }
    // While the connection is opened again, the radio's state says so.
    if (!reconectando_)
        rig1_.lastError_ = error;
    TrazaCAT(QStringLiteral("CAT: ") + error);
}

void TOmniRigX::OnTxDone(quint64 numero, bool ok, const QString &error, bool rechazo, bool tx)
{
    if (ok) {
        rig1_.txConfirmado_ = std::max(rig1_.txConfirmado_, numero);
        if (!tx)
            rig1_.rxConfirmado_ = std::max(rig1_.rxConfirmado_, numero);
        return;
    }
    rig1_.txFallido_ = std::max(rig1_.txFallido_, numero);
    rig1_.txError_ = error;
    rig1_.txRechazado_ = rechazo;
    OnWriteFailed(error);
}

void TOmniRigX::VigilarLlamada()
{
    if (!link_ || !connected_)
        return;
    const TRitmoRig &ritmo = link_->ritmo;
    if (ritmo.SinRespuesta() && rig1_.status_ == ST_ONLINE) {
        link_->sinRespuesta = true;
        SetStatus(
            ST_NOTRESPONDING,
            QStringLiteral("El transceptor no responde desde hace %1 s").arg(ritmo.LlamadaDuraMs() / 1000));
    }
    if (ritmo.Colgada())
        SoltarDetras(link_->sueltas.ParaEscribirDetras(rig1_.txConfirmado_));
}

void TOmniRigX::SoltarDetras(quint64 suelta)
{
    if (suelta == 0)
        return;
    std::shared_ptr<TRigBackend> b;
    {
        QMutexLocker lock(&link_->mutex);
        b = link_->backend;
    }
    if (!b || !b->EscribirSueltaDetras(suelta))
        return;
    link_->sueltas.EscritaDetras(suelta);
}

void TOmniRigX::OnReconectando(int intento, const QString &error)
{
    if (!reconectando_)
        TrazaError(
            QStringLiteral("CAT: conexión con el transceptor perdida o fuera de paso; se abre de nuevo"));
    reconectando_ = true;
    SetStatus(ST_NOTRESPONDING, TextoReconexion(intento, error));
}

void TOmniRigX::OnRespondio()
{
    if (!reconectando_ && rig1_.status_ == ST_NOTRESPONDING)
        SetStatus(ST_ONLINE, QString());
}

void TOmniRigX::OnReconectado()
{
    reconectando_ = false;
    ++rig1_.aperturas_;
    TrazaError(QStringLiteral("CAT: conexión con el transceptor abierta de nuevo"));
}

void TOmniRigX::SetStatus(int st, const QString &error)
{
    rig1_.lastError_ = error;
    if (rig1_.status_ == st)
        return;
    rig1_.status_ = st;
    emit StatusChange(1);
}
