/*
 * Keeps three online sessions alive by turning a snapshot of the UI into a decision, the decision
 * into one background pass, and the pass's results back into panels and keys. Timer5Timer gathers
 * the snapshot on the UI thread, DecidirTick picks what is due, and TReconexionThread works on a
 * copy of its own. Results wait in the pass's fields, where an empty text or -1 means "leave as it
 * is", until Aplicar publishes them on the UI thread. Timer5 is stopped at the start of a tick, so
 * each way out has to start it again or the upkeep ends.
 */
#include "services/callbook/session_upkeep.h"

#include "logcore/callsign_check.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "services/callbook/callbook_api.h"
#include "services/callbook/callbook_host.h"
#include "services/club/club_api.h"
#include "services/club/club_login_window.h"
#include "services/club/club_session.h"

#include <QLineEdit>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace
{

constexpr int kIntervaloTimer5 = 5000;
constexpr qint64 kMargenRenovacionClub = 300;
constexpr uint32_t kEsperaClubNormal = 60000;
constexpr uint32_t kEsperaClubRechazo = 900000;

// Tick of the last pass that asked for a validation; 0 = never. The UI
// thread alone reads and writes them.
uint32_t g_ultimaValidacionHam = 0;
uint32_t g_ultimaValidacionQRZ = 0;

TMantenimientoSesiones *g_mantenimiento = nullptr;

bool Debida(uint32_t &ultima, uint32_t ahora, const QString &panel, const QString &on)
{
    // The unsigned subtraction survives the wrap of the 32-bit tick: with ultima 4294960000 and
    // ahora 5000 it gives 12296, still under 30000, so a session showing ON waits. Any other panel
    // text makes the check due at once.
    if (ultima != 0 && uint32_t(ahora - ultima) < kIntervaloValidacionMs && panel == on)
        return false;
    ultima = ahora;
    return true;
}

} // namespace

// ---- The tick's decisions -------------------------------------------------------

TDecisionTick DecidirTick(const TEstadoTick &e)
{
    TDecisionTick d;
    const uint32_t ahora = orv::TickMs();
    d.validarHam = Debida(g_ultimaValidacionHam, ahora, e.panelHamQTH, QStringLiteral("HamQTH: ON"));
    // QRZ keeps the same pace: a validation every 5 seconds would be some
    // 17 000 requests a day.
    d.validarQRZ = Debida(g_ultimaValidacionQRZ, ahora, e.panelQRZ, QStringLiteral("QRZ: ON"));

    bool club = e.claveClubEnDialogo;
    if (club) {
        TSesionClub &s = SesionClub();
        if (e.conexionOrv == 1) {
            const qint64 unix = orv::NowUtc().toSecsSinceEpoch();
            // For a token that ends at second 10000 the renewal is due from 9700 on.
            club = s.ClubTokenExp > 0 && unix >= s.ClubTokenExp - kMargenRenovacionClub;
        } else if (s.ClubLastAttemptTick != 0 && uint32_t(ahora - s.ClubLastAttemptTick) < s.ClubRetryMs) {
            club = false;
        }
        // Stamped when a login will be asked for and not on the ticks that wait; otherwise each
        // tick would push the end of the wait forward and it would never run out.
        if (club)
            s.ClubLastAttemptTick = ahora;
    }
    d.tieneOrv = club;
    return d;
}

void ReiniciarTicksSesiones()
{
    // With 0 in the ticks the next DecidirTick finds both validations due, whatever the panels
    // show. ClubRetryMs keeps its value, but without an earlier attempt it is not consulted.
    g_ultimaValidacionHam = 0;
    g_ultimaValidacionQRZ = 0;
    SesionClub().ClubLastAttemptTick = 0;
}

// ---- One pass ----------------------------------------------------------------------

TReconexionThread::TReconexionThread(bool ATieneOrv, const QString &AUsuarioOrv, const QString &AClaveOrv,
                                     bool AQRZOn, bool AHamQTHOn, bool AValidarHam, const QString &AKeyQRZ,
                                     const QString &AKeyHamQTH, const QString &AOperador, bool AValidarQRZ)
    : FTieneOrv(ATieneOrv), FUsuarioOrv(AUsuarioOrv), FClaveOrv(AClaveOrv), FQRZOn(AQRZOn),
      FHamQTHOn(AHamQTHOn), FValidarHam(AValidarHam), FValidarQRZ(AValidarQRZ), FKeyQRZ(AKeyQRZ),
      FKeyHamQTH(AKeyHamQTH), FOperador(AOperador)
{
}

void TReconexionThread::Start(std::function<void()> terminada)
{
    // The thread owns a copy, so the caller's object may be a local that dies right after Start,
    // as in Timer5Timer. The results land in the copy, not in the object Start was called on.
    auto hilo = std::make_shared<TReconexionThread>(*this);
    LanzarHiloCallbook([hilo, terminada = std::move(terminada)] {
        // An exception must not skip terminada: that callback is what starts Timer5 again.
        try {
            hilo->Execute();
        } catch (...) {
        }
        if (terminada)
            EnHiloUiYEspera([&terminada](CallbookHost &) { terminada(); });
    });
}

