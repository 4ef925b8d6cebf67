// Another program in the middle of writing a shared file: it holds the
// file's write lock on a descriptor of its own (so to this process the lock
// is another program's) and lets it go when told, or on its own after a
// long while. A caller that waited for the lock instead of trying it once
// returns only after that, and finds it gone.
#pragma once

#include "platform/write_lock.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvtest
{

class OtroProgramaConElCerrojo
{
  public:
    // Waiting on the lock past this bound would release it.
    static constexpr std::chrono::seconds kSueltaSolo{30};

    explicit OtroProgramaConElCerrojo(const QString &ruta)
    {
        fd_ = ::open(QFile::encodeName(orv::RutaCandadoEscritura(ruta)).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            return;
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        hilo_ = std::thread([this] {
            std::unique_lock<std::mutex> l(m_);
            cv_.wait_for(l, kSueltaSolo, [this] { return fin_; });
            ::close(fd_);
            suelto_ = true;
        });
    }
    ~OtroProgramaConElCerrojo() { Soltar(); }
    OtroProgramaConElCerrojo(const OtroProgramaConElCerrojo &) = delete;
    OtroProgramaConElCerrojo &operator=(const OtroProgramaConElCerrojo &) = delete;

    // It holds the lock still.
    bool Tiene() const { return fd_ >= 0 && !suelto_; }
    // Its write is over.
    void Soltar()
    {
        {
            std::lock_guard<std::mutex> l(m_);
            fin_ = true;
        }
        cv_.notify_all();
        if (hilo_.joinable())
            hilo_.join();
    }

  private:
    int fd_ = -1;
    std::mutex m_;
    std::condition_variable cv_;
    bool fin_ = false;
    std::atomic<bool> suelto_{false};
    std::thread hilo_;
};

} // namespace orvtest
