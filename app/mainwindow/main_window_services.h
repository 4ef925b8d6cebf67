// What the main window's start-up, first show and close call in other
// subsystems: the station link, the callbook sessions, the club service,
// the DX cluster, the watchdog. The window calls them through one object so
// that the order of the calls is fixed in one place and tests can watch it;
// each subsystem fills in its calls here as it lands.
#pragma once

#include "platform/modal.h"

#include "mainwindow/add_fanout.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;
class QWidget;
struct TDatosEditor;

// The add-contact transaction's services (TServiciosAlta, add_fanout.h) are
// part of them.
class TServiciosPrograma : public TServiciosAlta
{
  public:
    // Start-up (main window creation): the station link's state.
    virtual void SincroInit();
    // True when the TLS layer the HTTPS clients use is available.
    virtual bool CargarTls();

    // First show.
    virtual void AppendKalvi64Log(const QString &texto);
    virtual bool HasHamQTHCredentials();
    virtual bool HasQRZCredentials();
    // Logs in with the stored credentials, keeps the result as the session
    // and returns it (fewer than 6 characters: failed).
    virtual QString HamQTHLogin();
    virtual QString QRZLogin();
    // Runs the HamQTH login (when `hamqth`), then the QRZ login (when `qrz`)
    // on a worker thread; `alTerminar` gets each session on the UI thread,
    // queued, so the caller never waits.
    virtual void LoginsEnSegundoPlano(bool hamqth, bool qrz,
                                      std::function<void(bool hamqth, const QString &sesion)> alTerminar);
    // Closes the wait box "Conectando con servidores...".
    virtual void CerrarEsperaConexion();
    // Starts the 5-second upkeep of the online sessions.
    virtual void ArrancarMantenimientoSesiones();
    // Shows the digital modes window and starts its engine (--kalvi64).
    virtual void ArrancarModosDigitales();

    // Close, in this order after "Yes".
    // The station link's servers and client: the external-program TCP
    // server, the sync TCP server, the UDP listener, the file-transfer
    // server and the sync client socket, each when active.
    virtual void CerrarServidoresEnlace();
    // Hides the DX cluster window's tray icon and stops its timers.
    virtual void CerrarDxCluster();
    // The club session token (empty: no session).
    virtual QString ClubToken();
    // Logs out; returns an error text or empty on success.
    virtual QString ClubApiLogout(const QString &token);
    virtual void BorrarSesionClub();

    // True while this station is a slave of the LAN sync (its sync client
    // socket is connected).
    virtual bool EsEsclavo();
    // Empties the ADIF and Cabrillo import review windows.
    virtual void LimpiarImportacionAdif();
    virtual void LimpiarImportacionCabrillo();
    // True when the stored push-to-talk interface (config.ini key
    // "Transceiver": 0 Vox, 1 serial port, 2 CAT) is CAT; then the rig
    // panel connects.
    virtual bool InterfazEsCat();
    virtual void ConectarPanelRig();
    // True while the rig panel is linked to the radio (it then drives the
    // entry panel's frequency).
    virtual bool RigConectado();

    // True while this station is a connected slave, or the master with at
    // least one connected slave: the log is shared and must keep its order.
    virtual bool EnlaceSincroActivo();

    // Station link, for the deletion of a contact.
    // True while "Sincronizar" is ticked: changes go to the other stations.
    virtual bool SincronizacionActiva();
    // Records the tombstone of a deleted contact (its QSO key).
    virtual void AnotarTumba(const QString &clave);
    // After the contact of row `fila` was rewritten: a tombstone for its
    // old key when the key changed, none for its new key.
    virtual void SincroAnotarEdicion(const QString &claveVieja, int fila, const QList<int> &columnas = {});
    // The duplicate key of a command text, and marking it seen so that its
    // echo from the other stations is ignored.
    virtual QString ClaveMensaje(const QString &texto);
    virtual void AnotarMensajeVisto(const QString &clave);
    // The external-program interface (TCP and UDP listeners): true when
    // both listen, else false with *error; Desactivar stops both.
    virtual bool ActivarApi(QString *error);
    virtual void DesactivarApi();

    // The digital modes window's part of the add (TServiciosAlta).
    bool ReporteRecepcionActivado() override;
    TContactoModosDigitales ContactoModosDigitales() override;
    void VaciarContactoModosDigitales() override;

    // The callbooks' part of the add (TServiciosAlta).
    bool IsInternetConnected() override;
    void DameDatosRemotos(int fila, const QString &id) override;

    // The station link's part of the add (TServiciosAlta).
    void SincroEncolar(const QString &texto) override;
    void QuitarTumbaFila(int fila) override;
    bool BuzonLleno() override;

    // The add's eQSL upload and Nimbalog upload (eqsl_host_impl.cpp).
    void EnviarleeQSL1Proc(int fila) override;
    void EnviarQSONimbalog(const TEnvioNimbalog &envio) override;

    // Contest: recount the score from the log (contest_host_impl.cpp).
    virtual void RecalcularConcursoDesdeLog();

    // The contact editor, loaded with a log row's fields and shown modally;
    // it writes the contact back itself.
    virtual void EditarContacto(const TDatosEditor &datos, int fila);
    // The calls window: its caption and its list (one line per contact:
    // callsign, date, time, band, mode, log row), shown without waiting.
    virtual void MostrarQSOsCon(const QString &titulo, const QList<QStringList> &filas);
};

// The services in force (the program's own unless a test replaced them).
TServiciosPrograma &Servicios();
// Replaces them (nullptr restores the program's own); the caller keeps
// ownership.
void SetServiciosForTests(TServiciosPrograma *servicios);

// Gives the main window its station link; the program's own services reach
// the link through it (stationlink_host_impl.cpp).
class TForm1;
void InstalarEnlaceSincro(TForm1 &ventana);
// The receive pipeline and the external-program interface of the window's
// link (null before it is installed).
class TDespachoEnlace;
class TInterfazExterna;
TDespachoEnlace *DespachoPrograma();
// Ends the station link as "Desactivado" does (opening another log book).
void DesactivarEnlacePrograma();
// Another log book was opened: a master tells its slaves DESCONECTAR, the
// file-transfer host is forgotten (the next master download asks for it),
// and the link goes off.
void TerminarEnlacePrograma();
TInterfazExterna *InterfazExternaPrograma();
// The start options of the link: "--envia-udp" ticks "Envía UDP (2334)" as
// a click does; "--abrir NOMBRE" opens that log book once the first show
// is over (a failure goes to stderr and the program goes on).
void AplicarOpcionesEnlace(TForm1 &ventana);
