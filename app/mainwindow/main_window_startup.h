// The program's start-up: every window is created once, in a fixed order,
// around the splash; they all live until the program ends.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QApplication;
class QWidget;

// The program's main block: creates the windows, shows the main window,
// runs the message loop and frees the windows. An exception that escapes
// the start-up is written to Orv_start_error.log and ends the program
// (non-zero result) without showing anything.
int EjecutarPrograma(QApplication &app);
// Names the application for the settings and the window system.
void NombrarAplicacion();

// Steps of the main block that tests drive one by one.
// Creates every window (main window first) with the splash; `pausaMs` is
// the splash's last pause. False, with Orv_start_error.log written, when an
// exception escaped.
bool CrearVentanasPrograma(int pausaMs = 500);
// Frees every window the program created, in reverse order.
void DestruirVentanasPrograma();
// Object names of the windows in the order they were created.
QStringList OrdenCreacionVentanas();
// Registers a window created on first use (FT8/FT4, external services) so
// that it is freed with the others.
void RegistrarVentanaTardia(QWidget *ventana, std::function<void()> olvidar);

// The command-line arguments after the program's name.
QStringList ArgumentosPrograma();
void SetArgumentosPrograma(const QStringList &args);

// Tests make the start-up fail: the hook is called with each window's
// object name before that window is created, and may throw.
using StartupFaultHook = std::function<void(const QString &ventana)>;
void SetStartupFaultForTests(StartupFaultHook hook);

// Replaces Orv_start_error.log with the one line "class: message" CR LF.
void EscribirErrorArranque(const QString &clase, const QString &mensaje);

// The question of a close whose save of the open log book failed: the
// reason of the failure, then whether to leave anyway.
QString TextoCierreSinGuardar(const QString &motivo);