void TReconexionThread::Execute()
{
    FHayInternet = IsInternetConnected();
    if (!FHayInternet) {
        FStatusOrv = QStringLiteral("Orv: OFF");
        FStatusQRZ = QStringLiteral("QRZ: OFF");
        FStatusHamQTH = QStringLiteral("HamQTH: OFF");
        // FHttpOrv stays 0 on this path, so Aplicar clears the club session and sets the 60000 ms
        // wait.
        FConexionOrv = 0;
    } else {
        // When no club login is due, FConexionOrv stays -1 and its text empty, and Aplicar leaves
        // the club session alone.
        if (FTieneOrv)
            Club();
        Callbook(true);
        Callbook(false);
    }
    EnHiloUiYEspera([this](CallbookHost &host) { Aplicar(host); });
}

void TReconexionThread::Club()
{
    // Wipes what a login may have left in the result fields, so Aplicar sees a plain failure.
    // FHttpOrv is not touched because it decides how long the next attempt waits.
    const auto fallo = [this] {
        FStatusOrv = QStringLiteral("Orv: OFF");
        FConexionOrv = 0;
        FNewTokenOrv.clear();
        FNewExpOrv = 0;
        FNewBackupOrv.clear();
        FNewCallOrv.clear();
    };
    try {
        TOrvLoginInfo info;
        const bool ok = ClubApiLogin(FUsuarioOrv, FClaveOrv, QString(), info);
        FHttpOrv = info.HttpCode;
        if (ok) {
            FStatusOrv = QStringLiteral("Orv: ON");
            FConexionOrv = 1;
            FNewTokenOrv = info.Token;
            FNewExpOrv = info.Exp;
            FNewBackupOrv = info.BackupDir;
            FNewCallOrv = info.Call;
        } else {
            fallo();
            TrazaError(QStringLiteral("Orv login fallo: HTTP %1 %2").arg(info.HttpCode).arg(info.Error));
        }
    } catch (const std::exception &e) {
        FHttpOrv = 0;
        fallo();
        TrazaError(QStringLiteral("Orv login excepcion: ") + QString::fromLocal8Bit(e.what()));
    }
}

// One routine serves both callbooks; qrz selects fields, credentials and calls. It stops at the
// first step that settles the state: switched off or no credentials, no session key, validation
// not due, and last the validation's answer.
void TReconexionThread::Callbook(bool qrz)
{
    const QString nombre = qrz ? QStringLiteral("QRZ") : QStringLiteral("HamQTH");
    QString &status = qrz ? FStatusQRZ : FStatusHamQTH;
    const QString on = nombre + QStringLiteral(": ON");
    const QString off = nombre + QStringLiteral(": OFF");
    if (!(qrz ? FQRZOn : FHamQTHOn) || !(qrz ? HasQRZCredentials() : HasHamQTHCredentials())) {
        status = off;
        return;
    }
    try {
        const auto login = [&] {
            QString &nueva = qrz ? FNewKeyQRZ : FNewKeyHamQTH;
            nueva =
                qrz ? QRZLogin(GetQRZUser(), GetQRZPass()) : HamQTHLogin(GetHamQTHUser(), GetHamQTHPass());
            // A reply that is no session stays in nueva too. If it has text, Aplicar stores it as
            // the key, and the next pass finds no session there and logs in again.
            status = EsSesion(nueva) ? on : off;
        };
        const QString &clave = qrz ? FKeyQRZ : FKeyHamQTH;
        if (!EsSesion(clave)) {
            login();
            return;
        }
        // Leaving the status empty keeps the panel at the ON it showed when the tick decided.
        if (!(qrz ? FValidarQRZ : FValidarHam))
            return;
        const int v = qrz ? QRZValidateSession(clave) : HamQTHValidateSession(clave, FOperador);
        if (v == 1) {
            status = on;
        } else if (v == 2) {
            TrazaError(nombre + QStringLiteral(": sesion caducada, re-login"));
            login();
        } else {
            // The key is kept. OFF on the panel makes the next tick validate it again without the
            // 30 second wait.
            status = off;
        }
    } catch (...) {
        status = off;
    }
}

