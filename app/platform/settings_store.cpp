#include "platform/settings_store.h"

#include "platform/atomic_file.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The store is a UI-thread affair, but tools and tests may call it from
// other threads; one lock keeps a read-modify-write whole.
std::mutex g_configMutex;

// Programs that share the folder (the program, orvtool, a second program)
// each rewrite config.ini whole: the read, the change and the write of one
// of them happen under an advisory lock of the file, so a key another one
// wrote meanwhile is never overwritten by an older copy. The lock is taken
// on the file that the path names once it is held (a write renames a new
// file over it). Where locks do not work, or the file does not exist yet,
// the write goes on without one.
class CerrojoConfig
{
  public:
    explicit CerrojoConfig(const QString &path)
    {
        const QByteArray p = QFile::encodeName(path);
        for (int intento = 0; intento < 100; ++intento) {
            fd_ = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0)
                return;
            if (::flock(fd_, LOCK_EX) != 0)
                break;
            struct stat abierto {
            }, actual{};
            if (::fstat(fd_, &abierto) == 0 && ::stat(p.constData(), &actual) == 0 &&
                abierto.st_dev == actual.st_dev && abierto.st_ino == actual.st_ino)
                return;
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    ~CerrojoConfig()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CerrojoConfig(const CerrojoConfig &) = delete;
    CerrojoConfig &operator=(const CerrojoConfig &) = delete;

  private:
    int fd_ = -1;
};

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
    const CerrojoConfig cerrojo(path);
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
