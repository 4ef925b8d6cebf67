// The file, printer and modal dialogs of the QSL windows. Tests answer them
// through hooks, so no test waits on a dialog; without a hook on a headless
// platform each one answers "cancelled" at once.
#pragma once

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

// A file to open (guardar false) or to save under (guardar true; the
// caller asks its own question before replacing a file). `extension` is
// added to a typed name without one. Empty when cancelled.
QString QslElegirArchivo(QWidget *padre, const QString &titulo, const QString &filtro,
                         const QString &extension, bool guardar);
// The printer set-up dialog; true when the operator confirmed it.
bool QslDialogoImpresora(QWidget *padre, QPrinter &impresora);
// Shows a window modally and returns its result.
int QslMostrarModal(QWidget *ventana);

using QslArchivoHook = std::function<QString(const QString &titulo, const QString &filtro, bool guardar)>;
using QslImpresoraHook = std::function<bool(QPrinter &impresora)>;
using QslModalHook = std::function<int(QWidget *ventana)>;
// nullptr removes a hook.
void SetQslArchivoHookForTests(QslArchivoHook hook);
void SetQslImpresoraHookForTests(QslImpresoraHook hook);
void SetQslModalHookForTests(QslModalHook hook);