void TReconexionThread::Aplicar(CallbookHost &host) const
{
    // Panels 1 and 2 are the ones Timer5Timer reads back for DecidirTick, so the texts written
    // here steer the next decision.
    if (!FStatusOrv.isEmpty())
        host.EstadoPanel(0, FStatusOrv);
    if (!FStatusQRZ.isEmpty())
        host.EstadoPanel(2, FStatusQRZ);
    if (!FStatusHamQTH.isEmpty())
        host.EstadoPanel(1, FStatusHamQTH);
    if (!FNewKeyQRZ.isEmpty())
        SetClaveQRZ(FNewKeyQRZ);
    if (!FNewKeyHamQTH.isEmpty())
        SetClaveHamQTH(FNewKeyHamQTH);
    host.SetConexionInternet(FHayInternet ? 1 : 0);
    if (FConexionOrv >= 0)
        host.SetConexionOrv(FConexionOrv);
    TSesionClub &s = SesionClub();
    if (FConexionOrv == 1) {
        s.ClubToken = FNewTokenOrv;
        s.ClubTokenExp = FNewExpOrv;
        s.ClubBackupDir = FNewBackupOrv;
        s.ClubCall = FNewCallOrv;
    } else if (FConexionOrv == 0) {
        BorrarSesionClub();
        // Set after the wipe, so the wipe cannot undo it. A refusal (401, 403, 429) waits 900000
        // ms, 15 minutes, because repeating the same login soon would likely be refused again;
        // other failures wait one minute.
        s.ClubRetryMs =
            (FHttpOrv == 401 || FHttpOrv == 403 || FHttpOrv == 429) ? kEsperaClubRechazo : kEsperaClubNormal;
    }
}

// ---- The timer ----------------------------------------------------------------------------

TMantenimientoSesiones::TMantenimientoSesiones()
{
    setObjectName(QStringLiteral("MantenimientoSesiones"));
    Timer5 = new QTimer(this);
    Timer5->setObjectName(QStringLiteral("Timer5"));
    Timer5->setInterval(kIntervaloTimer5);
    connect(Timer5, &QTimer::timeout, this, &TMantenimientoSesiones::Timer5Timer);
}

// Timer5 is a child of this object and is deleted with it.
TMantenimientoSesiones::~TMantenimientoSesiones() = default;

void TMantenimientoSesiones::Timer5Timer()
{
    Timer5->stop();
    try {
        CallbookHost *host = AnfitrionCallbook();
        if (!host) {
            // Without a host there is no panel to read or write, so the tick just looks again 5
            // seconds later.
            Timer5->start();
            return;
        }
        const QString usuario = LeeUsuarioOrv();
        const QString clave = LeeClaveOrv();
        QString operador = IndicativoEstacion();
        if (operador.isEmpty())
            operador = IndicativoValidacionHamQTH();

        TEstadoTick e;
        // Widgets and panels are read here, on the UI thread; the pass receives plain values.
        e.claveClubEnDialogo = Form21 && !Form21->Edit2->text().isEmpty();
        e.conexionOrv = host->ConexionOrv();
        e.panelQRZ = host->PanelTexto(2);
        e.panelHamQTH = host->PanelTexto(1);
        const TDecisionTick d = DecidirTick(e);

        TReconexionThread pasada(d.tieneOrv, usuario, clave, host->CasillaQRZ(), host->CasillaHamQTH(),
                                 d.validarHam, ClaveQRZ(), ClaveHamQTH(), operador, d.validarQRZ);
        enCurso_ = true;
        // The upkeep can be deleted while the pass runs. The guarded pointer then reads null and
        // the callback does nothing.
        QPointer<TMantenimientoSesiones> yo(this);
        pasada.Start([yo] {
            if (yo)
                yo->ReconexionTerminada();
        });
    } catch (const std::exception &e) {
        enCurso_ = false;
        Timer5->start();
        RegistrarError(e, QStringLiteral("Timer5Timer"));
    } catch (...) {
        enCurso_ = false;
        Timer5->start();
        RegistrarErrorActual(QStringLiteral("Timer5Timer"));
    }
}

void TMantenimientoSesiones::ReconexionTerminada()
{
    enCurso_ = false;
    Timer5->start();
}

TMantenimientoSesiones *MantenimientoSesiones()
{
    return g_mantenimiento;
}

void ArrancarMantenimientoSesiones()
{
    if (!g_mantenimiento)
        g_mantenimiento = new TMantenimientoSesiones;
    // Starting a running timer begins its count again, so the first tick comes 5 seconds after the
    // latest call.
    g_mantenimiento->Timer5->start();
}

void DetenerMantenimientoSesiones()
{
    // A pass still running finds no upkeep when it ends.
    delete g_mantenimiento;
    g_mantenimiento = nullptr;
}

// ---- Connectivity probe --------------------------------------------------------------------

bool CheckInternetConnection(const QString &host, quint16 puerto)
{
    QString destino = host;
    // The argument wins over the setting, and the setting over the default.
    if (destino.isEmpty())
        destino = leekey(RutaConfig(), QStringLiteral("HostSondeoInternet")).trimmed();
    if (destino.isEmpty())
        destino = QStringLiteral("www.google.com");
    try {
        QTcpSocket s;
        s.connectToHost(destino, puerto);
        // Blocks the calling thread for up to 2 seconds.
        const bool ok = s.waitForConnected(2000);
        s.abort();
        return ok;
    } catch (...) {
        return false;
    }
}
