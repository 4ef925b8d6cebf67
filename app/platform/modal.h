// Modal windows, file dialogs and web addresses. Every window goes through
// these so that tests can stand in for the operator: with a hook installed no
// modal window, file dialog or browser ever opens.
#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

// Shows a window modally and returns its result. Tests install a hook that
// stands in for the operator, so no test ever waits on a modal window.
int MostrarModal(QWidget *ventana);
using ModalHook = std::function<int(QWidget *)>;
void SetModalHookForTests(ModalHook hook);

// Turns what the operator types into the field into capitals, keeping the
// caret where it was.
void ForzarMayusculas(QLineEdit *campo);

// Opens a web address or a file with the desktop's default program; a
// failure is not reported. Tests install a hook to see the addresses.
void AbrirEnSistema(const QString &direccion);
using OpenUrlHook = std::function<void(const QString &)>;
void SetOpenUrlHookForTests(OpenUrlHook hook);

// File dialogs: the chosen path, or empty when cancelled. Tests install a
// hook that answers in the operator's place. A caller that asks its own
// question before replacing a file turns the dialog's off.
QString ElegirArchivoAbrir(QWidget *padre, const QString &titulo, const QString &filtro);
QString ElegirArchivoGuardar(QWidget *padre, const QString &titulo, const QString &filtro,
                             const QString &extension, bool confirmarSobrescribir = true,
                             const QString &propuesto = QString());
using FileDialogHook = std::function<QString(const QString &titulo, const QString &filtro, bool guardar)>;
void SetFileDialogHookForTests(FileDialogHook hook);
