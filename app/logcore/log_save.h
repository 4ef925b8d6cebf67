// The open log book and its contact file: loading, the two writers
// (synchronous SaveStringGrid and the background saver Tguardando), the one
// process-wide write lock, the grid generation, BorraLog and DeleteRow.
//
// Saving rules:
// - Both writers go through WriteFileAtomic (FileName + ".tmp", fsync,
//   rename) under LogFileWriteLock(), and try five times with pauses of 80,
//   160, 240 and 320 ms, tracing every failed try to Orv_error.log.
// - Neither writes a book that another program holds (book_lock.h): the
//   save is refused at once with the Spanish reason, so a second program
//   on the same folder never erases what the first one added.
// - Tguardando copies the grid at once on the calling (UI) thread, which
//   costs a reference count, and one worker thread writes it. A newer copy
//   for the same file replaces an older one still waiting, and a copy older
//   than what a writer already put into that file is dropped, so the file
//   always ends up with the newest copy: no addition is lost because another
//   save happened to run first.
// - A copy taken before the grid was emptied (BorraLog) or reloaded
//   (LoadStringGrid), i.e. in an older grid generation, is dropped: one log
//   book's grid is never written into another's file.
// - A background save that fails five times is reported to the operator on
//   the UI thread (a warning box, or the handler the main window installs).
// - Before every write, both writers check that the contact file is still
//   the one this process last read or wrote (its device, inode, size and
//   times, and when those differ a digest of its bytes). A sync tool or
//   any program that takes no hold may have put another copy in place
//   (cp + mv) or written over its bytes: the file as it is then counts.
//   This program's changes since its last read or write are added to what
//   the file holds (book_merge.h), that is written, the operator is told
//   in Spanish what the file brought, and the log grid takes it too
//   (AbsorberLibroCambiado). A changed file that cannot be read as a
//   contact file is not written over: the save is refused and said.
//
// Loading reads the whole file into a new grid first; the log grid is only
// replaced when the file was read completely, so a damaged file leaves the
// open book as it was and the book is not marked loaded.
#pragma once

#include "logcore/lbk_file.h"
#include "logcore/log_columns.h"
#include "logcore/log_grid.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>

// A failure that SaveStringGrid or LoadStringGrid raises to its caller.
// message() is the Spanish text for the operator.
class LogFileError : public std::runtime_error
{
  public:
    explicit LogFileError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString &message() const { return message_; }

  private:
    QString message_;
};

// The one lock held around every write of a contact file in the process.
// Nothing else takes it; reading a contact file takes no lock.
std::mutex &LogFileWriteLock();

// Grid generation: 0 at start, +1 by BorraLog and by every successful
// LoadStringGrid. Background saves of an older generation are dropped.
uint32_t GridGeneration();

// The log-loaded flag: set when a log book is loaded or created, never
// cleared. MarcarLogCargado sets it and runs the hook the main window
// installs (it enables the toolbar commands that need a log book).
bool LogCargado();
void MarcarLogCargado();
void SetMarcarLogCargadoHook(std::function<void()> hook);

// Writes the grid as a contact file at FileName on the calling thread and
// returns when the file has been replaced. A blank FileName is only traced.
// Raises LogFileError after the fifth failed try. Any grid can be given.
void SaveStringGrid(const TStringGrid &StringGrid, const QString &FileName);

// Replaces size, widths, cells and fixed counts of the grid with the file's
// (one model reset), bumps the grid generation, marks the log book loaded
// and, when ProcesarMensajes, lets the UI process its pending events. A file
// with fewer than 2 columns or rows loads with the message "Este log
// contiene errores...". A missing or unreadable file, a count that is not a
// number, or a file that ends too early raises LogFileError and changes
// nothing (grid, generation, loaded flag).
void LoadStringGrid(TStringGrid &StringGrid, const QString &FileName, bool ProcesarMensajes);

// Starts a background save of the grid to AFileName and returns at once
// (UI thread: it copies the grid). All callers pass the log grid.
void Tguardando(const TStringGrid &AGrid, const QString &AFileName);

