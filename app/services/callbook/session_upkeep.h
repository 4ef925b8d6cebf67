// Upkeep of the three online sessions (club, QRZ, HamQTH): every 5 seconds
// the timer Timer5 decides what a pass must do and starts one
// TReconexionThread; the pass tests the connection, logs in to the club
// when due, validates or renews the callbook sessions, and hands its
// results to the UI thread, which shows them in the status bar and stores
// the keys and the club session. The timer stays off while a pass runs, so
// at most one runs at a time.
//
// The decisions read the replaceable clock (orv::TickMs, orv::NowUtc).
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class CallbookHost;
class QTimer;

// ---- The tick's decisions ---------------------------------------------------

struct TEstadoTick {
    bool claveClubEnDialogo = false; // the club login dialog exists and holds a password
    int conexionOrv = 0;             // the main window's conexion_orv
    QString panelQRZ, panelHamQTH;   // status panels 2 and 1
};
struct TDecisionTick {
    bool tieneOrv = false;   // log in to the club in this pass
    bool validarHam = false; // validate the HamQTH session in this pass
    bool validarQRZ = false; // validate the QRZ session in this pass
};
// A callbook session showing "ON" is validated at most every 30 seconds;
// in any other state every pass tries. The club: while connected, a new
// login 300 seconds before the token expires (never without an expiry);
// while not, one attempt per ClubRetryMs. Updates the last-check ticks and
// the club's last-attempt tick.
TDecisionTick DecidirTick(const TEstadoTick &e);
// Tests start the ticks over.
void ReiniciarTicksSesiones();
constexpr uint32_t kIntervaloValidacionMs = 30000;

// ---- One pass ------------------------------------------------------------------

class TReconexionThread
{
  public:
    TReconexionThread(bool ATieneOrv, const QString &AUsuarioOrv, const QString &AClaveOrv, bool AQRZOn,
                      bool AHamQTHOn, bool AValidarHam, const QString &AKeyQRZ, const QString &AKeyHamQTH,
                      const QString &AOperador, bool AValidarQRZ = true);

    // Runs the pass on a thread of its own; `terminada` then runs on the UI
    // thread (unless the program is ending).
    void Start(std::function<void()> terminada);
    // The pass on the calling thread, ending with the apply step on the UI
    // thread.
    void Execute();
    // The apply step (UI thread).
    void Aplicar(CallbookHost &host) const;

    // Input.
    bool FTieneOrv;
    QString FUsuarioOrv, FClaveOrv;
    bool FQRZOn, FHamQTHOn, FValidarHam, FValidarQRZ;
    QString FKeyQRZ, FKeyHamQTH, FOperador;
    // Result.
    bool FHayInternet = false;
    QString FStatusOrv, FStatusQRZ, FStatusHamQTH;
    int FConexionOrv = -1;
    int FHttpOrv = 0;
    QString FNewTokenOrv;
    qint64 FNewExpOrv = 0;
    QString FNewBackupOrv, FNewCallOrv;
    QString FNewKeyQRZ, FNewKeyHamQTH;

  private:
    void Club();
    void Callbook(bool qrz);
};

// ---- The timer -------------------------------------------------------------------

class TMantenimientoSesiones : public QObject
{
    Q_OBJECT
  public:
    TMantenimientoSesiones();
    ~TMantenimientoSesiones() override;

    QTimer *Timer5 = nullptr; // 5000 ms
    void Timer5Timer();
    void ReconexionTerminada();
    bool PasadaEnCurso() const { return enCurso_; }

  private:
    bool enCurso_ = false;
};

// The program's upkeep (null until started). The main window starts it at
// its creation and stops it when it goes.
TMantenimientoSesiones *MantenimientoSesiones();
void ArrancarMantenimientoSesiones();
void DetenerMantenimientoSesiones();

// ---- Connectivity probe ---------------------------------------------------------
// Connects to a public web host (setting HostSondeoInternet, default
// "www.google.com", port 80) within 2000 ms and hangs up; true when the
// connection was made. Nothing in the upkeep uses it.
bool CheckInternetConnection(const QString &host = QString(), quint16 puerto = 80);
