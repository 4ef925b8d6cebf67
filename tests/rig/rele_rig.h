// A relay on loopback between the program's Hamlib client and a rigctld,
// as a CAT line is between a computer and its radio: it passes every
// command on, or refuses keyings in the radio's name ("RPRT -9"), or
// freezes (RF in the CAT line): what the client sends from then on is held,
// unanswered, and reaches the radio in order when the relay wakes up, as a
// radio that stops reading its port does. It can refuse a tuning to one
// frequency, as a radio does outside its range. It can also hold every answer
// for a while before it passes it on, as a slow link to a far rigctld
// does. The radio behind it can be read directly all along (rigctl to the
// rigctld itself).
#pragma once

#include "rig_test_support.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <deque>
#include <memory>

namespace rigtest
{

// The radios the push-to-talk tests meet, as the relay plays them: one
// that refuses keyings, and one with no PTT by CAT at all, which refuses
// every PTT command as Hamlib's "Invalid parameter".
enum class RadioRele { responde, rechaza, sinPTT, congelaTrasLlave, congelaAntesDeLlave };
struct CasoRele {
    RadioRele radio;
    const char *nombre;
};
inline constexpr CasoRele kCasosRele[] = {{RadioRele::responde, "responde"},
                                          {RadioRele::rechaza, "rechaza"},
                                          {RadioRele::sinPTT, "sin PTT por CAT"},
                                          {RadioRele::congelaTrasLlave, "se congela tras la llave"},
                                          {RadioRele::congelaAntesDeLlave, "se congela antes de la llave"}};
// The radio confirms the keying (a freeze after it comes later).
inline bool LlaveConfirmada(RadioRele r)
{
    return r == RadioRele::responde || r == RadioRele::congelaTrasLlave;
}
// The radio answers the keying with a refusal: it never keyed.
inline bool LlaveRechazada(RadioRele r)
{
    return r == RadioRele::rechaza || r == RadioRele::sinPTT;
}

class ReleRig
{
  public:
    ~ReleRig()
    {
        if (hilo_.isRunning()) {
            QMetaObject::invokeMethod(
                obra_.get(), [this] { obra_->Parar(); }, Qt::BlockingQueuedConnection);
            hilo_.quit();
            hilo_.wait();
        }
    }

    // Listens on a free loopback port and relays to `destino`
    // ("127.0.0.1:port"); false when it could not listen.
    bool Start(const QString &destino)
    {
        obra_ = std::make_unique<Obra>(this, destino.section(QLatin1Char(':'), 1).toUShort());
        obra_->moveToThread(&hilo_);
        hilo_.start();
        bool ok = false;
        QMetaObject::invokeMethod(
            obra_.get(), [&] { ok = obra_->Escuchar(); }, Qt::BlockingQueuedConnection);
        return ok;
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(puerto_); }

    // Plays the radio of a case from the next keying on (a freeze after
    // the keying is the test's to start, with Congelar).
    void Preparar(RadioRele r)
    {
        RechazarLlave(r == RadioRele::rechaza);
        {
            QMutexLocker l(&m_);
            sinPTT_ = r == RadioRele::sinPTT;
        }
        if (r == RadioRele::congelaAntesDeLlave)
            CongelarEnLlave();
    }
    // What the radio does with what reaches it.
    void RechazarLlave(bool si)
    {
        QMutexLocker l(&m_);
        rechazarLlave_ = si;
        if (!si)
            sinPTT_ = false;
    }
    // Refuses every tuning to `hz` in the radio's name ("RPRT -9"), as a
    // radio does outside its range; 0 refuses none.
    void RechazarFrecuencia(qint64 hz)
    {
        QMutexLocker l(&m_);
        frecuenciaRechazada_ = hz;
    }
    // Answers every tuning "RPRT 0" in the radio's name without passing it
    // on, so the radio's dial stays where it is (a radio whose band switch
    // is held, or that silently ignores the command).
    void RetenerDial(bool si)
    {
        QMutexLocker l(&m_);
        retenerDial_ = si;
    }
    // Answers every mode change "RPRT 0" in the radio's name without
    // passing it on, so the radio stays in its mode (one that takes our
    // "USB" and reads back LSB).
    void RetenerModo(bool si)
    {
        QMutexLocker l(&m_);
        retenerModo_ = si;
    }
    // Holds everything from now on.
    void Congelar()
    {
        QMutexLocker l(&m_);
        congelada_ = true;
    }
    // Holds everything from the next keying on, the keying included.
    void CongelarEnLlave()
    {
        QMutexLocker l(&m_);
        congelarEnLlave_ = true;
    }
    // Holds everything from the next frequency read on, the read included.
    void CongelarEnLectura()
    {
        QMutexLocker l(&m_);
        congelarEnLectura_ = true;
    }
    // Passes on what was held, in order, and everything after it.
    void Despertar()
    {
        {
            QMutexLocker l(&m_);
            congelada_ = false;
            congelarEnLlave_ = false;
            congelarEnLectura_ = false;
        }
        QMetaObject::invokeMethod(
            obra_.get(), [this] { obra_->Soltar(); }, Qt::BlockingQueuedConnection);
    }
    bool Congelada()
    {
        QMutexLocker l(&m_);
        return congelada_;
    }
    // The PTT commands that reached the radio ("T 1", "T 0").
    QStringList OrdenesPTT()
    {
        QMutexLocker l(&m_);
        return ordenes_;
    }
    // The PTT commands held, unanswered, while frozen, in the order sent.
    QStringList RetenidasPTT()
    {
        QMutexLocker l(&m_);
        return retenidas_;
    }
    // Every answer from now on reaches the client `ms` after the radio gave
    // it, in order.
    void Retrasar(int ms)
    {
        QMutexLocker l(&m_);
        retraso_ = ms;
    }
    // Every answer from the next release ("T 0") on, that release's
    // included, reaches the client `ms` after the radio gave it: a radio
    // that turns slow just as it is released.
    void RetrasarDesdeSuelta(int ms)
    {
        QMutexLocker l(&m_);
        retrasoEnSuelta_ = ms;
    }
    // The connections clients opened so far.
    int Conexiones()
    {
        QMutexLocker l(&m_);
        return conexiones_;
    }

