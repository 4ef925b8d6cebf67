// What the callbook sessions, the lookups and the bulk download need of the
// main window: its log grid, the two automatic-data switches and the
// session flags, the status bar, its connection fields, the "Contacto
// Actual" locator and distance, the station's position, the wait box and
// the contact editor's callbook marks. The main window installs the
// program's host; tests and tools install their own. Every call runs on the
// UI thread.
//
// Work that runs on a worker thread reaches the host only through
// EnHiloUiYEspera: once the host is gone (the program is ending) such work
// finds none and touches nothing.
#pragma once

#include <QString>

#include <functional>

class TStringGrid;
class QWidget;

class CallbookHost
{
  public:
    virtual ~CallbookHost() = default;

    // The open log book's grid (null when there is none).
    virtual TStringGrid *RejillaLog() = 0;

    // The switches of the entry panel's add options: automatic QRZ data
    // (DatosdeQRZcom2) and HamQTH data (DatosdeQRZcom1).
    virtual bool CasillaQRZ() const = 0;
    virtual bool CasillaHamQTH() const = 0;
    virtual void SetCasillaQRZ(bool marcada) = 0;
    virtual void SetCasillaHamQTH(bool marcada) = 0;
    // The session flags FQRZOn and FHamQTHOn (what panels 2 and 1 say).
    virtual bool QRZOn() const = 0;
    virtual bool HamQTHOn() const = 0;

    // Status panels (EstadoPanel keeps the session flags in step).
    virtual void EstadoPanel(int panel, const QString &texto) = 0;
    virtual QString PanelTexto(int panel) const = 0;

    // The main window's conexion_orv, conexion_internet and conexion_qrz.
    virtual int ConexionOrv() const = 0;
    virtual void SetConexionOrv(int valor) = 0;
    virtual void SetConexionInternet(int valor) = 0;
    virtual void SetConexionQrz(int valor) = 0;

    // "Contacto Actual": Label6 (locator) and Label7 (distance).
    virtual void MostrarLocatorContacto(const QString &locator) = 0;
    virtual void MostrarDistanciaContacto(const QString &distancia) = 0;
    // The station window's "Mi Latitud" and "Mi longitud".
    virtual QString MiLatitud() const = 0;
    virtual QString MiLongitud() const = 0;

    // The wait box "Conectando con servidores..." (TForm43).
    virtual void MostrarEspera() {}
    virtual void CerrarEspera() {}
    // The contact editor's callbook status (its Label4): its SpeedButton3
    // is disabled, and with a session its SpeedButton4 enabled.
    virtual void EstadoEditor(const QString & /*texto*/, bool /*conectado*/) {}
    // The window messages are shown over.
    virtual QWidget *Ventana() { return nullptr; }
    // The eQSL access window (TForm25) that the services dialog places in
    // its eQSL tab, when it exists.
    virtual QWidget *VentanaAccesoEQSL() { return nullptr; }
};

// The host in force: the one a test or tool installed, else the program's.
CallbookHost *AnfitrionCallbook();
void SetCallbookHostPrograma(CallbookHost *host);
// nullptr restores the program's. The caller keeps ownership.
void SetCallbookHost(CallbookHost *host);

// ---- Workers ---------------------------------------------------------------
// The lookup threads, the session pass and the bulk download each run on a
// thread of their own that frees itself; nobody joins them.

// Starts `trabajo` on a new thread.
void LanzarHiloCallbook(std::function<void()> trabajo);
// Runs `fn` on the UI thread with the host in force and waits for it (at
// once when called on the UI thread). Nothing runs when there is no host or
// no UI thread any more; false then.
bool EnHiloUiYEspera(const std::function<void(CallbookHost &)> &fn);
// Threads started by LanzarHiloCallbook that have not ended.
int HilosCallbookEnCurso();
// Waits, letting the UI thread's events run, until every such thread has
// ended; false when `ms` passed first.
bool EsperarHilosCallbook(int ms);
