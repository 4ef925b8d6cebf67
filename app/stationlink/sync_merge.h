// Bringing a slave's log back into step with its master: the master's
// contact file, downloaded, is merged into the slave's log grid under fixed
// rules. Rows deleted anywhere (tombstones) go; rows only the slave has stay
// and are sent to the master again; rows only the master has are added;
// where both hold a contact of the same key with different contents the
// master wins, unless an edit of it is still waiting in the slave's outbox.
// The merged log is sorted by date, renumbered and saved.
//
// The resync around it (connect, the downloads, the merge, opening an
// adopted log book) runs over injected steps, so the roles can call it and
// tests can drive every failure without sockets.
//
// Everything runs on the UI thread. The merge indexes local rows, master
// rows and master-wins rows by contact key in hash tables and looks the
// outbox up through an index built once, so it runs in time proportional to
// the number of rows.
#pragma once

#include "logcore/log_grid.h"
#include "logcore/qso_key.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

class TEnlaceSincro;

// A contact file read into memory as it stands. The text is kept whole and
// the cells are views into it, so a file of two million contacts does not
// become sixty million separate strings.
class TGridDatos
{
  public:
    int ColCount = 0;
    int RowCount = 0;
    QList<int> Widths;

    // The cell exactly as read; empty outside the file.
    QStringView Cells(int col, int row) const;
    void Vaciar();

  private:
    friend bool LeerGridDatos(const QString &NombreArchivo, TGridDatos &Datos);
    QString texto_;
    // Start of every cell's line, and one past the last.
    std::vector<qsizetype> inicio_;
};

constexpr int kMaxColumnasGridDatos = 200;
constexpr int kMaxFilasGridDatos = 2000000;

// Reads a contact file: ColCount, RowCount, one skipped line, the widths
// (80 for one that is not a number), then every cell column by column, each
// line whole. False for a missing file, a header outside 1-200 columns or
// 1-2 000 000 rows, a file that ends before its last cell, or a read error
// (traced "MERGE" "error leyendo <name>: <reason>").
bool LeerGridDatos(const QString &NombreArchivo, TGridDatos &Datos);

// The key of a master row; "" for 5 columns or fewer, row 0, the last row
// and a blank call.
QString ClaveGridDatos(const TGridDatos &Datos, int Fila);
// A master row and a local row hold the same contact: columns 1 onwards up
// to the narrower of the two, column 13 ("UNIX") left out, compared trimmed
// and without the case of a-z. False for a row out of range.
bool FilasIguales(const TGridDatos &R, int a, const TStringGrid &grid, int b);

// The LOG message that sends a local row to the master: every field a cell
// of the row; MATRI is the received exchange (damematri of column 7), and
// when there is one the two reports go without their exchanges, as the add
// sends them, so the master does not write the exchange twice. "" for the
// header row and the last row.
QString MensajeLogDeFila(const TStringGrid &grid, int m);

// The outbox seen through the merge's eyes, indexed once.
class TIndiceBuzon
{
  public:
    explicit TIndiceBuzon(const QList<QString> &textos);
    // The first entry of that command ("LOG", "EDITAR" or "ELIMINAR") that
    // matches: for LOG its message key equals Clave; for the others its
    // upper-cased text contains Clave.
    bool ComandoEnBuzon(const QString &Comando, const QString &Clave) const;
    // An EDITAR waits whose contact (CALL, QSO_DATE, TIME_ON, BAND and
    // SUBMODE or MODE) has this key.
    bool EdicionPendiente(const QString &Clave) const;
    // A message just queued.
    void Anotar(const QString &texto);

  private:
    QSet<QString> clavesLog_;
    QList<QString> editar_, eliminar_;
    QSet<QString> clavesEditar_;
};

// The textos of the outbox, in queue order.
QList<QString> TextosBuzon(const TEnlaceSincro &enlace);

struct TContadoresFusion {
    int antes = 0, despues = 0, remotos = 0;
    int comunes = 0, soloLocales = 0, soloRemotos = 0, ganaMaestro = 0;
    int tumbasLocal = 0, tumbasRemoto = 0, duplicadosLocal = 0, duplicadosRemoto = 0;
};

struct TResultadoFusion {
    // The master's file was read and merged (with or without changes).
    bool fusionado = false;
    // Why not, in Spanish, when it was not.
    QString error;
    // The log grid was replaced (and saved).
    bool cambiado = false;
    // Rows, deletions or edits were queued for the master: one more resync
    // is due.
    bool otraSincro = false;
    // Contacts whose local edit was kept and sent to the master.
    int edicionesEnviadas = 0;
    // The signatures (FirmaLog) of the master's file and of the log as the
    // merge left it. They differ with nothing queued for the master when
    // the master's file holds what a merge does not copy (several rows of
    // one key): another resync would end the same way.
    QString firmaMaestro, firmaLocal;
    TContadoresFusion n;
};

// The merge. `tras` runs once the grid holds the merged, sorted and
// renumbered rows: the contest recount, the statistics and the save of the
// contact file; whatever it raises reaches the caller.
//
// ArchivoRealtasRemoto is the master's list of contacts logged again after
// their deletion (may be ""). A contact logged again wins over a tombstone
// the other side has not seen it beat: the master logged it again after
// the deletion this station still holds a tombstone for (the tombstone
// goes and the master's row is taken, never deleted on the master), or this
// station logged it again after a deletion the master holds and never saw
// undone (that tombstone is not imported, and the contact goes to the
// master).
//
// ArchivoEdicionesRemoto is the master's edits list (may be ""). A contact
// whose cells differ is taken from the master, unless this station holds
// an edit of it that no master confirmed and the master's list has no
// later one: then the local cells stay and go to the master as an EDITAR
// (edits made under a promoted master, or with the link off, survive the
// old master's return and the join). A contact renamed where the other
// side did not see it (here, on the master, or at both) is one contact:
// a local row and a master row whose renames go back to one key. The row
// takes the master's cells but for the columns this station's edits win,
// the key among them (the later rename in the master's order), and what
// they win goes to the master as an EDITAR of its key, so both sides'
// edits stand on every station. A contact renamed here whose old key the
// master deleted goes.
TResultadoFusion SincroFusionar(TEnlaceSincro &enlace, TStringGrid &grid, const QString &ArchivoRemoto,
                                const QString &ArchivoTumbasRemoto, const QString &NombreLog,
                                const std::function<void()> &tras, const QString &ArchivoRealtasRemoto = {},
                                const QString &ArchivoEdicionesRemoto = {});

