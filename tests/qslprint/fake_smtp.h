// A small SMTP server on 127.0.0.1 for the tests: TLS from the first byte
// or STARTTLS (or neither), AUTH PLAIN, one message per session. It runs
// on the test's event loop; the client under test runs on its own thread.
#pragma once

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <memory>
#include <vector>

// Each accepted connection gets a socket, a Sesion for the test to read and an Estado for the
// parser. Bytes go from readyRead to Leer, which cuts them into lines, and on to Linea, which
// records and answers them. The event loop of the server's thread must keep turning while a client
// waits for a reply.
class FakeSmtp : public QTcpServer
{
  public:
    enum class Modo { Implicito, StartTls, Plano };

    struct Sesion {
        QStringList comandos; // as received (AUTH lines masked)
        bool tls = false;
        bool authEnClaro = false; // an AUTH line came before TLS
        QString usuario, password;
        QString remitente;
        QStringList destinatarios;
        QByteArray datos; // the message, dot-stuffing undone
        bool terminada = false;
    };

    FakeSmtp(Modo modo, const QString &certificado, const QString &clave) : modo_(modo)
    {
        QFile c(certificado), k(clave);
        if (c.open(QIODevice::ReadOnly) && k.open(QIODevice::ReadOnly)) {
            // If either file cannot be opened, conf_ stays without a certificate, which plain mode
            // does not need.
            conf_ = QSslConfiguration::defaultConfiguration();
            conf_.setLocalCertificate(QSslCertificate(c.readAll(), QSsl::Pem));
            conf_.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem));
            conf_.setPeerVerifyMode(QSslSocket::VerifyNone);
        }
        // Port 0 lets the system pick a free port, which Direccion then reports, so several
        // servers can run side by side.
        listen(QHostAddress::LocalHost, 0);
    }

    QString Direccion() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }

    // Offer STARTTLS in the EHLO reply (StartTls mode).
    bool ofrecerStartTls = true;
    std::vector<Sesion> sesiones;
    int conexiones = 0;

  protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++conexiones;
        auto *s = new QSslSocket(this);
        s->setSslConfiguration(conf_);
        if (!s->setSocketDescriptor(descriptor)) {
            delete s;
            return;
        }
        // The callbacks keep this index and not a reference, because a later connection grows the
        // vector and may move its elements.
        const size_t indice = sesiones.size();
        sesiones.emplace_back();
        auto estado = std::make_shared<Estado>();
        QObject::connect(s, &QSslSocket::readyRead, s,
                         [this, s, indice, estado] { Leer(s, indice, *estado); });
        // In implicit mode the greeting has to wait for the handshake. After STARTTLS the client
        // speaks first, so no second greeting is sent.
        QObject::connect(s, &QSslSocket::encrypted, s, [this, s, indice] {
            sesiones[indice].tls = true;
            if (modo_ == Modo::Implicito)
                s->write("220 localhost ESMTP prueba\r\n");
        });
        QObject::connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QSslSocket::sslErrors, s, [s](const QList<QSslError> &) { s->abort(); });
        if (modo_ == Modo::Implicito)
            s->startServerEncryption();
        else
            s->write("220 localhost ESMTP prueba\r\n");
    }

  private:
    struct Estado {
        QByteArray pendiente;
        bool enDatos = false;
        bool esperaAuth = false;
    };

    void Leer(QSslSocket *s, size_t indice, Estado &e)
    {
        // A read may end in the middle of a line or bring several; an unfinished line stays in
        // pendiente until the next read.
        e.pendiente += s->readAll();
        qsizetype fin;
        while ((fin = e.pendiente.indexOf("\r\n")) >= 0) {
            const QByteArray linea = e.pendiente.left(fin);
            e.pendiente.remove(0, fin + 2);
            Linea(s, sesiones[indice], e, linea);
            // QUIT closes the socket inside Linea, and lines that came after it are then left
            // unprocessed.
            if (s->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    void Autenticar(Sesion &ses, const QByteArray &b64)
    {
        // PLAIN credentials are identity, user and password separated by zero bytes, so an empty
        // identity still gives three parts. Other input leaves user and password as they were, and
        // the callers answer 235 all the same, so a test has to check the recorded values.
        const QList<QByteArray> partes = QByteArray::fromBase64(b64).split('\0');
        if (partes.size() == 3) {
            ses.usuario = QString::fromUtf8(partes[1]);
            ses.password = QString::fromUtf8(partes[2]);
        }
    }

    // The order of the checks matters: message text and an awaited credentials line are taken
    // before commands are matched, or a message line reading QUIT would end the session.
    void Linea(QSslSocket *s, Sesion &ses, Estado &e, const QByteArray &linea)
    {
        if (e.enDatos) {
            if (linea == ".") {
                e.enDatos = false;
                s->write("250 2.0.0 queued\r\n");
                return;
            }
            // The sender doubles a leading dot, so "..x" is stored as ".x". The line end that Leer
            // cut off is put back.
            ses.datos += (linea.startsWith("..") ? linea.mid(1) : linea) + "\r\n";
            return;
        }
        if (e.esperaAuth) {
            e.esperaAuth = false;
            ses.comandos << QStringLiteral("(credenciales)");
            Autenticar(ses, linea);
            s->write("235 2.7.0 ok\r\n");
            return;
        }
        // The capitals serve for matching; addresses are cut from linea and keep their case.
        const QByteArray mayus = linea.toUpper();
        if (mayus.startsWith("AUTH")) {
            ses.comandos << QStringLiteral("AUTH");
            if (!s->isEncrypted())
                ses.authEnClaro = true;
            const QList<QByteArray> partes = linea.split(' ');
            // "AUTH PLAIN" followed by the credentials has three parts. With two, 334 asks for
            // them and the next line is taken as the answer.
            if (partes.size() >= 3) {
                Autenticar(ses, partes[2]);
                s->write("235 2.7.0 ok\r\n");
            } else {
                e.esperaAuth = true;
                s->write("334 \r\n");
            }
            return;
        }
        ses.comandos << QString::fromUtf8(linea);
        if (mayus.startsWith("EHLO") || mayus.startsWith("HELO")) {
            QByteArray r = "250-localhost\r\n";
            // With ofrecerStartTls off, a client sees a StartTls server that does not announce the
            // upgrade. It is not announced on an encrypted link either.
            if (modo_ == Modo::StartTls && ofrecerStartTls && !s->isEncrypted())
                r += "250-STARTTLS\r\n";
            // A hyphen after 250 says that more lines follow; the space in the last line ends the
            // reply.
            r += "250-AUTH PLAIN\r\n250 8BITMIME\r\n";
            s->write(r);
        } else if (mayus == "STARTTLS") {
            // This reply must go out in clear, before the handshake starts.
            s->write("220 2.0.0 ready\r\n");
            s->startServerEncryption();
        } else if (mayus.startsWith("MAIL FROM:")) {
            // "MAIL FROM:" is ten characters long, and the rest is cut at the first space, so
            // "<ana> SIZE=9" gives "ana".
            ses.remitente = QString::fromUtf8(linea.mid(10).split(' ').first()).remove('<').remove('>');
            s->write("250 2.1.0 ok\r\n");
        } else if (mayus.startsWith("RCPT TO:")) {
            ses.destinatarios << QString::fromUtf8(linea.mid(8).split(' ').first()).remove('<').remove('>');
            s->write("250 2.1.5 ok\r\n");
        } else if (mayus == "DATA") {
            e.enDatos = true;
            s->write("354 go ahead\r\n");
        } else if (mayus == "QUIT") {
            ses.terminada = true;
            s->write("221 2.0.0 bye\r\n");
            s->disconnectFromHost();
        } else {
            s->write("250 ok\r\n");
        }
    }

    Modo modo_;
    QSslConfiguration conf_;
};