  private:
    // The value of a set command (short or long name, an optional VFO
    // before it) in a line the client sent, or an empty text.
    static QByteArray Valor(const QByteArray &linea, const char *corto, const char *largo)
    {
        const QRegularExpression re(
            QStringLiteral("^[+;|,]?\\\\?(%1|%2)\\s+(?:[A-Za-z]\\S*\\s+)?(\\d+)(?:\\.\\d*)?\\s*$")
                .arg(QLatin1String(corto), QLatin1String(largo)));
        const auto m = re.match(QString::fromLatin1(linea.trimmed()));
        return m.hasMatch() ? m.captured(2).toLatin1() : QByteArray();
    }
    static bool EsPTT(const QByteArray &linea, QByteArray *valor)
    {
        *valor = Valor(linea, "T", "set_ptt");
        return !valor->isEmpty();
    }
    static bool EsModo(const QByteArray &linea)
    {
        static const QRegularExpression re(QStringLiteral("^[+;|,]?\\\\?(M|set_mode)\\s"));
        return re.match(QString::fromLatin1(linea)).hasMatch();
    }
    static bool EsSintonia(const QByteArray &linea, qint64 *hz)
    {
        *hz = Valor(linea, "F", "set_freq").toLongLong();
        return *hz > 0;
    }

    class Obra : public QObject
    {
      public:
        Obra(ReleRig *r, quint16 destino) : r_(r), destino_(destino) {}

        bool Escuchar()
        {
            servidor_ = new QTcpServer(this);
            QObject::connect(servidor_, &QTcpServer::newConnection, this, [this] { Aceptar(); });
            if (!servidor_->listen(QHostAddress::LocalHost, 0))
                return false;
            r_->puerto_ = servidor_->serverPort();
            return true;
        }
        void Parar()
        {
            for (auto &c : conexiones_) {
                delete c->cliente;
                delete c->radio;
                delete c->salida;
            }
            conexiones_.clear();
            delete servidor_;
            servidor_ = nullptr;
        }
        void Soltar()
        {
            {
                QMutexLocker l(&r_->m_);
                r_->retenidas_.clear();
            }
            for (auto &c : conexiones_)
                Pasar(*c);
        }

      private:
        struct Conexion {
            QPointer<QTcpSocket> cliente, radio;
            QByteArray entrada;  // from the client, not yet split
            QByteArray retenido; // held while frozen
            // Answers on their way back, each with when it may go.
            std::deque<std::pair<qint64, QByteArray>> respuestas;
            QTimer *salida = nullptr;
        };

        void Aceptar()
        {
            while (QTcpSocket *s = servidor_->nextPendingConnection()) {
                auto c = std::make_shared<Conexion>();
                c->cliente = s;
                c->radio = new QTcpSocket(this);
                c->radio->connectToHost(QHostAddress::LocalHost, destino_);
                if (!c->radio->waitForConnected(3000)) {
                    // No server behind: the client is turned away at once.
                    delete c->radio;
                    s->abort();
                    s->deleteLater();
                    continue;
                }
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, c] {
                    c->entrada += c->cliente->readAll();
                    Pasar(*c);
                });
                // A server that goes away takes its client's connection with
                // it, as it would without the relay.
                QObject::connect(c->radio, &QTcpSocket::disconnected, this, [c] {
                    if (c->cliente)
                        c->cliente->disconnectFromHost();
                });
                c->salida = new QTimer(this);
                c->salida->setSingleShot(true);
                QObject::connect(c->salida, &QTimer::timeout, this, [this, c] { Devolver(*c); });
                QObject::connect(c->radio, &QTcpSocket::readyRead, this, [this, c] {
                    int retraso = 0;
                    {
                        QMutexLocker l(&r_->m_);
                        retraso = r_->retraso_;
                    }
                    c->respuestas.emplace_back(reloj_.elapsed() + retraso, c->radio->readAll());
                    Devolver(*c);
                });
                conexiones_.push_back(c);
                QMutexLocker l(&r_->m_);
                ++r_->conexiones_;
            }
        }

