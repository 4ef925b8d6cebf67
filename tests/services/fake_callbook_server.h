// A stand-in for the QRZ and HamQTH XML services on 127.0.0.1: plain
// HTTP/1.1 on a port the system picks, one request per connection, each
// answered by the test's handler on the server's own thread (the contact
// editor's lookup waits for its replies on the test's thread). Every request target
// is recorded. A handler may keep silent (the client then times out).
//
// FakeCallbookClient is the matching TCallbookEditor of the tests: session
// stores and switches as plain fields, logins counted, and GET over plain
// HTTP with the lookup's time-outs.
#pragma once

#include "services/callbook/callbook_api.h"
#include "services/callbook/editor_lookup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Answers HTTP requests with canned replies and offers a client that talks to that server through
// real sockets. The test builds the server with a handler, gives its Base address to the client's
// url fields and runs the code under test against the client. Get then sends a target, the server
// thread records it and calls the handler, and the returned status and body travel back until the
// connection closes. The handler runs on the server's thread, so data it shares with the test
// needs its own protection.
struct RespuestaFalsa {
    int status = 200;
    std::string cuerpo;
    bool silencio = false; // never answer
};

// Connections are served strictly one after another, so a slow handler holds up the next client.
// Copying is forbidden because the object owns a thread and raw descriptors.
class FakeCallbookServer
{
  public:
    using Handler = std::function<RespuestaFalsa(const std::string &target)>;

    // Port 0 lets the system choose, and getsockname reads the choice back for Base. The socket
    // listens before the constructor returns, so a client may connect at once. The thread starts
    // in the body and not in the initialiser list, because Bucle uses members declared after
    // hilo_.
    explicit FakeCallbookServer(Handler h) : handler_(std::move(h))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int uno = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &n);
        port_ = ntohs(a.sin_port);
        hilo_ = std::thread([this] { Bucle(); });
    }
    // The order matters: the flag ends the loop, join waits for it, and only then are the
    // descriptors closed, since the thread uses them without a lock. A request in progress is
    // finished first.
    ~FakeCallbookServer()
    {
        parar_ = true;
        hilo_.join();
        for (int c : silenciosos_)
            ::close(c);
        ::close(fd_);
    }
    FakeCallbookServer(const FakeCallbookServer &) = delete;
    FakeCallbookServer &operator=(const FakeCallbookServer &) = delete;

    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // Returns a copy taken under the lock, as the server thread may be adding a target meanwhile.
    QStringList Targets() const
    {
        std::lock_guard<std::mutex> l(m_);
        return targets_;
    }

  private:
    void Bucle()
    {
        while (!parar_) {
            pollfd p{fd_, POLLIN, 0};
            // The short 20 ms wait is what lets the loop notice parar_ when no client comes.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            std::string peticion;
            char buf[2048];
            // Reads up to the blank line that ends the headers; a body is not waited for, which is
            // enough for GET. A client silent for 2000 ms ends the reading, and what has arrived
            // is used.
            while (peticion.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0)
                    break;
                const ssize_t k = ::read(c, buf, sizeof buf);
                if (k <= 0)
                    break;
                peticion.append(buf, size_t(k));
            }
            const size_t a = peticion.find(' ');
            const size_t b = peticion.find(' ', a + 1);
            // Takes what lies between the first two spaces: GET /xml?s=1 HTTP/1.1 gives /xml?s=1.
            // A broken request gives an empty target, which is still recorded and handed on.
            const std::string target = a == std::string::npos || b == std::string::npos
                                           ? std::string()
                                           : peticion.substr(a + 1, b - a - 1);
            {
                // Recorded before the reply goes out, so a client holding its answer finds its
                // target in the list. The lock is released before the handler runs, so the handler
                // may call Targets.
                std::lock_guard<std::mutex> l(m_);
                targets_ << QString::fromStdString(target);
            }
            const RespuestaFalsa r = handler_(target);
            if (r.silencio) {
                // The socket stays open until the destructor; closing it here would end the
                // client's wait early instead of letting it time out.
                silenciosos_.push_back(c);
                continue;
            }
            const std::string s = "HTTP/1.1 " + std::to_string(r.status) +
                                  " X\r\nContent-Type: text/xml\r\n" +
                                  "Content-Length: " + std::to_string(r.cuerpo.size()) +
                                  "\r\nConnection: close\r\n\r\n" + r.cuerpo;
            (void)!::write(c, s.data(), s.size());
            ::close(c);
        }
    }

    Handler handler_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::thread hilo_;
    std::atomic<bool> parar_{false};
    // Touched only by the server thread until join, so it needs no lock.
    std::vector<int> silenciosos_;
    mutable std::mutex m_;
    QStringList targets_;
};

