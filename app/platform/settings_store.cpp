#include "platform/settings_store.h"

#include "platform/atomic_file.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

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

void grabakey(const QString &, const QString &nombre, const QString &dato)
{
    grabakeys({{nombre, dato}});
}

void grabakeys(const QList<std::pair<QString, QString>> &pares)
{
    std::lock_guard<std::mutex> lock(g_configMutex);
    const QString path = RutaConfig();
    QStringList lines;
    orv::TextEncoding encoding = orv::TextEncoding::Ansi;
    if (QFileInfo::exists(path)) {
        QString text;
        // An existing file we cannot read must not be replaced by a file
        // holding only these keys: every other setting would be lost.
        if (!orv::ReadTextFile(path, &text, &encoding))
            return;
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
    orv::WriteFileAtomic(path, orv::EncodeText(orv::JoinLinesCrLf(lines), encoding));
}
