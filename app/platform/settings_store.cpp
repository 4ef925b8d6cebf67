#include "platform/settings_store.h"

#include "platform/atomic_file.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"
#include "platform/write_lock.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{

// The store is a UI-thread affair, but tools and tests may call it from
// other threads; one lock keeps a read-modify-write whole.
std::mutex g_configMutex;

// The values of grabakeyAparte not yet written, newest per key, each with
// the number of its hand-over; whether a worker is writing them.
struct TAparte {
    QString ruta, nombre, dato;
    quint64 n = 0;
};
std::mutex g_aparteMutex;
std::condition_variable g_aparteHecho;
QList<TAparte> g_aparte;
quint64 g_aparteN = 0;
bool g_aparteEscribiendo = false;
// The worker, kept to be joined: a program ending while it writes must not
// take Qt, the file's lock or this store away under it (the heap was found
// damaged at the end of programs whose worker still ran).
std::thread g_escritor;

bool Aparte(const QString &ruta, const QString &nombre, QString *dato)
{
    std::lock_guard<std::mutex> lock(g_aparteMutex);
    for (const TAparte &a : g_aparte)
        if (a.ruta == ruta && ConfigKeyMatches(a.nombre, nombre)) {
            *dato = a.dato;
            return true;
        }
    return false;
}

QChar FoldAZ(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(char16_t(u - 32)) : c;
}

} // namespace

QString RutaConfig()
{
    return orv::ProgramFile(QStringLiteral("config.ini"));
}

QString ConfigLineKey(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return QString();
    return line.left(eq).trimmed();
}

bool ConfigKeyMatches(const QString &lineKey, const QString &nombre)
{
    if (lineKey.isEmpty() || lineKey.size() != nombre.size())
        return false;
    for (qsizetype i = 0; i < lineKey.size(); ++i)
        if (FoldAZ(lineKey.at(i)) != FoldAZ(nombre.at(i)))
            return false;
    return true;
}

QString leekey(const QString &, const QString &nombre)
{
    QString aparte;
    if (Aparte(RutaConfig(), nombre.trimmed(), &aparte))
        return aparte;
    std::lock_guard<std::mutex> lock(g_configMutex);
    QString text;
    if (!orv::ReadTextFile(RutaConfig(), &text))
        return QString();
    for (const QString &line : orv::SplitLines(text)) {
        if (ConfigKeyMatches(ConfigLineKey(line), nombre))
            return line.mid(line.indexOf(QLatin1Char('=')) + 1);
    }
    return QString();
}

bool grabakey(const QString &, const QString &nombre, const QString &dato)
{
    return grabakeys({{nombre, dato}});
}

namespace
{

bool NoGuardado(const QList<std::pair<QString, QString>> &pares, const QString &motivo)
{
    QStringList claves;
    for (const auto &p : pares)
        claves << p.first;
    orv::AvisarEscrituraFallida(QStringLiteral("No se ha guardado la configuración (%1): %2")
                                    .arg(claves.join(QStringLiteral(", ")), motivo));
    return false;
}

} // namespace

