#include "platform/omnirig.h"

#include "platform/orv_logs.h"
#include "platform/settings_store.h"

#include <hamlib/rig.h>

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <mutex>

#include <sys/socket.h>

namespace
{

constexpr int kPollMs = 100;
// A call to the radio taking longer than this is hung: a release requested
// meanwhile is written behind it at once.
constexpr qint64 kColgadaMs = 300;
// A radio that has not answered one call for this long is said not to
// answer, before the call's own time-out.
constexpr qint64 kSinRespuestaMs = 3000;

qint64 AhoraMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<int> g_liveWorkers{0};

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

    bool EscribirSueltaDetras() override
    {
        QMutexLocker l(&detras_);
        if (fdRed_ < 0)
            return false;
        // The network model's own command, as a rigctld expects it.
        const QByteArray orden =
            vfoOpt_ ? QByteArray("T ") + rig_strvfo(RIG_VFO_CURR) + " 0\n" : QByteArray("T 0\n");
        return ::send(fdRed_, orden.constData(), size_t(orden.size()), MSG_NOSIGNAL | MSG_DONTWAIT) ==
               orden.size();
    }

    bool Open(QString *error) override
    {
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
        if (rig_->state.rigport.type.rig == RIG_PORT_NETWORK && cfg_.modelo == RIG_MODEL_NETRIGCTL) {
            QMutexLocker l(&detras_);
            fdRed_ = rig_->state.rigport.fd;
            vfoOpt_ = rig_->state.vfo_opt != 0;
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
        }
        rig_close(rig_);
        rig_cleanup(rig_);
        rig_ = nullptr;
    }

    bool ReadFreq(qint64 *hz, QString *error) override
    {
        freq_t f = 0;
        const int rc = rig_get_freq(rig_, RIG_VFO_CURR, &f);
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
        const int rc = rig_get_mode(rig_, RIG_VFO_CURR, &m, &w);
        if (rc != RIG_OK) {
            *error = HamlibError("leer modo", rc);
            return false;
        }
        *pm = PmDeModoHamlib(QString::fromLatin1(rig_strrmode(m)));
        return true;
    }

    bool SetSimplex(qint64 hz, QString *error) override
    {
        const int rc = rig_set_freq(rig_, RIG_VFO_CURR, freq_t(hz));
        if (rc != RIG_OK) {
            *error = HamlibError("fijar frecuencia", rc);
            return false;
        }
        // Leaving split is best effort: many radios have no split command.
        // The radio's own command is sent every time: Hamlib's front call
        // drops a split change its cache already believes in, and another
        // program or the front panel may have put the radio in split since.
        if (rig_->caps->set_split_vfo)
            rig_->caps->set_split_vfo(rig_, RIG_VFO_CURR, RIG_SPLIT_OFF, RIG_VFO_CURR);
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
        // it was really set to.
        const int rc = rig_set_mode(rig_, RIG_VFO_CURR, m, RIG_PASSBAND_NORMAL);
        if (rc != RIG_OK) {
            *error = HamlibError("fijar modo", rc);
            return false;
        }
        return true;
    }

