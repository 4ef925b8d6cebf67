#include "platform/ptt.h"

#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <utility>

#include <sys/ioctl.h>
#include <termios.h>

orv::THostSlot<TSelectorPTT> &SelectorPTTSlot()
{
    static orv::THostSlot<TSelectorPTT> slot;
    return slot;
}

orv::THostSlot<TEnlaceCAT> &EnlaceCATSlot()
{
    static orv::THostSlot<TEnlaceCAT> slot;
    return slot;
}

bool CATConectado()
{
    const TEnlaceCAT *e = EnlaceCAT();
    return e && e->OmniRig() && e->Conectado();
}

// ------------------------------------------------------------ configuration

namespace
{

int IndiceIni(const std::function<QString(const QString &)> &leerIni, const char *clave)
{
    bool ok = false;
    const int v = leerIni ? leerIni(QString::fromLatin1(clave)).trimmed().toInt(&ok) : 0;
    return ok ? v : 0;
}

int Elegir(int control, int maximo, const std::function<QString(const QString &)> &leerIni, const char *clave)
{
    if (control >= 0 && control <= maximo)
        return control;
    const int ini = IndiceIni(leerIni, clave);
    return ini >= 0 && ini <= maximo ? ini : 0;
}

} // namespace

TConfigPTT LeerConfigPTT(const TSeleccionPTT &sel, const std::function<QString(const QString &)> &leerIni)
{
    TConfigPTT c;
    const int m = Elegir(sel.modo, 2, leerIni, "Transceiver");
    c.modo = m == 1 ? pttCom : m == 2 ? pttCat : pttVox;
    c.puerto = Elegir(sel.puerto, 14, leerIni, "Comport");
    c.senal = Elegir(sel.senal, 1, leerIni, "PortBool");
    return c;
}

TConfigPTT LeerConfigPTT()
{
    const TSelectorPTT *s = SelectorPTT();
    return LeerConfigPTT(s ? s->Seleccion() : TSeleccionPTT{},
                         [](const QString &clave) { return leekey(QString(), clave); });
}

QString TextoPTT(const TConfigPTT &cfg)
{
    switch (cfg.modo) {
    case pttCom:
        return QStringLiteral("PTT: ") + cfg.Puerto() + QLatin1Char(' ') + cfg.Linea();
    case pttCat:
        return QStringLiteral("PTT: CAT (Hamlib)");
    case pttVox:
        break;
    }
    return QStringLiteral("PTT: VOX - revisa Configurar CAT");
}

// -------------------------------------------------------------- serial line

QStringList DispositivosSerie()
{
    QStringList r;
    for (const QSerialPortInfo &i : QSerialPortInfo::availablePorts())
        r << i.systemLocation();
    std::sort(r.begin(), r.end());
    return r;
}

QStringList NombresPuertosCOM()
{
    QStringList r;
    const QStringList d = DispositivosSerie();
    for (int i = 0; i < 15; ++i) {
        QString n = QStringLiteral("COM%1").arg(i + 1);
        if (i < d.size())
            n += QStringLiteral(" (") + d[i].section(QLatin1Char('/'), -1) + QLatin1Char(')');
        r << n;
    }
    return r;
}

