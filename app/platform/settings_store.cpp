#include "platform/settings_store.h"

#include "platform/atomic_file.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"
#include "platform/write_lock.h"

#include <QFileInfo>

#include <mutex>

namespace
{

// The store is a UI-thread affair, but tools and tests may call it from
// other threads; one lock keeps a read-modify-write whole.
std::mutex g_configMutex;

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

bool grabakeys(const QList<std::pair<QString, QString>> &pares)
{
    const QString path = RutaConfig();
    // The lock first: its wait may run the window's events, and a setting
    // read or written meanwhile must not find the mutex held.
    const orv::TCerrojoEscritura cerrojo(path);
    if (!cerrojo.Tomado())
        return NoGuardado(pares, cerrojo.Motivo());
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
