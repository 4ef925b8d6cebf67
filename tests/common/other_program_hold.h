// Another program's hold on a log book, taken as a running OrvDesktop takes
// it: a lock on the book's lock file, then one on its contact file. The
// descriptors are this object's own, so to this process the hold is another
// program's.
#pragma once

#include "logcore/book_lock.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvtest
{

class OtroProgramaConElLibro
{
  public:
    explicit OtroProgramaConElLibro(const QString &lbk)
    {
        candado_ = Bloquear(RutaCandadoLibro(lbk), O_RDWR | O_CREAT);
        if (candado_ < 0)
            return;
        contactos_ = Bloquear(lbk, O_RDONLY);
        if (contactos_ < 0 && QFile::exists(lbk))
            Soltar();
    }
    ~OtroProgramaConElLibro() { Soltar(); }
    OtroProgramaConElLibro(const OtroProgramaConElLibro &) = delete;
    OtroProgramaConElLibro &operator=(const OtroProgramaConElLibro &) = delete;

    // True when it got the book.
    bool Tiene() const { return candado_ >= 0; }
    // The program ends, however it ends.
    void Soltar()
    {
        for (int *fd : {&candado_, &contactos_}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

  private:
    static int Bloquear(const QString &ruta, int modo)
    {
        const int fd = ::open(QFile::encodeName(ruta).constData(), modo | O_CLOEXEC, 0644);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    int candado_ = -1, contactos_ = -1;
};

// True when the running program `p` holds a lock on the file (as
// /proc/locks tells).
inline bool TieneCandado(const QProcess &p, const QString &ruta)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(ruta).constData(), &st) != 0)
        return false;
    const QByteArray inodo = ":" + QByteArray::number(qulonglong(st.st_ino)) + " ";
    const QByteArray pid = " " + QByteArray::number(p.processId()) + " ";
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &linea : locks.readAll().split('\n'))
        if (linea.contains("FLOCK") && linea.contains(pid) && linea.contains(inodo))
            return true;
    return false;
}

} // namespace orvtest