QString DispositivoDePuerto(const QString &puerto)
{
    if (!puerto.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return {};
    bool ok = false;
    const int n = puerto.mid(3).toInt(&ok);
    const QStringList d = DispositivosSerie();
    if (!ok || n < 1 || n > d.size())
        return {};
    return d[n - 1];
}

namespace
{

class TLineaQt final : public TLineaSerie
{
  public:
    bool Abrir(const QString &puerto, QString *error) override
    {
        const QString dispositivo = DispositivoDePuerto(puerto);
        if (dispositivo.isEmpty()) {
            *error = QStringLiteral("el equipo no tiene %1").arg(puerto);
            return false;
        }
        port_.setPortName(dispositivo);
        if (!port_.open(QIODevice::ReadWrite)) {
            *error = port_.errorString();
            return false;
        }
        return true;
    }
    bool PonerDTR(bool on) override { return port_.isOpen() && port_.setDataTerminalReady(on); }
    bool PonerRTS(bool on) override { return port_.isOpen() && port_.setRequestToSend(on); }
    void Cerrar() override
    {
        if (port_.isOpen())
            port_.close();
    }
    int Descriptor() const override { return port_.isOpen() ? int(port_.handle()) : -1; }

  private:
    QSerialPort port_;
};

TFabricaLineaSerie &Fabrica()
{
    static TFabricaLineaSerie f;
    return f;
}

// The lines raised on open ports, for the crash handler: the descriptor
// and the modem bit, -1 where the entry is free.
constexpr int kEmergencias = 8;
std::atomic<int> gFd[kEmergencias] = {-1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<int> gBit[kEmergencias];

int Registrar(int fd, int bit)
{
    if (fd < 0)
        return -1;
    for (int i = 0; i < kEmergencias; ++i) {
        int libre = -1;
        if (gFd[i].compare_exchange_strong(libre, -2)) {
            gBit[i] = bit;
            gFd[i] = fd;
            return i;
        }
    }
    return -1;
}

void Borrar(int i)
{
    if (i >= 0 && i < kEmergencias)
        gFd[i] = -1;
}

void LiberarEnFallo(int sig)
{
    for (int i = 0; i < kEmergencias; ++i) {
        const int fd = gFd[i].load();
        if (fd >= 0) {
            int bit = gBit[i].load();
            ioctl(fd, TIOCMBIC, &bit);
        }
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

void SetFabricaLineaSerieForTests(TFabricaLineaSerie fabrica)
{
    Fabrica() = std::move(fabrica);
}

std::unique_ptr<TLineaSerie> CrearLineaSerie()
{
    if (Fabrica())
        return Fabrica()();
    return std::make_unique<TLineaQt>();
}

void InstalarLiberacionPTTEnFallo()
{
    static std::once_flag una;
    std::call_once(una, [] {
        for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
            std::signal(sig, LiberarEnFallo);
    });
}

// ------------------------------------------------------------------ keying

TPTT::TPTT() = default;

TPTT::~TPTT()
{
    Desactivar();
}

bool TPTT::Disponible() const
{
    return cfg_.modo != pttCat || CATConectado();
}

bool TPTT::Activar(QString *error, QString *registro)
{
    if (activo_)
        Desactivar();
    error->clear();
    registro->clear();
    llaveNoTomada_ = false;
    switch (cfg_.modo) {
    case pttVox:
        break;
    case pttCom: {
        auto linea = CrearLineaSerie();
        QString motivo;
        if (!linea->Abrir(cfg_.Puerto(), &motivo)) {
            *error = QStringLiteral("No se pudo abrir ") + cfg_.Puerto();
            *registro = QStringLiteral("PTT COM: no se pudo abrir ") + cfg_.Puerto();
            if (!motivo.isEmpty())
                *registro += QStringLiteral(" (") + motivo + QLatin1Char(')');
            return false;
        }
        // Linux raises both lines when a port opens: the unused one is
        // cleared at once, so only the chosen line keys the radio.
        const bool rts = cfg_.senal == 1;
        const bool ok = rts ? (linea->PonerDTR(false), linea->PonerRTS(true))
                            : (linea->PonerRTS(false), linea->PonerDTR(true));
        if (!ok) {
            linea->PonerDTR(false);
            linea->PonerRTS(false);
            linea->Cerrar();
            *error =
                QStringLiteral("No se pudo activar ") + cfg_.Linea() + QStringLiteral(" en ") + cfg_.Puerto();
            *registro = QStringLiteral("PTT COM: no se pudo activar ") + cfg_.Linea() +
                        QStringLiteral(" en ") + cfg_.Puerto();
            return false;
        }
        emergencia_ = Registrar(linea->Descriptor(), rts ? TIOCM_RTS : TIOCM_DTR);
        linea_ = std::move(linea);
        break;
    }
    case pttCat: {
        if (!CATConectado()) {
            *error = QStringLiteral("OmniRig no está en línea");
            return false;
        }
        TOmniRigX *rig = EnlaceCAT()->OmniRig();
        try {
            rig->Rig1->SetTx(PM_TX);
        } catch (const std::exception &e) {
            const QString m = QString::fromStdString(e.what());
            *error = QStringLiteral("PTT CAT: ") + m;
            *registro = QStringLiteral("PTT CAT error: ") + m;
            return false;
        }
        // A new keying goes behind an earlier release still unconfirmed;
        // its own release takes over from it.
        sueltaPendiente_ = false;
        rig_ = rig;
        edadAlLlave_ = rig->Rig1->EdadLecturaMs();
        Esperar(rig, true);
        break;
    }
    }
    keyed_ = cfg_;
    activo_ = true;
    return true;
}

void TPTT::Desactivar()
{
    if (!activo_)
        return;
    activo_ = false;
    switch (keyed_.modo) {
    case pttVox:
        break;
    case pttCom:
        Borrar(emergencia_);
        emergencia_ = -1;
        if (linea_) {
            if (keyed_.senal == 1)
                linea_->PonerRTS(false);
            else
                linea_->PonerDTR(false);
            linea_->Cerrar();
            linea_.reset();
        }
        break;
    case pttCat: {
        // The release is only done once the radio says so: until then it
        // may still be transmitting (Vigilar follows it).
        esperando_ = false;
        sueltaPendiente_ = true;
        primeraSuelta_ = 0;
        desdeSuelta_.start();
        reenvios_ = 0;
        radioCallada_ = false;
        trasReconexion_ = false;
        motivoSuelta_.clear();
        QString error;
        if (!EnviarSuelta(rig_, &error)) {
            // Nothing could be sent: Vigilar tells the radio is gone.
            motivoSuelta_ = error;
            proximoReenvioMs_ = 0;
            desdeFallo_.start();
        }
        rig_.clear();
        break;
    }
    }
}

bool TPTT::EnviarSuelta(TOmniRigX *rig, QString *error)
{
    rigEspera_ = rig;
    if (!rig) {
        *error = QStringLiteral("El transceptor no está conectado");
        return false;
    }
    try {
        rig->Rig1->SetTx(PM_RX);
    } catch (const std::exception &e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
    Esperar(rig, false);
    if (primeraSuelta_ == 0)
        primeraSuelta_ = numero_;
    return true;
}

qint64 TPTT::SilencioMs() const
{
    const TOmniRigX *rig = rigEspera_;
    return rig ? rig->Rig1->EdadLecturaMs() : -1;
}

bool TPTT::CalladaDesdeAntes() const
{
    const TOmniRigX *rig = rigEspera_;
    if (!rig || edadAlLlave_ < 0)
        return false;
    // Nothing read since the keying went out, and the last reading was
    // already older then than a radio answering at its pace leaves it
    // (a poll of two answers every tenth of a second, with room).
    const qint64 edad = rig->Rig1->EdadLecturaMs();
    const qint64 umbral = 500 + 3 * rig->Rig1->RespuestaAltaMs();
    return edad >= edadAlLlave_ + desde_.elapsed() - 50 && edadAlLlave_ > umbral;
}

int TPTT::PlazoConfirmacion() const
{
    const TOmniRigX *rig = rigEspera_;
    const qint64 respuesta = rig ? rig->Rig1->RespuestaAltaMs() : 0;
    return int(std::min<qint64>(std::max(0, plazoConfirmacionMs) + kVecesRespuesta * respuesta, 600000));
}

int TPTT::PlazoCierreMs() const
{
    return PlazoConfirmacion() + 1000;
}

bool TPTT::SueltaYaConfirmada() const
{
    const TOmniRigX *rig = rigEspera_;
    return rig && primeraSuelta_ > 0 && rig->Rig1->RxConfirmado() >= primeraSuelta_;
}

void TPTT::Esperar(TOmniRigX *rig, bool llave)
{
    rigEspera_ = rig;
    numero_ = rig->Rig1->TxPedido();
    desde_.start();
    plazoVisto_ = false;
    esperando_ = true;
    esperaLlave_ = llave;
}

TPTT::TConfirmacion TPTT::Respuesta(QString *error)
{
    TOmniRigX *rig = rigEspera_;
    if (!rig) {
        esperando_ = false;
        *error = QStringLiteral("El transceptor no está conectado");
        return TConfirmacion::fallida;
    }
    const TRigX *r = rig->Rig1;
    // A release is done once the radio carried out any of the releases
    // sent since the keying, this one or an earlier one answered late.
    if (esperaLlave_ ? r->TxConfirmado() >= numero_ : SueltaYaConfirmada()) {
        esperando_ = false;
        return TConfirmacion::confirmada;
    }
    if (r->TxFallido() >= numero_) {
        esperando_ = false;
        *error = r->TxError();
        rechazada_ = r->TxRechazado();
        return TConfirmacion::fallida;
    }
    return TConfirmacion::pendiente;
}

TPTT::TConfirmacion TPTT::Confirmacion(QString *error)
{
    if (!esperando_)
        return TConfirmacion::confirmada;
    const TConfirmacion c = Respuesta(error);
    const int plazo = PlazoConfirmacion();
    if (c != TConfirmacion::pendiente || desde_.elapsed() <= plazo) {
        plazoVisto_ = false;
        return c;
    }
    // The radio's answer may have come in time and still wait to be
    // delivered (the caller was busy when it came): the wait is said to
    // have run out only at the next look, once the event loop has had its
    // turn. Nothing is delivered from here: the caller may be in the middle
    // of its own work.
    if (!std::exchange(plazoVisto_, true))
        return TConfirmacion::pendiente;
    plazoVisto_ = false;
    esperando_ = false;
    *error = QStringLiteral("el transceptor no confirmó %1 en %2 s")
                 .arg(esperaLlave_ ? QStringLiteral("la transmisión") : QStringLiteral("la recepción"))
                 .arg(QString::number(plazo / 1000.0, 'g', 3));
    return TConfirmacion::fallida;
}

TPTT::TEventoPTT TPTT::Vigilar()
{
    TEventoPTT ev;
    if (esperando_) {
        const bool llave = esperaLlave_;
        rechazada_ = false;
        const TConfirmacion c = Confirmacion(&ev.motivo);
        if (c == TConfirmacion::pendiente)
            return ev;
        if (llave) {
            ev.aviso = c == TConfirmacion::confirmada ? TAvisoPTT::llaveConfirmada : TAvisoPTT::llaveFallida;
            retrasoLlave_ = desde_.elapsed();
            // Refused by a radio that answered: it never keyed, so there
            // is nothing to release (nor to fear).
            if (c == TConfirmacion::fallida && rechazada_ && activo_ && keyed_.modo == pttCat) {
                activo_ = false;
                rig_.clear();
            }
            if (c == TConfirmacion::fallida && !rechazada_ && CalladaDesdeAntes()) {
                llaveNoTomada_ = true;
                ev.motivo = QStringLiteral("el transceptor no responde desde hace %1 s; no recibió la orden "
                                           "de transmitir")
                                .arg(QString::number(SilencioMs() / 1000.0, 'f', 1));
            }
            return ev;
        }
        if (c == TConfirmacion::confirmada) {
            sueltaPendiente_ = false;
            ev.aviso = TAvisoPTT::sueltaConfirmada;
            retrasoSuelta_ = desdeSuelta_.elapsed();
            return ev;
        }
        // Not confirmed: sent again after a pause that doubles each time.
        motivoSuelta_ = ev.motivo;
        proximoReenvioMs_ = std::max(0, primerReenvioMs) << std::min(reenvios_, 16);
        desdeFallo_.start();
        const TOmniRigX *rig = rigEspera_;
        radioCallada_ = !rig || rig->Rig1->Status() != ST_ONLINE;
        // A radio that never took the keying is not transmitting for it.
        ev.aviso = reenvios_ == 0 && !llaveNoTomada_ ? TAvisoPTT::sueltaSinConfirmar : TAvisoPTT::nada;
        if (ev.aviso == TAvisoPTT::nada)
            ev.motivo.clear();
        return ev;
    }
    if (!sueltaPendiente_)
        return ev;
    // A release the radio carried out after it was told unconfirmed (it
    // answered late, or woke up) is told as soon as it is known, not at
    // the next resend.
    if (SueltaYaConfirmada()) {
        sueltaPendiente_ = false;
        ev.aviso = TAvisoPTT::sueltaConfirmada;
        retrasoSuelta_ = desdeSuelta_.elapsed();
        return ev;
    }
    TOmniRigX *rig = rigEspera_;
    if (!rig || !rig->Connected()) {
        sueltaPendiente_ = false;
        if (!llaveNoTomada_) {
            ev.aviso = TAvisoPTT::sueltaAbandonada;
            ev.motivo = QStringLiteral("El transceptor no está conectado");
        }
        return ev;
    }
    // A link being opened again takes no release but carries out the last
    // one once it is open: no resend is spent on it meanwhile, and once it
    // is open that release is awaited as one just sent, not sent again.
    if (rig->Rig1->Reconectando()) {
        trasReconexion_ = true;
        return ev;
    }
    if (std::exchange(trasReconexion_, false)) {
        radioCallada_ = false;
        proximoReenvioMs_ = PlazoConfirmacion();
        desdeFallo_.start();
        return ev;
    }
    // A radio that answers again after not answering gets the release at
    // once; otherwise it waits for its turn.
    const bool callada = rig->Rig1->Status() != ST_ONLINE;
    const bool vuelve = radioCallada_ && !callada;
    radioCallada_ = radioCallada_ || callada;
    if (!vuelve && desdeFallo_.isValid() && desdeFallo_.elapsed() < proximoReenvioMs_)
        return ev;
    if (reenvios_ >= std::max(0, maxReenvios)) {
        sueltaPendiente_ = false;
        if (!llaveNoTomada_) {
            ev.aviso = TAvisoPTT::sueltaAbandonada;
            ev.motivo = motivoSuelta_;
        }
        return ev;
    }
    ++reenvios_;
    radioCallada_ = callada;
    QString error;
    if (!EnviarSuelta(rig, &error)) {
        motivoSuelta_ = error;
        desdeFallo_.start();
    }
    return ev;
}

bool TPTT::Cerrar(int plazoMs, const std::function<void(const TEventoPTT &)> &aviso)
{
    if (activo_)
        Desactivar();
    // A link waiting out its pause between attempts is tried once more now:
    // its rigctld may be back, and nothing follows the release after this.
    bool reintento = false;
    if (TOmniRigX *rig = rigEspera_; rig && (esperando_ || sueltaPendiente_) && rig->Rig1->Reconectando()) {
        rig->ReconectarYa();
        reintento = true;
    }
    QElapsedTimer reloj;
    reloj.start();
    while (esperando_ || sueltaPendiente_) {
        // Only the radio's own answers are delivered: the closing window
        // sees no other event.
        if (TOmniRigX *rig = rigEspera_)
            QCoreApplication::sendPostedEvents(rig, QEvent::MetaCall);
        TEventoPTT e = Vigilar();
        // The release the link could not take while it was being opened
        // again is the one it carries out once open: awaited to the end.
        if (reintento && e.aviso == TAvisoPTT::sueltaSinConfirmar && reloj.elapsed() <= plazoMs) {
            QThread::msleep(5);
            continue;
        }
        const bool sinConfirmar =
            e.aviso == TAvisoPTT::sueltaSinConfirmar || e.aviso == TAvisoPTT::sueltaAbandonada;
        if (!sinConfirmar && reloj.elapsed() > plazoMs) {
            e.aviso = TAvisoPTT::sueltaSinConfirmar;
            e.motivo = QStringLiteral("el transceptor no confirmó la recepción en %1 s")
                           .arg(QString::number(plazoMs / 1000.0, 'g', 3));
        }
        const bool ultimo =
            e.aviso == TAvisoPTT::sueltaSinConfirmar || e.aviso == TAvisoPTT::sueltaAbandonada;
        // Nothing more is resent from here: an unconfirmed release is the
        // last word (the release stays queued on the radio's link).
        if (ultimo)
            e.aviso = llaveNoTomada_ ? TAvisoPTT::nada : TAvisoPTT::sueltaAbandonada;
        if (e.aviso != TAvisoPTT::nada && aviso)
            aviso(e);
        if (ultimo) {
            esperando_ = false;
            sueltaPendiente_ = false;
            // The release stays queued for a radio that never took the
            // keying: nothing to fear.
            return llaveNoTomada_;
        }
        QThread::msleep(5);
    }
    return true;
}

QString TPTT::Descripcion() const
{
    if (!activo_)
        return {};
    switch (keyed_.modo) {
    case pttCom:
        return keyed_.Puerto() + QLatin1Char(' ') + keyed_.Linea();
    case pttCat:
        return QStringLiteral("CAT");
    case pttVox:
        break;
    }
    return QStringLiteral("VOX");
}

QString TrazaSueltaSinConfirmar(const QString &motivo, bool abandonada)
{
    return (abandonada ? QStringLiteral("PTT CAT: liberación sin confirmar, no se reintenta más: ")
                       : QStringLiteral("PTT CAT: liberación sin confirmar: ")) +
           motivo;
}

QString TextoSueltaSinConfirmar(const QString &motivo, bool abandonada)
{
    if (abandonada)
        return QStringLiteral("¡Atención! El transceptor no confirmó el fin de la transmisión (") + motivo +
               QStringLiteral("): compruebe que no sigue transmitiendo");
    return QStringLiteral("¡Atención! El transceptor puede seguir transmitiendo: no confirmó el fin de la "
                          "transmisión (") +
           motivo + QStringLiteral("); se reintenta la liberación");
}
