// The one check of text that a window is about to write into a
// Windows-1252 file (the contact file, config.ini): a character the code
// page cannot hold would be stored as "?" without a word, so the window
// refuses the text and names the field and the characters instead.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace orv
{

// Empty when the text fits, else the Spanish sentence naming the field and
// the characters that would be stored as "?", as in "El campo Nombre tiene
// caracteres que el log no puede guardar: Ł ś" (`destino` is the file as
// the operator knows it: "el log", "la configuración"). The window adds
// what happens next.
QString CaracteresNoGuardables(const QString &campo, const QString &texto, const QString &destino);

// One field a window is about to write into config.ini: its name as the
// operator reads it, its text, and the box it came from (none for a value
// picked in a file dialog).
struct CampoConfig {
    QString nombre;
    QString texto;
    QWidget *caja = nullptr;
};

// True when every text fits config.ini. Else the first field that does not
// is marked red until its text changes, the operator is told its name and the
// characters, and false is returned: the window then writes nothing.
bool CamposGuardablesEnConfig(const QList<CampoConfig> &campos, QWidget *ventana);

// The same for any Windows-1252 file: `destino` as in CaracteresNoGuardables,
// `despues` the sentence that follows the message (what the operator does
// now and that nothing was written).
bool CamposGuardables(const QList<CampoConfig> &campos, const QString &destino, const QString &despues,
                      QWidget *ventana);

} // namespace orv
