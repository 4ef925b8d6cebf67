// The one check of text that a window is about to write into a
// Windows-1252 file (the contact file, config.ini): a character the code
// page cannot hold would be stored as "?" without a word, so the window
// refuses the text and names the field and the characters instead.
#pragma once

#include <QString>

namespace orv
{

// Empty when the text fits, else the Spanish sentence naming the field and
// the characters that would be stored as "?", as in "El campo Nombre tiene
// caracteres que el log no puede guardar: Ł ś" (`destino` is the file as
// the operator knows it: "el log", "la configuración"). The window adds
// what happens next.
QString CaracteresNoGuardables(const QString &campo, const QString &texto, const QString &destino);

} // namespace orv
