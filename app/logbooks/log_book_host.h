// What the log-book windows (the settings dialog TForm4, the log-book window
// TForm19) and the open operation AbreLog need of the main window: its entry
// panel lists, contest fields and display, log grid and file, menus, status
// bar and the services that start with a log book. The main window provides
// one object of this class (see SetLogBookHost); tests provide a fake. Every
// call runs on the UI thread.
#pragma once

#include "logbooks/log_header.h"
#include "logcore/contest_fields.h"

#include <QString>
#include <QStringList>

class QSystemTrayIcon;

// The main window's public contest fields and serial number (TForm1 holds
// them as its own members).
using CamposLibro = TCamposConcurso;

// The main window's contest fields take the rules of a log book.
void TomarValoresConcurso(CamposLibro &campos, const ValoresConcurso &valores);

// Menu items of the main window that opening or creating a log book enables,
// ticks or reads.
enum class MenuLibro {
    ProcesarLog,      // "&Procesar Log" (IntercambiodeLog1)
    ModosDigitales,   // "&Modos Digitales" (ModosDigitales1)
    PromocionRadio,   // "Promoción Radio" (PromocinRadio1)
    PermitirApi,      // "Permitir acceso API" (PermitirQSOExterno1)
    Sincronizar,      // "Sincronizar" (Sincronizar1)
    Master,           // "Master" (Master1)
    RecalcularPuntos, // "Recalcular Puntos" (RecalcularPuntos1)
};

class LogBookHost
{
  public:
    virtual ~LogBookHost() = default;

    // --- Contest fields and display ---
    virtual CamposLibro Campos() const = 0;
    virtual void SetCampos(const CamposLibro &campos) = 0;
    // Panel11, the score label Label67 and Label68, shown or hidden together.
    virtual void SetPanelConcurso(bool visible) = 0;
    virtual void SetTextoPuntos(const QString &texto) = 0; // Label67
    virtual TablaPuntos TablaConcurso() const = 0;         // StringGrid2
    virtual void SetTablaConcurso(const TablaPuntos &tabla) = 0;
    virtual void RecalcularConcursoDesdeLog() = 0;

    // --- Entry panel ---
    // Band selector ComboBox1: items and the selected index (-1: none).
    virtual QStringList ListaBandas() const = 0;
    virtual void SetListaBandas(const QStringList &items, int seleccion) = 0;
    virtual QString BandaActual() const = 0;
    virtual void SetBandaActual(const QString &banda) = 0;
    // Mode selector ComboBox2.
    virtual QStringList ListaModos() const = 0;
    virtual void SetListaModos(const QStringList &items, int seleccion) = 0;
    virtual void SetModoActual(const QString &modo) = 0;
    // Both reports (Edit2, Edit3) take the default of the mode shown, as
    // choosing a mode does.
    virtual void PonerInformesDeModo() = 0;
    // Operator selector ComboBox3: the items with the first selected.
    virtual void SetOperadores(const QStringList &operadores) = 0;
    virtual QString OperadorActual() const = 0;
    virtual void SetOperadorActual(const QString &operador) = 0;
    virtual void SetFrecuencia(const QString &mhz) = 0;  // Edit4
    virtual void SetIntercambioActivo(bool activo) = 0;  // Edit5
    virtual void SetPanelEntradaActivo(bool activo) = 0; // Panel3
    virtual void SetOrdenActivo(bool activo) = 0;        // ComboBox4, ComboBox5
    virtual void EnfocarIndicativo() = 0;                // Edit1
    // "Contacto Actual" shows the callsign typed in Edit1, when there is
    // one, rather than the row an open selected.
    virtual void ContactoActualDelIndicativo() {}
    // Label49 (log-book name), Label40 (callsign), Label50 ("DME: ...").
    virtual void SetEtiquetasLibro(const QString &nombre, const QString &indicativo, const QString &dme) = 0;
    virtual void SetTitulo(const QString &titulo) = 0;

    // --- Log grid and contact file ---
    // Reads a contact file completely and keeps it aside; nothing shown
    // changes. False with *error when the file cannot be read or is not a
    // contact file.
    virtual bool LeerContactos(const QString &ruta, QString *error) = 0;
    // Makes the contacts read last the log grid (LoadStringGrid: new
    // generation, log book marked loaded, pending messages processed).
    virtual void InstalarContactos() = 0;
    // What the open log grid holds and its contact file does not
    // (CambiosFueraDelFichero): empty by default.
    virtual QStringList CambiosSinFichero() const { return {}; }
    virtual void BorraLog() = 0;
    // Writes an empty log (titles and entry row) as a contact file, without
    // touching the log grid. False with *error on failure.
    virtual bool GuardarLogVacio(const QString &ruta, QString *error) = 0;
    virtual int FilasLog() const = 0;
    virtual QString CeldaLog(int col, int row) const = 0;
    // A column past the grid's last one widens the grid (old contact files
    // may have fewer than 30 columns).
    virtual void SetCeldaLog(int col, int row, const QString &texto) = 0;
    virtual void SeleccionarFila(int row) = 0;
    virtual QString ArchivoLogActual() const = 0;
    // The open book's contact file; the program's hold on a book (see
    // book_lock.h) moves with it.
    virtual void SetArchivoLogActual(const QString &ruta) = 0;
    virtual void MarcarLogCargado() = 0;
    // The statistics labels (the hidden Button1) and the confirmation counts.
    virtual void ActualizarEstadisticas() = 0;
    virtual void dameconfirmados() = 0;

    // --- Menus, status bar, tray ---
    virtual void SetMenuActivo(MenuLibro item, bool activo) = 0;
    virtual void SetMenuMarcado(MenuLibro item, bool marcado) = 0;
    virtual void SetPanelEstado(int panel, const QString &texto) = 0;
    virtual void MensajeTray(QSystemTrayIcon *icono, const QString &titulo, const QString &mensaje) = 0;

    // --- Other subsystems ---
    virtual bool RigConectado() const = 0;
    // The external-program interface (TCP server and UDP listener): true
    // when both are listening (already running counts), else false with
    // *error; Desactivar stops both.
    virtual bool ActivarApi(QString *error) = 0;
    virtual void DesactivarApi() = 0;
    // Ends the station link when another log book is opened from the
    // log-book window: a master tells its slaves DESCONECTAR, the file
    // transfer host is forgotten, the role becomes "Desactivado".
    virtual void TerminarEnlace() = 0;
    // The log-book window's imports: the club cloud ("Importa Nube"), a
    // backup file on the PC ("Importa PC") and the master's log book
    // ("Importa Master").
    virtual void ImportarNube() = 0;
    virtual void RecuperarCopiaSeguridad() = 0;
    virtual void DescargaMaster() = 0;
};

// The host in force: the one installed, else the main window's own while
// the main window exists, else null.
LogBookHost *Anfitrion();
// Installs the host; nullptr removes it. The caller keeps ownership.
void SetLogBookHost(LogBookHost *host);
// The main window's own host, installed by the main window itself.
void SetLogBookHostPrograma(LogBookHost *host);