class FakeCallbookClient : public TCallbookEditor
{
  public:
    bool credencialesQRZ = true, credencialesHamQTH = true, internet = true;
    bool qrzOn = true, hamqthOn = true;
    // The old keys hold +, / and &, which would alter a query if sent unescaped; the new ones
    // differ, so a target shows which key was used.
    QString claveQRZ = "clave+qrz/1", claveHamQTH = "sesion&hamqth";
    QString nuevaQRZ = "nueva-qrz-1", nuevaHamQTH = "nueva-hamqth-1";
    int loginsQRZ = 0, loginsHamQTH = 0;
    QString urlQRZ, urlHamQTH;

    bool HasQRZCredentials() override { return credencialesQRZ; }
    bool HasHamQTHCredentials() override { return credencialesHamQTH; }
    bool IsInternetConnected() override { return internet; }
    bool QRZOn() override { return qrzOn; }
    bool HamQTHOn() override { return hamqthOn; }
    QString ClaveQRZ() override { return claveQRZ; }
    void SetClaveQRZ(const QString &c) override { claveQRZ = c; }
    QString ClaveHamQTH() override { return claveHamQTH; }
    void SetClaveHamQTH(const QString &s) override { claveHamQTH = s; }
    // Only counts and returns the new key; claveQRZ changes solely through SetClaveQRZ, so a test
    // can see whether the caller stored it.
    QString QRZLogin() override
    {
        ++loginsQRZ;
        return nuevaQRZ;
    }
    QString HamQTHLogin() override
    {
        ++loginsHamQTH;
        return nuevaHamQTH;
    }
    QString UrlQRZ() override { return urlQRZ; }
    QString UrlHamQTH() override { return urlHamQTH; }
    // Blocks the calling thread and needs no event loop. The reason is set first to no reply, so
    // the time-out exits can return as they are.
    bool Get(const QString &url, QString *respuesta, QString *motivo) override
    {
        *motivo = QStringLiteral("sin respuesta del servidor");
        // "http://127.0.0.1:PORT" + target, the target sent as built.
        const QString resto = url.mid(int(qstrlen("http://")));
        const qsizetype barra = resto.indexOf(QLatin1Char('/'));
        const QString anfitrion = resto.left(barra);
        const QString target = resto.mid(barra);
        QTcpSocket s;
        s.connectToHost(anfitrion.section(':', 0, 0), quint16(anfitrion.section(':', 1).toUInt()));
        if (!s.waitForConnected(1100))
            return false;
        s.write("GET " + target.toLatin1() + " HTTP/1.1\r\nHost: " + anfitrion.toLatin1() +
                "\r\nConnection: close\r\n\r\n");
        QByteArray todo;
        // The server closes after its reply, so the loop normally ends by disconnection. Each wait
        // lasts at most 1000 ms; being still connected afterwards means that time ran out, even if
        // part of the reply came.
        while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(1000))
            todo += s.readAll();
        if (s.state() == QAbstractSocket::ConnectedState)
            return false; // read time-out
        todo += s.readAll();
        const qsizetype fin = todo.indexOf("\r\n\r\n");
        // Only a 2xx status with complete headers goes on. The three digits start at position 9,
        // so HTTP/1.1 404 X gives the reason HTTP 404.
        if (!todo.startsWith("HTTP/1.1 2") || fin < 0) {
            if (todo.startsWith("HTTP/1.1 "))
                *motivo = QStringLiteral("HTTP ") + QString::fromLatin1(todo.mid(9, 3));
            return false;
        }
        // Read as the program reads a reply: in the encoding it declares.
        return TextoRespuestaCallbook(todo.mid(fin + 4), respuesta, motivo);
    }
};