// How many saves (of any contact file, by either writer) have been asked
// for so far: it grows with every change of the log, as each is saved.
uint64_t GuardadosPedidos();
// The number of the newest copy of the grid asked to be written into the
// contact file FileName, and of the copy the file holds now (by either
// writer); 0 for none. Both grow; the file is up to date when they match.
uint64_t GuardadoPedido(const QString &FileName);
uint64_t GuardadoEnDisco(const QString &FileName);
// The grid as this process last wrote the contact file FileName, or read
// it; false when it did neither.
bool CopiaEnDisco(const QString &FileName, GridSnapshot *copia);
// Which bytes of a contact file this process read or wrote: the file's
// identity and times, and a digest of the bytes.
struct HuellaLbk {
    bool existe = false;
    bool valida = false; // false: compare the digest whatever the identity says
    quint64 dev = 0, ino = 0;
    qint64 size = -1, mtimeNs = 0, ctimeNs = 0;
    QByteArray resumen;
};
// The identity of the file at path now (no digest); existe false when it
// is not there.
HuellaLbk HuellaDeRuta(const QString &path);
HuellaLbk HuellaConResumen(HuellaLbk h, const QByteArray &resumen);
// Same file, same size and times.
bool MismaHuella(const HuellaLbk &a, const HuellaLbk &b);
// ReadLbkFile that also says which bytes it read.
LbkReadResult LeerLbkConHuella(const QString &path, TStringGrid &out, HuellaLbk *huella);
// A reader of the contact file other than LoadStringGrid says what it read,
// and which bytes: the next write of the file checks it against them.
void AnotarCopiaEnDisco(const QString &FileName, const GridSnapshot &copia, const HuellaLbk &huella);

// A write found the contact file changed by another tool and added this
// program's changes to what it held, or wrote a copy of the grid taken
// before the grid got what such a file brought: told on the UI thread.
struct TLibroCambiadoEnDisco {
    QString archivo;
    GridSnapshot de;     // the copy of the grid that was written with the file's contacts
    GridSnapshot mezcla; // what the file holds now
    uint64_t serial = 0;
    uint32_t generacion = 0; // of the grid copied
    bool absorber = false;   // the file holds what the grid lacks
    QString texto;           // Spanish, for the operator; empty when nothing is to be said
};
// Without a handler the text is shown in a warning box. Pass nullptr to
// restore that.
void SetAvisoLibroCambiadoEnDisco(std::function<void(const TLibroCambiadoEnDisco &)> handler);
// The grid the copy was taken from takes what the file brought, with its
// own changes since then kept (one reset); true when it changed. Later
// copies of the grid are then written as they are.
bool AbsorberLibroCambiado(TStringGrid &grid, const TLibroCambiadoEnDisco &aviso);
// Runs on the UI thread each time a copy has reached a contact file (the
// file's path). Pass nullptr to remove it.
void SetAvisoGuardadoHecho(std::function<void(const QString &fileName)> handler);

// Waits until every background save started so far has been written or
// dropped; false on time-out (timeoutMs < 0 waits for ever). The shutdown
// path and tests use it.
bool EsperarGuardadosPendientes(int timeoutMs = -1);

// Empties a grid into an empty log (one model reset): every cell cleared,
// row count 2, the 30 titles in row 0, column layout (colocacolumnas). The
// grid generation is left alone, so it also serves for a copy that is only
// written to a file.
void VaciarRejillaLog(TStringGrid &grid, const ColumnasVisibles &visibles);

// Empties the log grid: generation +1, then VaciarRejillaLog. The main
// window then resets its operator box and its statistics and "Contacto
// Actual" labels to "--".
void BorraLog(TStringGrid &grid, const ColumnasVisibles &visibles);

// Removes row ARow; the rows below move up (deleting the entry row only
// shrinks the grid). A row outside the grid raises EGridIndexError.
void DeleteRow(TStringGrid &Grid, int ARow);

// How a background save that gave up is told to the operator. Runs on the
// UI thread with a Spanish text; without a handler orv::ShowWarning shows
// it. Pass nullptr to restore the warning box.
void SetAvisoGuardadoFallido(std::function<void(const QString &texto)> handler);

// A save of the contact file FileName made on the calling thread failed
// (`motivo`, the reason): told and retried as a failed background save is.
void AvisarGuardadoFallido(const QString &FileName, const QString &motivo);

// Tests replace the pauses between tries (milliseconds); nullptr restores
// the real sleep.
void SetLogSaveSleepForTests(std::function<void(int ms)> sleeper);
// Tests run code on the background saver's thread after it took a save and
// found its generation current, just before it waits for the write lock.
void SetTguardandoBeforeLockHookForTests(std::function<void(const QString &fileName)> hook);
// A program started again in the same test process starts with no log book
// loaded.
void OlvidarLogCargadoForTests();

// What the main window holds for the open log book: the log grid and the
// open contact-file path. The write lock, the generation and the loaded
// flag are process-wide (above) and only mirrored here for convenience.
class LogBookState
{
  public:
    LogBookState();

    TStringGrid StringGrid1;
    // Full path of the open log book's contact file ("logs/<name>.lbk" in
    // the program folder); empty until a log book is opened.
    QString ArchivoLogActual;

    bool Cargado() const { return LogCargado(); }
    uint32_t Generacion() const { return GridGeneration(); }
    std::mutex &CandadoEscritura() const { return LogFileWriteLock(); }

    // The log grid into the open contact file, synchronously (raises
    // LogFileError) or in the background.
    void Guardar() const { SaveStringGrid(StringGrid1, ArchivoLogActual); }
    void GuardarEnSegundoPlano() const { Tguardando(StringGrid1, ArchivoLogActual); }
};