namespace
{

// The rewrite itself, under the file's write lock.
bool Escribir(const QString &path, const QList<std::pair<QString, QString>> &pares)
{
    std::lock_guard<std::mutex> lock(g_configMutex);
    QStringList lines;
    orv::TextEncoding encoding = orv::TextEncoding::Ansi;
    if (QFileInfo::exists(path)) {
        QString text;
        // An existing file we cannot read must not be replaced by a file
        // holding only these keys: every other setting would be lost.
        if (!orv::ReadTextFile(path, &text, &encoding))
            return NoGuardado(pares, QStringLiteral("no se puede leer config.ini"));
        lines = orv::SplitLines(text);
    }
    if (lines.isEmpty())
        lines.append(QStringLiteral("[section 1]"));
    for (const auto &[nombre, dato] : pares) {
        const QString newLine = nombre + QLatin1Char('=') + dato;
        bool replaced = false;
        for (QString &line : lines) {
            if (ConfigKeyMatches(ConfigLineKey(line), nombre)) {
                line = newLine;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            lines.append(newLine);
    }
    QString why;
    if (!orv::WriteFileAtomic(path, orv::EncodeText(orv::JoinLinesCrLf(lines), encoding), &why))
        return NoGuardado(pares, why);
    return true;
}

// The worker: writes what waits, until nothing does.
void EscribirAparte()
{
    for (;;) {
        // One file at a time (a folder of its own per test, or per
        // program): the first waiting value's.
        QString ruta;
        {
            std::lock_guard<std::mutex> lock(g_aparteMutex);
            if (!g_aparte.isEmpty())
                ruta = g_aparte.constFirst().ruta;
        }
        QList<TAparte> tomados;
        QList<std::pair<QString, QString>> pares;
        if (!ruta.isEmpty()) {
            const orv::TCerrojoEscritura cerrojo(ruta);
            {
                std::lock_guard<std::mutex> lock(g_aparteMutex);
                for (const TAparte &a : g_aparte)
                    if (a.ruta == ruta) {
                        tomados.append(a);
                        pares.append({a.nombre, a.dato});
                    }
            }
            // (None left when a grabakey of the same keys took their place.)
            if (!pares.isEmpty() && cerrojo.Tomado())
                Escribir(ruta, pares);
            else if (!pares.isEmpty())
                NoGuardado(pares, cerrojo.Motivo());
        }
        std::lock_guard<std::mutex> lock(g_aparteMutex);
        for (const TAparte &t : tomados)
            g_aparte.removeIf([&t](const TAparte &a) { return a.n == t.n; });
        if (g_aparte.isEmpty()) {
            g_aparteEscribiendo = false;
            g_aparteHecho.notify_all();
            return;
        }
    }
}

} // namespace

bool grabakeys(const QList<std::pair<QString, QString>> &pares)
{
    // The lock first: its wait may run the window's events, and a setting
    // read or written meanwhile must not find the mutex held.
    const QString ruta = RutaConfig();
    const orv::TCerrojoEscritura cerrojo(ruta);
    if (!cerrojo.Tomado())
        return NoGuardado(pares, cerrojo.Motivo());
    {
        // A value still waiting to be written is older than this one.
        std::lock_guard<std::mutex> lock(g_aparteMutex);
        for (const auto &p : pares)
            g_aparte.removeIf(
                [&](const TAparte &a) { return a.ruta == ruta && ConfigKeyMatches(a.nombre, p.first); });
    }
    return Escribir(ruta, pares);
}

namespace
{

void EsperarAlAcabar()
{
    EsperarAjustesAparte();
}

// The end of the program waits for the worker: from the application's
// destructor while Qt is still whole, else (a tool without one) at exit,
// before this file's own objects go.
void EsperarAlAcabarElPrograma()
{
    static std::once_flag alSalir;
    std::call_once(alSalir, [] { std::atexit(EsperarAlAcabar); });
    static QCoreApplication *conRutina = nullptr;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app != conRutina) {
        conRutina = app;
        qAddPostRoutine(EsperarAlAcabar);
    }
}

} // namespace

void grabakeyAparte(const QString &nombre, const QString &dato)
{
    const QString ruta = RutaConfig();
    std::thread anterior;
    {
        std::lock_guard<std::mutex> lock(g_aparteMutex);
        g_aparte.removeIf(
            [&](const TAparte &a) { return a.ruta == ruta && ConfigKeyMatches(a.nombre, nombre); });
        g_aparte.append({ruta, nombre, dato, ++g_aparteN});
        if (g_aparteEscribiendo)
            return;
        g_aparteEscribiendo = true;
        anterior = std::move(g_escritor);
        g_escritor = std::thread(EscribirAparte);
    }
    // The one before had written all it took and was leaving: only its end
    // is joined here.
    if (anterior.joinable())
        anterior.join();
    EsperarAlAcabarElPrograma();
}

void EsperarAjustesAparte()
{
    std::thread escritor;
    {
        std::unique_lock<std::mutex> lock(g_aparteMutex);
        g_aparteHecho.wait(lock, [] { return !g_aparteEscribiendo; });
        escritor = std::move(g_escritor);
    }
    if (escritor.joinable())
        escritor.join();
}
