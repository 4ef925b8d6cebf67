// One program writes a log book at a time. Two programs started on the same
// program folder would each save the book whole after their own additions
// and so erase each other's: the program that opens a book holds it, and
// every other program finds it held and neither opens nor writes it.
//
// The hold is two advisory locks (flock), taken in this order: one on a
// hidden file beside the contact file ("logs/.NAME.lbk.lock"), and one on
// the contact file itself. A program holds the book when it has both (or
// the one that can be had); another program's lock on either of them keeps
// every other out. The system drops the locks with the process, so a
// program that was killed or lost its power never blocks the book: the next
// start takes it over. The lock file itself stays; it holds nothing.
//
// Why two: a clean-up or sync tool may delete the hidden file while the
// book is open, and another program would then make a new one and take it;
// the lock on the contact file still keeps that program out. Every save
// replaces the contact file (a new file renamed over the old one), so the
// holder checks both locks before each write of the book, takes again the
// ones whose file is no longer the one on the path, and locks the new
// contact file right after the write.
//
// A lock needs no more than a descriptor open for reading, so a lock file
// this user may not write (one left by a run under sudo) still holds the
// book. A book for which no lock at all can be had is not opened.
//
// Within one process the holds are counted by file, so the open book's
// hold and a save's short hold of the same file never meet each other.
#pragma once

#include <QString>

#include <functional>

// The lock file of the book whose contact file is rutaLbk.
QString RutaCandadoLibro(const QString &rutaLbk);

// The Spanish text that tells the operator the book is held elsewhere,
// naming the book, and the holder when it is another program than this one
// (a command with its verb: "orvtool callbook-bulk"). Naming the holder
// reads the system's lock table: no text of this file is made while the
// hold's own mutex is held.
QString MensajeLibroRetenido(const QString &rutaLbk);

// Takes this program's hold on the book and keeps it until SoltarLibro. True
// when this program holds it now (it did already, or it took it); false
// with *mensaje set (Spanish, naming the book) when another running program
// holds it (MensajeLibroRetenido), or when no lock at all can be had for it.
bool RetenerLibro(const QString &rutaLbk, QString *mensaje = nullptr);

// Gives back the hold RetenerLibro took (nothing when there is none).
void SoltarLibro(const QString &rutaLbk);

// The open book changes: the new one is held (when it can be) and the old
// one given back unless both are the same file. Empty paths are skipped.
void CambiarLibroRetenido(const QString &anterior, const QString &nuevo);

// True when this program holds the book with RetenerLibro.
bool LibroRetenidoAqui(const QString &rutaLbk);

// True when the book is open here and another program took it meanwhile
// (checked now): nothing of this program's grid is written to it any more,
// until the book is opened again.
bool LibroPerdidoAqui(const QString &rutaLbk);

// The Spanish text that tells the operator the book open here was lost to
// another program: the first time it is asked after the loss; empty after
// that, so the operator is told once.
QString AvisoUnicoLibroPerdido(const QString &rutaLbk);

// Where the book is open, for a sentence "... está abierto " + this: "en
// otro OrvDesktop que usa esta misma carpeta", or "en otro programa de esta
// misma carpeta (orvtool callbook-bulk)" for another program.
QString LugarDelLibroRetenido(const QString &rutaLbk);

// The same text whenever it is asked (the refusal of a command the
// operator gave on a book lost here).
QString MensajeLibroPerdido(const QString &rutaLbk);

// True when another running program holds the book; *mensaje set then.
// Takes no hold.
bool LibroRetenidoPorOtro(const QString &rutaLbk, QString *mensaje = nullptr);

// A hold for one write (or one command that reads, changes and writes a
// book): taken unless this program holds the book already, given back at
// the end of the scope. Permitida() is false when another program holds the
// book, or took it while it was open here; Mensaje() says so. A book
// without a lock file and without a contact file (a new one) is held by no
// one and gets none.
class EscrituraDeLibro
{
  public:
    explicit EscrituraDeLibro(const QString &rutaLbk);
    ~EscrituraDeLibro();
    EscrituraDeLibro(const EscrituraDeLibro &) = delete;
    EscrituraDeLibro &operator=(const EscrituraDeLibro &) = delete;

    bool Permitida() const { return permitida_; }
    const QString &Mensaje() const { return mensaje_; }

  private:
    QString clave_;
    bool permitida_ = false;
    bool tomada_ = false;
    QString mensaje_;
};

// A hold taken for an open or a creation that may still be refused after
// it: given back at the end of the scope unless Conservar() was called (the
// book became the open one) or this program held the book already.
class RetencionProvisional
{
  public:
    explicit RetencionProvisional(const QString &rutaLbk);
    ~RetencionProvisional();
    RetencionProvisional(const RetencionProvisional &) = delete;
    RetencionProvisional &operator=(const RetencionProvisional &) = delete;

    // RetenerLibro; false with *mensaje when the book cannot be held.
    bool Tomar(QString *mensaje);
    void Conservar() { devolver_ = false; }

  private:
    QString ruta_;
    bool devolver_ = false;
};

// A command that reads, changes and writes a book in one run (orvtool's
// writers) is a program of its own: with this set, a write of a book for
// which no lock at all can be had is refused as the program refuses to open
// it, instead of being left to the write itself. A new book, with nothing
// to lock yet, is still written.
void ExigirRetencionParaEscribir(bool exigir);

// Tests make chosen locks fail: while a hook is set it is asked before every
// lock with the file's path, and a number other than 0 fails the lock with
// that system error. Pass nullptr to remove it.
void SetFalloBloqueoForTests(std::function<int(const QString &ruta)> hook);
