// What the contact editor (TForm5) needs of the main window: the log grid
// and its file, the "Sincronizar" menu with the station link's outbox and
// tombstones, the entry panel's call list and add button, the statistics,
// the "Contacto Actual" panel, the callbook threads and sessions, and the
// contest recount. The main window installs the program's host; tests and
// orvtool install their own. Every call runs on the UI thread.
#pragma once

#include <QString>

class QWidget;
class TStringGrid;

// The contact-data boxes of the editor that "Descargar Info" fills.
struct TCamposCallbook {
    QString Nombre, Direccion1, Direccion2, CodigoPostal, Pais, Locator, Email, InfoQsl;
    bool operator==(const TCamposCallbook &) const = default;
};

class TAnfitrionEditor
{
  public:
    virtual ~TAnfitrionEditor() = default;

    // --- The open log book ---
    // The log grid (null while there is none) and its contact file.
    virtual TStringGrid *RejillaLog() = 0;
    virtual QString ArchivoLogActual() const = 0;

    // --- Station link ---
    // The link client is connected to a master (this station is a slave).
    virtual bool EsEsclavo() = 0;
    // "Sincronizar" is ticked, and a peer's message is being applied.
    virtual bool SincronizarMarcado() = 0;
    virtual bool ProcesandoRemoto() = 0;
    virtual void SincroEncolar(const QString &texto) = 0;
    // After row `fila` was rewritten: a tombstone for the old key when the
    // key changed, none for the new key, and the edit noted with the
    // columns it changed.
    virtual void SincroAnotarEdicion(const QString &claveVieja, int fila, const QList<int> &columnas) = 0;

    // --- Entry panel and "Contacto Actual" ---
    // The entity of a call on a band into the "Contacto Actual" panel
    // (damedatos), and the call list with the duplicate mark
    // (compruebapartereves); the call list emptied.
    virtual void damedatos(const QString &indicativo, const QString &banda) = 0;
    virtual void compruebapartereves(const QString &indicativo) = 0;
    virtual void VaciarListaIndicativos() = 0;
    // The call list draws its entries in green from now on.
    virtual void ListaIndicativosEnVerde() = 0;
    // The add button back to "&Añadir QSO", black text, no font style.
    virtual void ReiniciarBotonAnadir() = 0;
    // Every value label of "Contacto Actual" to "--", then the panel
    // refilled for the contact of row `fila` (TDameDatosLocal).
    virtual void RefrescarContactoActual(int fila, const QString &indicativo, const QString &banda) = 0;

    // --- Counters and follow-up work ---
    virtual void dameconfirmados() = 0;
    virtual void ActualizarEstadisticas() = 0;
    // The automatic callbook data options (HamQTH or QRZ) are ticked.
    virtual bool DatosAutomaticosMarcados() = 0;
    // Fills the still-empty data columns of the contact numbered `id`
    // (row `fila`) in the background (TDameDatosRemotos).
    virtual void DameDatosRemotos(int fila, const QString &id) = 0;
    // The contest panel shows; the full recount of the score.
    virtual bool ConcursoVisible() = 0;
    virtual void RecalcularConcursoDesdeLog() = 0;

    // --- Callbooks ---
    // "Descargar Info": the QRZ and HamQTH lookup of a call on a band into
    // the boxes; boxes it has nothing for stay as they are. It may take a
    // few seconds and never writes the log grid.
    virtual void ConsultarCallbook(const QString &indicativo, const QString &banda,
                                   TCamposCallbook &campos) = 0;

    // The window the editor centres on (null: none).
    virtual QWidget *VentanaPrincipal() = 0;
};

// The host in force: one a test or tool installed, else the program's.
TAnfitrionEditor *AnfitrionEditor();
// Installs a host over the program's; nullptr removes it. The caller keeps
// ownership.
void SetAnfitrionEditor(TAnfitrionEditor *host);
// The main window's own host, installed by the main window itself.
void SetAnfitrionEditorPrograma(TAnfitrionEditor *host);