        // Passes on the answers whose time has come; the timer waits for
        // the next one.
        void Devolver(Conexion &c)
        {
            while (!c.respuestas.empty() && c.respuestas.front().first <= reloj_.elapsed()) {
                if (c.cliente)
                    c.cliente->write(c.respuestas.front().second);
                c.respuestas.pop_front();
            }
            if (!c.respuestas.empty() && !c.salida->isActive())
                c.salida->start(int(std::max<qint64>(0, c.respuestas.front().first - reloj_.elapsed())));
        }

        // Splits what the client sent into lines and deals with each.
        void Pasar(Conexion &c)
        {
            for (;;) {
                QByteArray linea;
                if (!c.retenido.isEmpty() && !r_->Congelada()) {
                    const int fin = c.retenido.indexOf('\n');
                    linea = c.retenido.left(fin + 1);
                    c.retenido.remove(0, fin + 1);
                } else {
                    const int fin = c.entrada.indexOf('\n');
                    if (fin < 0)
                        return;
                    linea = c.entrada.left(fin + 1);
                    c.entrada.remove(0, fin + 1);
                }
                QByteArray valor;
                const bool ptt = EsPTT(linea, &valor);
                QMutexLocker l(&r_->m_);
                if (ptt && valor == "1" && r_->congelarEnLlave_) {
                    r_->congelarEnLlave_ = false;
                    r_->congelada_ = true;
                }
                if (r_->congelarEnLectura_ && (linea == "f\n" || linea.startsWith("\\get_freq"))) {
                    r_->congelarEnLectura_ = false;
                    r_->congelada_ = true;
                }
                if (r_->congelada_) {
                    c.retenido += linea;
                    if (ptt)
                        r_->retenidas_ << QStringLiteral("T ") + QString::fromLatin1(valor);
                    continue;
                }
                if (ptt && r_->sinPTT_) {
                    if (c.cliente)
                        c.cliente->write("RPRT -1\n");
                    continue;
                }
                qint64 hz = 0;
                if (r_->frecuenciaRechazada_ && EsSintonia(linea, &hz) && hz == r_->frecuenciaRechazada_) {
                    if (c.cliente)
                        c.cliente->write("RPRT -9\n");
                    continue;
                }
                if (r_->retenerDial_ && EsSintonia(linea, &hz)) {
                    // Answered in its turn, as late as the radio's answers.
                    c.respuestas.emplace_back(reloj_.elapsed() + r_->retraso_, QByteArray("RPRT 0\n"));
                    Devolver(c);
                    continue;
                }
                if (r_->retenerModo_ && EsModo(linea)) {
                    c.respuestas.emplace_back(reloj_.elapsed() + r_->retraso_, QByteArray("RPRT 0\n"));
                    Devolver(c);
                    continue;
                }
                if (ptt && valor == "1" && r_->rechazarLlave_) {
                    if (c.cliente)
                        c.cliente->write("RPRT -9\n");
                    continue;
                }
                if (ptt && valor == "0" && r_->retrasoEnSuelta_ >= 0) {
                    r_->retraso_ = r_->retrasoEnSuelta_;
                    r_->retrasoEnSuelta_ = -1;
                }
                if (ptt)
                    r_->ordenes_ << QStringLiteral("T ") + QString::fromLatin1(valor);
                if (c.radio)
                    c.radio->write(linea);
            }
        }

        ReleRig *r_;
        quint16 destino_;
        QElapsedTimer reloj_ = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        QTcpServer *servidor_ = nullptr;
        std::vector<std::shared_ptr<Conexion>> conexiones_;
    };

    QThread hilo_;
    std::unique_ptr<Obra> obra_;
    quint16 puerto_ = 0;
    QMutex m_;
    bool rechazarLlave_ = false;
    bool congelada_ = false;
    bool congelarEnLlave_ = false;
    bool congelarEnLectura_ = false;
    bool sinPTT_ = false;
    bool retenerDial_ = false;
    bool retenerModo_ = false;
    int retraso_ = 0;
    int retrasoEnSuelta_ = -1;
    qint64 frecuenciaRechazada_ = 0;
    int conexiones_ = 0;
    QStringList ordenes_;
    QStringList retenidas_;
};

// Hamlib's dummy radio, a relay in front of it, and a rig client linked
// through the relay and online: what every relay test starts from.
inline void ArrancarTrasRele(DummyRigctld &rigctld, ReleRig &rele, std::unique_ptr<TOmniRigX> &rig,
                             EnlaceCATDePrueba &enlace)
{
    ASSERT_TRUE(rigctld.Start()) << "rigctld no arrancó";
    ASSERT_TRUE(rele.Start(rigctld.Address()));
    rig = ConnectedRig(rele.Address());
    ASSERT_TRUE(rig);
    enlace.rig = rig.get();
}

} // namespace rigtest
