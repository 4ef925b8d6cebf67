// One program writes a log book at a time. Two programs started on the same
// program folder would each save the book whole after their own additions
// and so erase each other's: the program that opens a book holds it, and
// every other program finds it held and neither opens nor writes it.
//
// The hold is an advisory lock (flock) on a hidden file beside the contact
// file ("logs/.NAME.lbk.lock"). The system drops it with the process, so a
// program that was killed or lost its power never blocks the book: the
// next start takes it over. The lock file itself stays; it holds nothing.
//
// Within one process the holds are counted by file, so the open book's
// hold and a save's short hold of the same file never meet each other.
#pragma once

#include <QString>

// The lock file of the book whose contact file is rutaLbk.
QString RutaCandadoLibro(const QString &rutaLbk);

// The Spanish text that tells the operator the book is held elsewhere,
// naming the book.
QString MensajeLibroRetenido(const QString &rutaLbk);

// Takes this program's hold on the book and keeps it until SoltarLibro. True
// when this program holds it now (it did already, it took it, or the folder
// allows no lock file, which leaves nothing to guard); false when another
// running program holds it, with *mensaje set (MensajeLibroRetenido).
bool RetenerLibro(const QString &rutaLbk, QString *mensaje = nullptr);

// Gives back the hold RetenerLibro took (nothing when there is none).
void SoltarLibro(const QString &rutaLbk);

// The open book changes: the new one is held (when it can be) and the old
// one given back unless both are the same file. Empty paths are skipped.
void CambiarLibroRetenido(const QString &anterior, const QString &nuevo);

// True when this program holds the book with RetenerLibro.
bool LibroRetenidoAqui(const QString &rutaLbk);

// True when another running program holds the book; *mensaje set then.
// Takes no hold.
bool LibroRetenidoPorOtro(const QString &rutaLbk, QString *mensaje = nullptr);

// A hold for one write: taken unless this program holds the book already,
// given back at the end of the scope. Permitida() is false when another
// program holds the book; Mensaje() says so. A book without a lock file is
// held by no one and gets none.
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