// EncolarSoloLocal and EncolarTumbaPendiente over an index of the outbox.
void EncolarSoloLocal(TEnlaceSincro &enlace, TIndiceBuzon &buzon, const TStringGrid &grid, int m);
void EncolarTumbaPendiente(TEnlaceSincro &enlace, TIndiceBuzon &buzon, const QString &k);

// ------------------------------------------------------------------ resync

// What the resync does through the station. Every step runs on the UI
// thread; the downloads block, and the station keeps handling events while
// they wait.
class TPasosResync
{
  public:
    virtual ~TPasosResync() = default;
    // The contact editor open or busy, or an add running: 0 when free, else
    // the editor's state for the trace (and -1 for an add).
    virtual bool Ocupado(int *contexto) = 0;
    virtual QString NombreLogRemoto() = 0;
    virtual bool LogValido() = 0;
    // The name of the open log book ("" when none).
    virtual QString NombreLogAbierto() = 0;
    // The slave has another log book open (or none): its own copy of the
    // shared one (the contact file rutaLbk, logs/<L>.lbk) becomes the log
    // grid, or an empty log when it has none, and the open contact file
    // becomes rutaLbk. The other book's file is not touched. Only a book
    // this program holds is adopted: false with *error (Spanish) and
    // nothing changed when it cannot be held.
    virtual bool AdoptarLog(const QString &rutaLbk, QString *error) = 0;
    virtual QString DireccionMaestro() = 0;
    virtual int Pendientes() = 0;
    virtual void Panel(const QString &texto) = 0;
    virtual void ProcesarMensajes() = 0;
    virtual void Dormir(int ms) = 0;
    // The file client: connect (time-out in ms), download, disconnect. A
    // failed download sets *noExiste when the master has no such file.
    virtual bool Conectar(const QString &host, int timeoutMs, QString *error) = 0;
    virtual bool Descargar(const QString &remoto, const QString &local, QString *error, bool *noExiste) = 0;
    virtual void Desconectar() = 0;
    // The merge itself (SincroFusionar with the log grid).
    virtual TResultadoFusion Fusionar(const QString &remoto, const QString &tumbas, const QString &realtas,
                                      const QString &ediciones, const QString &L) = 0;
    // A merge that left the signatures apart with nothing sent to the
    // master: the pair the next PONGs will show until a log changes.
    virtual void FirmasSinArreglo(const QString & /*maestro*/, const QString & /*propia*/) {}
    // The downloaded header file now holds the log book's settings: taken
    // into the open settings without reopening (same log book).
    virtual void TomarCabecera(const QString &rutaCabecera) = 0;
    // Opens the adopted log book in full; raises on failure (the text of
    // what() goes to the trace).
    virtual void AbreLog(const QString &L) = 0;
    // After a failed AbreLog: entry panel enabled, caption of the open book.
    virtual void TrasAbreLogFallido() = 0;
    virtual void RefrescarListaLogs() = 0;
    virtual int FilasLog() = 0;
    // The run-time state the resync reads and writes.
    virtual bool &Resincronizando() = 0;
    virtual void AlEmpezar() = 0; // pending resync, GUARDAR wait cleared; start time noted
    virtual void PedirOtraSincro() = 0;
};

enum class TFinResync { Nada, Aplazado, Cancelado, Fusionado, Error };

// The resync of a slave (see the file's head). Returns how it ended.
TFinResync SincroResincronizar(TPasosResync &p);

class TClienteFTP;

// The steps of the resync that need no window: the file transfers through
// the link's file client (on a worker thread, the UI thread handling its
// events meanwhile) and the merge into a given log grid. The window fills
// in the rest.
class TPasosResyncFTP : public TPasosResync
{
  public:
    TPasosResyncFTP(TEnlaceSincro &enlace, TStringGrid &grid, quint16 puerto = 31021);
    ~TPasosResyncFTP() override;

    bool Conectar(const QString &host, int timeoutMs, QString *error) override;
    bool Descargar(const QString &remoto, const QString &local, QString *error, bool *noExiste) override;
    void Desconectar() override;
    void Dormir(int ms) override;
    TResultadoFusion Fusionar(const QString &remoto, const QString &tumbas, const QString &realtas,
                              const QString &ediciones, const QString &L) override;
    int FilasLog() override { return grid_.RowCount() - 2; }
    int Pendientes() override;
    bool &Resincronizando() override { return resincronizando_; }

    // After the merge changed the grid: contest recount, statistics and the
    // save of the contact file (raises on failure).
    virtual void TrasFusion() = 0;

  protected:
    TEnlaceSincro &enlace_;
    TStringGrid &grid_;

  private:
    quint16 puerto_;
    bool resincronizando_ = false;
    std::unique_ptr<TClienteFTP> cliente_;
};

// The contact key a LOG (or EDITAR) message names: CALL, QSO_DATE,
// TIME_ON, BAND and SUBMODE (MODE when there is none), as ClaveDeCampos.
QString ClaveContactoDeMensaje(const QString &Datos);
