// What the FT8/FT4 window reads of the main window: the main log grid, for
// the worked-before index. The main window installs its side when it is
// created; tests and tools install their own.
#pragma once

#include <QString>

#include <cstdint>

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
};

// The installed one, else the program's, else null (no main window).
TAnfitrionFT8 *AnfitrionFT8();
void SetAnfitrionFT8Programa(TAnfitrionFT8 *host);
// For tests and tools.
void SetAnfitrionFT8(TAnfitrionFT8 *host);
