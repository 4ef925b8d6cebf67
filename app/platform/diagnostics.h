// What the program writes down when something goes wrong: exception lines
// in Orv_error.log (with a fallback to the temporary folder when the
// program folder cannot take them), stack blocks in Orv_stack.log, the
// application-wide exception hook and the entry-panel context it records.
// Nothing here ever raises or shows a message box.
#pragma once

#include <QString>

#include <exception>
#include <functional>

class QObject;
class QWidget;

// Name of the exception's dynamic class ("std::runtime_error",
// "orv::net::ConnClosedGracefully").
QString ExceptionClassName(const std::exception &e);

// One line "yyyy-mm-dd hh:nn:ss  Contexto  [Class] message" into
// Orv_error.log of the program folder; into Orv_error.log of the temporary
// folder (TEMP, else the system's) when the program folder is missing or
// the line cannot be appended there.
void RegistrarError(const std::exception &E, const QString &Contexto);
void RegistrarError(const QString &clase, const QString &mensaje, const QString &Contexto);
// For a catch (...) block: records the exception being handled, whatever
// its type.
void RegistrarErrorActual(const QString &Contexto);

// One block into Orv_stack.log: "=== texto  stamp", "Base=" and the load
// address of the program, then up to 40 return addresses of the current
// call stack. The file starts over when it is larger than 2 MiB.
void RegistrarPila(const QString &texto);

// The entry panel's fields as the exception context shows them. The main
// window installs a provider once its entry panel exists; it is called on
// the UI thread only.
struct EntradaContexto {
    QString call, banda, modo, freq;
};
void SetEntryContextProvider(std::function<EntradaContexto()> provider);

// The main window, once it exists: the window whose title the diagnostics
// fall back on and whose presence allows the entry context. The main window
// registers itself; null removes it.
void SetVentanaPrincipalDiagnostico(QWidget *ventana);
QWidget *VentanaPrincipalRegistrada();

// "call=... banda=... modo=... freq=... ventana='title'" (a quote inside the
// title doubled); the empty text while the main window does not exist, off
// the UI thread, or on any failure.
QString ContextoEntrada();

// Title of our own active window, else of the main window, cut to 255
// characters and trimmed. Off the UI thread (the watchdog) it is the title
// seen at the UI thread's last heartbeat, since widgets cannot be read there.
QString ForegroundWindowTitle();
// Called on the UI thread to refresh the title seen by other threads.
void RefrescarTituloPrimerPlano();

// The application-wide hook for an exception no handler caught: records it
// with RegistrarError and RegistrarPila, unless it is the network layer's
// notice that the peer closed the connection; the program carries on.
void AppException(QObject *Sender, const std::exception &E);
// The same for the exception being handled in a catch (...) block.
void AppExceptionActual(QObject *Sender);

// Runs one event delivery; an exception that leaves it goes to
// AppExceptionActual and the delivery counts as not handled.
bool NotifyGuarded(QObject *receiver, const std::function<bool()> &deliver);

// Installs a std::terminate handler that records the exception (if any)
// and the stack before the process ends.
void InstallTerminateHandler();
