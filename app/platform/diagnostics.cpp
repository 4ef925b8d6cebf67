/*
 * Turns exceptions into text and writes them to the error and stack logs. Exceptions caught
 * elsewhere arrive through the hooks, which drop the peer-closed notice and add the entry context;
 * an uncaught one that ends the process arrives through the terminate handler. Window titles are
 * read on the UI thread and left in a mutex-guarded copy for other threads. The logging routines
 * swallow their own exceptions, so they can be called from catch blocks.
 */
#include "platform/diagnostics.h"

#include "platform/net_errors.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"
#include "platform/ui_thread.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <mutex>
#include <typeinfo>

namespace
{

constexpr qint64 kStackLogLimit = 2097152; // Orv_stack.log starts over above 2 MiB
constexpr int kStackFrames = 40;

std::function<EntradaContexto()> g_entryProvider; // UI thread only
QPointer<QWidget> g_ventanaPrincipal;             // UI thread only

// Guards g_lastTitle, which the UI thread writes and other threads read.
std::mutex g_titleMutex;
QString g_lastTitle; // the foreground title as the UI thread last saw it

// Gives the name unchanged when it cannot be demangled: "St13runtime_error" becomes
// "std::runtime_error". The demangler allocates its result with malloc, hence the free, which
// accepts null.
QString Demangle(const char *name)
{
    if (!name)
        return QString();
    int status = 0;
    char *plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString out = QString::fromUtf8(status == 0 && plain ? plain : name);
    std::free(plain);
    return out;
}

// An exception's message goes into one log line: line breaks become blanks.
QString OneLine(const char *what)
{
    QString s = QString::fromUtf8(what ? what : "");
    // The pair goes first so that "a\r\nb" becomes "a b" with one blank, not two.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// Pads to 16 digits so addresses line up: 0x7f12 gives 0000000000007F12.
QString Hex16(uintptr_t v)
{
    return QStringLiteral("%1").arg(quint64(v), 16, 16, QLatin1Char('0')).toUpper();
}

// The result ends in a slash, since the caller appends the file name directly.
QString TempFolder()
{
    QString dir = qEnvironmentVariable("TEMP");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// With present false no exception was being handled and the other fields mean nothing. graceful
// marks the peer-closed notice, which the hook leaves out of the logs.
struct CurrentException {
    bool present = false;
    bool graceful = false;
    QString clase, mensaje;
};

// Identifies the exception being handled (call only inside a catch block).
CurrentException DescribeCurrentException()
{
    CurrentException d;
    const std::exception_ptr p = std::current_exception();
    if (!p)
        return d;
    d.present = true;
    try {
        // Rethrowing lets the catch clauses sort the exception by type. ConnClosedGracefully is
        // itself a std::exception, so its clause must stay first or graceful would never be set.
        std::rethrow_exception(p);
    } catch (const orv::net::ConnClosedGracefully &e) {
        d.graceful = true;
        d.clase = ExceptionClassName(e);
        d.mensaje = OneLine(e.what());
    } catch (const std::exception &e) {
        d.clase = ExceptionClassName(e);
        d.mensaje = OneLine(e.what());
    } catch (...) {
        // A thrown value that is no std::exception has no message, so just its type is recorded:
        // throw 42 gives "int". A null type name yields the empty text and then the fixed wording.
        d.clase = Demangle(abi::__cxa_current_exception_type() ? abi::__cxa_current_exception_type()->name()
                                                               : nullptr);
        if (d.clase.isEmpty())
            d.clase = QStringLiteral("excepción desconocida");
    }
    return d;
}

// Writes the same exception to both logs, with the entry context in brackets in the error line and
// after a bar in the stack block. Without a context both leave that part out.
void RegistrarNoCapturada(const QString &clase, const QString &mensaje)
{
    try {
        const QString ctx = ContextoEntrada();
        RegistrarError(clase, mensaje,
                       ctx.isEmpty() ? QStringLiteral("AppException")
                                     : QStringLiteral("AppException [") + ctx + QLatin1Char(']'));
        QString pila = QStringLiteral("AppException ") + clase + QStringLiteral(": ") + mensaje;
        if (!ctx.isEmpty())
            pila += QStringLiteral(" | ") + ctx;
        RegistrarPila(pila);
    } catch (...) {
    }
}

// Reads widgets, so it must run on the UI thread; ForegroundWindowTitle checks that before
// calling.
QString LiveForegroundTitle()
{
    QWidget *w = QApplication::activeWindow();
    if (!w)
        w = VentanaPrincipalRegistrada();
    if (!w)
        return QString();
    // The title as a 256-character buffer would hold it.
    return w->windowTitle().left(255).trimmed();
}

[[noreturn]] void OnTerminate()
{
    static std::atomic<bool> busy{false};
    // A second entry, for instance when the recording itself ends in terminate, skips straight to
    // abort instead of recursing.
    if (!busy.exchange(true)) {
        try {
            const QString ctx = QStringLiteral("terminate (") + CurrentThreadLabel() + QLatin1Char(')');
            const CurrentException d = DescribeCurrentException();
            if (d.present) {
                RegistrarError(d.clase, d.mensaje, ctx);
                RegistrarPila(QStringLiteral("terminate ") + d.clase + QStringLiteral(": ") + d.mensaje);
            } else {
                RegistrarError(QStringLiteral("std::terminate"), QStringLiteral("sin excepción activa"), ctx);
                RegistrarPila(QStringLiteral("terminate"));
            }
        } catch (...) {
        }
    }
    std::abort();
}

} // namespace

QString ExceptionClassName(const std::exception &e)
{
    // typeid on a reference to a polymorphic class gives the thrown object's real type, not
    // std::exception.
    return Demangle(typeid(e).name());
}

void RegistrarError(const std::exception &E, const QString &Contexto)
{
    try {
        RegistrarError(ExceptionClassName(E), OneLine(E.what()), Contexto);
    } catch (...) {
    }
}

// Writes mensaje as given; line breaks are flattened by the callers that start from an exception,
// so other callers should pass one-line text.
void RegistrarError(const QString &clase, const QString &mensaje, const QString &Contexto)
{
    try {
        // Built anew for each attempt, so the line in the fallback file carries the time of its
        // own write.
        const auto line = [&] {
            return LogTimeStamp() + QStringLiteral("  ") + Contexto + QStringLiteral("  [") + clase +
                   QStringLiteral("] ") + mensaje + QStringLiteral("\r\n");
        };
        const QString folder = orv::ProgramFolder();
        const QString inTemp = TempFolder() + QStringLiteral("Orv_error.log");
        const QString target = QFileInfo(folder).isDir() ? folder + QStringLiteral("Orv_error.log") : inTemp;
        // When the program folder is missing, target already is the temporary file, and the
        // comparison avoids trying it twice.
        if (!AppendLogText(target, line(), 1) && target != inTemp)
            AppendLogText(inTemp, line(), 1);
    } catch (...) {
    }
}

void RegistrarErrorActual(const QString &Contexto)
{
    const CurrentException d = DescribeCurrentException();
    if (d.present)
        RegistrarError(d.clase, d.mensaje, Contexto);
}

void RegistrarPila(const QString &texto)
{
    try {
        // One slot more than the limit, because the first frame is dropped below.
        void *frames[kStackFrames + 1];
        const int n = ::backtrace(frames, kStackFrames + 1);
        uintptr_t base = 0;
        Dl_info info{};
        // Looks up the module that holds this function. Subtracting its base from a frame gives an
        // offset that does not depend on where it was loaded: frame 0x5612 with base 0x5500 is
        // offset 0x112. The base stays 0 if the lookup fails.
        if (::dladdr(reinterpret_cast<void *>(&RegistrarPila), &info) != 0)
            base = reinterpret_cast<uintptr_t>(info.dli_fbase);
        QString block =
            QStringLiteral("=== ") + texto + QStringLiteral("  ") + LogTimeStamp() + QStringLiteral("\r\n");
        block += QStringLiteral("Base=") + Hex16(base) + QStringLiteral("\r\n");
        // Frame 0 is this routine itself.
        for (int i = 1; i < n; ++i)
            block += QStringLiteral("  #") + QString::number(i - 1) + QLatin1Char(' ') +
                     Hex16(reinterpret_cast<uintptr_t>(frames[i])) + QStringLiteral("\r\n");
        AppendLogTextOrRestart(orv::ProgramFile(QStringLiteral("Orv_stack.log")), block, kStackLogLimit);
    } catch (...) {
    }
}

void SetVentanaPrincipalDiagnostico(QWidget *ventana)
{
    g_ventanaPrincipal = ventana;
}

QWidget *VentanaPrincipalRegistrada()
{
    // The QPointer turns null by itself when the window is destroyed, so a closed and deleted
    // window is never handed out.
    return g_ventanaPrincipal.data();
}

void SetEntryContextProvider(std::function<EntradaContexto()> provider)
{
    g_entryProvider = std::move(provider);
}

QString ContextoEntrada()
{
    try {
        // The thread check must come before the provider and the title, which belong to the UI
        // thread.
        if (!VentanaPrincipalRegistrada() || !orv::IsUiThread())
            return QString();
        EntradaContexto c;
        if (g_entryProvider)
            c = g_entryProvider();
        QString title = ForegroundWindowTitle();
        // Doubling keeps the closing quote recognisable: O'Neil is written as 'O''Neil'.
        title.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QStringLiteral("call=") + c.call.trimmed() + QStringLiteral(" banda=") + c.banda +
               QStringLiteral(" modo=") + c.modo + QStringLiteral(" freq=") + c.freq.trimmed() +
               QStringLiteral(" ventana='") + title + QLatin1Char('\'');
    } catch (...) {
        return QString();
    }
}

// On the UI thread it reads the live title and also stores it; elsewhere it returns the stored
// copy, empty until the first UI-thread call.
QString ForegroundWindowTitle()
{
    if (!orv::IsUiThread()) {
        std::lock_guard<std::mutex> lock(g_titleMutex);
        return g_lastTitle;
    }
    // Read before taking the lock, so other threads wait just for the copy.
    const QString title = LiveForegroundTitle();
    std::lock_guard<std::mutex> lock(g_titleMutex);
    g_lastTitle = title;
    return title;
}

void RefrescarTituloPrimerPlano()
{
    if (orv::IsUiThread())
        ForegroundWindowTitle();
}

void AppException(QObject *, const std::exception &E)
{
    try {
        if (dynamic_cast<const orv::net::ConnClosedGracefully *>(&E))
            return;
        RegistrarNoCapturada(ExceptionClassName(E), OneLine(E.what()));
    } catch (...) {
    }
}

void AppExceptionActual(QObject *)
{
    try {
        const CurrentException d = DescribeCurrentException();
        if (d.present && !d.graceful)
            RegistrarNoCapturada(d.clase, d.mensaje);
    } catch (...) {
    }
}

bool NotifyGuarded(QObject *receiver, const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        // Must stay inside the catch block, since AppExceptionActual finds the exception through
        // the one being handled.
        AppExceptionActual(receiver);
        return false;
    }
}

void InstallTerminateHandler()
{
    // The handler is process-wide and covers exceptions escaping from any thread.
    std::set_terminate(OnTerminate);
}
