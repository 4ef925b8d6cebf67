// A verb that writes a log book holds it for its whole run, as the program
// holds the book it has open: a book another program holds is refused
// before anything is read, sent or written (the reason, naming the book,
// on the error output), and no program opens the book halfway through.
#pragma once

#include "logcore/book_lock.h"

#include <QString>

#include <cstdio>
#include <memory>

// The hold on the book whose contact file is rutaLbk, or null (after the
// reason is printed) when the verb must stop with exit status 1.
inline std::unique_ptr<EscrituraDeLibro> RetenerLibroParaVerbo(const QString &rutaLbk)
{
    auto retencion = std::make_unique<EscrituraDeLibro>(rutaLbk);
    if (retencion->Permitida())
        return retencion;
    std::fprintf(stderr, "%s\n", retencion->Mensaje().toUtf8().constData());
    return nullptr;
}
