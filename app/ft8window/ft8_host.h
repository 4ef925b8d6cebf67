// What the FT8/FT4 window uses of the main window: the main log grid, for
// the worked-before index, and the add that takes a finished QSO into the
// open log book. The main window installs its side when it is created;
// tests and tools install their own.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// A finished QSO as the log takes it, in the hand-over's order: call, band
// ("11M-B" given as "11M"), mode, sent and received reports, frequency in
// MHz ("14.075500"), date "yyyy/mm/dd" and time "hh:nn" of the start,
// locator, comment.
struct TQSOFT8 {
    QString indicativo, banda, modo, rstEnv, rstRec, frec, fecha, hora, locator, comentario;
    QStringList Textos() const
    {
        return {indicativo, banda, modo, rstEnv, rstRec, frec, fecha, hora, locator, comentario};
    }
};

// How the add ended: the row was added, or why not. A refusal by the
// guard against a second add within 1.5 s may be tried again after it.
struct TResultadoAltaFT8 {
    bool anadido = false;
    bool dobleClic = false;
    QString motivo;
};

class TAnfitrionFT8
{
  public:
    virtual ~TAnfitrionFT8() = default;
    // The log grid's row count (row 0 holds the titles).
    virtual int FilasRejilla() const = 0;
    virtual QString CeldaRejilla(int col, int fila) const = 0;
    // Moves at every change of the grid's content (rows added, removed,
    // sorted, a cell edited), so the index is rebuilt after any of them.
    virtual uint64_t RevisionRejilla() const = 0;
    // A log book is open, so a contact has somewhere to go.
    virtual bool LibroCargado() const { return true; }
    // Adds the QSO through the main window's add.
    virtual TResultadoAltaFT8 AltaQSO(const TQSOFT8 &)
    {
        return {false, false, QStringLiteral("sin ventana principal")};
    }
};

// The installed one, else the program's, else null (no main window).
TAnfitrionFT8 *AnfitrionFT8();
void SetAnfitrionFT8Programa(TAnfitrionFT8 *host);
// For tests and tools.
void SetAnfitrionFT8(TAnfitrionFT8 *host);