    bool SetPtt(bool tx, QString *error) override
    {
        const int rc = rig_set_ptt(rig_, RIG_VFO_CURR, tx ? RIG_PTT_ON : RIG_PTT_OFF);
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
    TRigConfig cfg_;
    RIG *rig_ = nullptr;
    // The network connection's socket while open, for a release written
    // from another thread behind a hung call.
    QMutex detras_;
    int fdRed_ = -1;
    bool vfoOpt_ = false;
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

TRigConfig LeeConfigRig()
{
    TRigConfig c;
    bool ok = false;
    const int modelo = leekey(QString(), QStringLiteral("HamlibModelo")).trimmed().toInt(&ok);
    if (ok && modelo > 0)
        c.modelo = modelo;
    const QString puerto = leekey(QString(), QStringLiteral("HamlibPuerto")).trimmed();
    if (!puerto.isEmpty())
        c.puerto = puerto;
    const int vel = leekey(QString(), QStringLiteral("HamlibVelocidad")).trimmed().toInt(&ok);
    if (ok && vel >= 0)
        c.velocidad = vel;
    return c;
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
    // When the worker entered the call under way (AhoraMs), 0 between
    // calls.
    std::atomic<qint64> llamadaDesde{0};
    // The number of the last release requested: a keying numbered below
    // it is not sent any more.
    std::atomic<quint64> ultimaSuelta{0};
    // A release was written behind a call: the connection is opened again
    // before its next call.
    std::atomic<bool> reabrir{false};
    // The number of the last release written so (by the client only).
    std::atomic<quint64> sueltaDetras{0};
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
        backend_ = Factory() ? std::shared_ptr<TRigBackend>(Factory()(cfg)) : CreateHamlibBackend(cfg);
        QString error;
        const bool ok = backend_ && Llamar([&] { return backend_->Open(&error); });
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
        if (!opened_ || stopped_)
            return;
        qint64 hz = 0;
        int pm = 0;
        QString error;
        const quint64 escritas = escritas_;
        const bool ok = Reabrir(&error) && Llamar([&] {
                            return backend_->ReadFreq(&hz, &error) && backend_->ReadMode(&pm, &error);
                        });
        Post([ok, hz, pm, error, escritas](TOmniRigX &c) { c.OnPolled(ok, hz, pm, error, escritas); });
        if (!stopped_)
            timer_->start(kPollMs);
    }

    // A write, followed by a fresh poll so the client sees its effect.
    // `numero` counts the client's tuning and mode writes.
    void Write(quint64 numero, const std::function<bool(TRigBackend &, QString *)> &op)
    {
        if (!opened_ || stopped_)
            return;
        QString error;
        const bool ok = Reabrir(&error) && Llamar([&] { return op(*backend_, &error); });
        escritas_ = std::max(escritas_, numero);
        if (!ok)
            Post([error](TOmniRigX &c) { c.OnWriteFailed(error); });
        timer_->stop();
        Poll();
    }

    // A transmit change, confirmed to the client whether it took or not.
    // A release is still carried out after the client went: the radio
    // may be transmitting. A keying a later release overtook is dropped.
    void WriteTx(quint64 numero, bool tx)
    {
        if (!opened_ || (stopped_ && tx) || (tx && numero < link_->ultimaSuelta))
            return;
        // Written behind a call after the client went: already on its way.
        if (stopped_ && !tx && numero <= link_->sueltaDetras)
            return;
        QString error;
        bool llamado = false;
        const bool ok = Reabrir(&error) && Llamar([&] {
                            llamado = true;
                            return backend_->SetPtt(tx, &error);
                        });
        const bool rechazo = !ok && llamado && backend_->PttRechazado();
        Post([numero, ok, error, rechazo](TOmniRigX &c) { c.OnTxDone(numero, ok, error, rechazo); });
        timer_->stop();
        Poll();
    }

    void Stop()
    {
        stopped_ = true;
        if (timer_)
            timer_->stop();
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
    // One call to the radio, timed for the client's watch.
    template <typename Fn> bool Llamar(Fn fn)
    {
        link_->llamadaDesde = AhoraMs();
        const bool ok = fn();
        link_->llamadaDesde = 0;
        return ok;
    }
    // After a release written behind a call, the answers on the old
    // connection are out of step with the calls: a fresh one is opened.
    bool Reabrir(QString *error)
    {
        if (!link_->reabrir)
            return true;
        backend_->Close();
        if (!Llamar([&] { return backend_->Open(error); }))
            return false;
        link_->reabrir = false;
        return true;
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
    bool opened_ = false;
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
        w.Write(numero, [pm](TRigBackend &b, QString *e) { return b.SetMode(pm, e); });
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
        owner_->link_->ultimaSuelta = numero;
    owner_->Queue([tx, numero](TRigWorker &w) { w.WriteTx(numero, tx); });
    if (!tx)
        owner_->VigilarLlamada();
}

void TRigX::SetSimplexMode(qint64 hz)
{
    if (hz <= 0)
        throw ERigError(QStringLiteral("Frecuencia no válida: %1 Hz").arg(hz));
    CheckOnline();
    const quint64 numero = ++escriturasPedidas_;
    owner_->Queue([hz, numero](TRigWorker &w) {
        w.Write(numero, [hz](TRigBackend &b, QString *e) { return b.SetSimplex(hz, e); });
    });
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
            link_->ultimaSuelta = numero;
            Queue([numero](TRigWorker &w) { w.WriteTx(numero, false); });
        }
        if (link_->llamadaDesde != 0)
            SoltarDetras();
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
    if (!ok)
        SetStatus(ST_PORTBUSY, error);
    else
        emit RigTypeChange(1);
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
    SetStatus(ST_ONLINE, QString());
    if (params)
        emit ParamsChange(1, params);
}

void TOmniRigX::OnWriteFailed(const QString &error)
{
    rig1_.lastError_ = error;
    TrazaError(QStringLiteral("CAT: ") + error);
}

void TOmniRigX::OnTxDone(quint64 numero, bool ok, const QString &error, bool rechazo)
{
    if (ok) {
        rig1_.txConfirmado_ = std::max(rig1_.txConfirmado_, numero);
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
    const qint64 desde = link_->llamadaDesde;
    if (desde == 0)
        return;
    const qint64 dura = AhoraMs() - desde;
    if (dura > kSinRespuestaMs && rig1_.status_ == ST_ONLINE)
        SetStatus(ST_NOTRESPONDING,
                  QStringLiteral("El transceptor no responde desde hace %1 s").arg(dura / 1000));
    const quint64 suelta = link_->ultimaSuelta;
    if (dura > kColgadaMs && suelta > link_->sueltaDetras && suelta > rig1_.txConfirmado_)
        SoltarDetras();
}

void TOmniRigX::SoltarDetras()
{
    const quint64 suelta = link_->ultimaSuelta;
    if (suelta <= link_->sueltaDetras)
        return;
    std::shared_ptr<TRigBackend> b;
    {
        QMutexLocker lock(&link_->mutex);
        b = link_->backend;
    }
    if (!b)
        return;
    // Set first: the hung call may end any moment, and its next call must
    // not read the release's answer as its own.
    const bool yaPendiente = link_->reabrir.exchange(true);
    if (!b->EscribirSueltaDetras()) {
        if (!yaPendiente)
            link_->reabrir = false;
        return;
    }
    link_->sueltaDetras = suelta;
}

void TOmniRigX::SetStatus(int st, const QString &error)
{
    rig1_.lastError_ = error;
    if (rig1_.status_ == st)
        return;
    rig1_.status_ = st;
    emit StatusChange(1);
}
