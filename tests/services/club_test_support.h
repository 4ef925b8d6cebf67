// The club service's stand-in for the tests: tools/fake_club_server.py
// serving TLS on 127.0.0.1 with a certificate made for the run (openssl),
// which the client trusts through ORV_CA_FILE. Routes are rewritten between
// requests; every request the server saw can be read back.
#pragma once

#include "orv_test.h"

#include "logbooks/log_paths.h"
#include "logcore/lbk_file.h"
#include "logcore/log_grid.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "services/backup/copias_host.h"
#include "services/club/club_host.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <memory>

namespace clubtest
{

// A contact file with one contact whose callsign is `marca`.
inline QByteArray Lbk(const char *marca)
{
    TStringGrid g(30, 3);
    g.SetCell(1, 1, QString::fromLatin1(marca));
    return EncodeLbk(g.Snapshot());
}

// A contact file with `n` contacts, the first one's callsign `marca`.
inline QByteArray LbkDe(int n, const char *marca)
{
    TStringGrid g(30, n + 2);
    for (int r = 1; r <= n; ++r)
        g.SetCell(1, r, QStringLiteral("%1%2").arg(QLatin1String(marca)).arg(r));
    return EncodeLbk(g.Snapshot());
}

// A header file: its first line `marca`, then the usual "--" lines.
inline QByteArray Lbh(const char *marca)
{
    QByteArray b = QByteArray(marca) + "\r\n";
    for (int i = 1; i < 101; ++i)
        b += "--\r\n";
    return b;
}

inline QString Python()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Runs a Python script with arguments; its standard output, or a null
// text when it failed.
inline QString RunPython(const QString &script, const QStringList &args = {})
{
    QProcess p;
    p.start(Python(), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "python: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A self-signed certificate for 127.0.0.1, made once per test program.
class Certificado
{
  public:
    static const Certificado &Uno()
    {
        static Certificado c;
        return c;
    }
    bool ok = false;
    QString cert, key;

  private:
    Certificado()
    {
        cert = dir_.filePath(QStringLiteral("cert.pem"));
        key = dir_.filePath(QStringLiteral("key.pem"));
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        ok = p.waitForFinished(60000) && p.exitCode() == 0 && QFileInfo::exists(cert);
    }
    QTemporaryDir dir_;
};

struct Peticion {
    QString metodo;
    QString ruta;
    QMap<QString, QString> cabeceras; // lower-case names
    QByteArray cuerpo;
};

class FakeClub
{
  public:
    FakeClub()
    {
        const Certificado &c = Certificado::Uno();
        if (!c.ok || Python().isEmpty())
            return;
        rutas_ = dir_.filePath(QStringLiteral("routes.json"));
        log_ = dir_.filePath(QStringLiteral("requests.jsonl"));
        EscribirRutas();
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.start(Python(), {orvtest::SourceDir() + QStringLiteral("/tools/fake_club_server.py"),
                               QStringLiteral("--cert"), c.cert, QStringLiteral("--key"), c.key,
                               QStringLiteral("--routes"), rutas_, QStringLiteral("--log"), log_});
        if (!proc_.waitForStarted(30000))
            return;
        while (proc_.state() == QProcess::Running && !proc_.canReadLine())
            proc_.waitForReadyRead(30000);
        const QString linea = QString::fromUtf8(proc_.readLine()).trimmed();
        if (linea.startsWith(QLatin1String("PORT ")))
            port_ = linea.mid(5).toInt();
    }
    ~FakeClub()
    {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
    bool Ok() const { return port_ > 0; }
    int Port() const { return port_; }
    QString Url() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }

    // Answers `clave` ("METHOD /path[?query]" or "*") with the status and
    // body; `extra` adds "truncate", "content_type" or "delay".
    void Ruta(const QString &clave, int status, const QByteArray &cuerpo, const QJsonObject &extra = {})
    {
        QJsonObject r = extra;
        r[QStringLiteral("status")] = status;
        r[QStringLiteral("body_b64")] = QString::fromLatin1(cuerpo.toBase64());
        rutas_obj_[clave] = r;
        EscribirRutas();
    }
    void Json(const QString &clave, int status, const QJsonObject &cuerpo)
    {
        Ruta(clave, status, QJsonDocument(cuerpo).toJson(QJsonDocument::Compact));
    }
    void Reiniciar()
    {
        rutas_obj_ = QJsonObject();
        EscribirRutas();
        QFile::remove(log_);
    }

    QList<Peticion> Peticiones() const
    {
        QList<Peticion> out;
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &linea : f.readAll().split('\n')) {
            if (linea.trimmed().isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(linea).object();
            if (o[QStringLiteral("method")].toString() == QLatin1String("FLOOD"))
                continue;
            Peticion p;
            p.metodo = o[QStringLiteral("method")].toString();
            p.ruta = o[QStringLiteral("path")].toString();
            const QJsonObject h = o[QStringLiteral("headers")].toObject();
            for (auto it = h.begin(); it != h.end(); ++it)
                p.cabeceras[it.key()] = it.value().toString();
            p.cuerpo = QByteArray::fromBase64(o[QStringLiteral("body_b64")].toString().toLatin1());
            out << p;
        }
        return out;
    }
    // The bytes of endless replies ("flood" routes) the server sent before
    // each client hung up, in the order the clients did; it waits up to
    // `ms` for `cuantas` of them.
    QList<qint64> Inundaciones(int cuantas = 1, int ms = 10000) const
    {
        QElapsedTimer reloj;
        reloj.start();
        QList<qint64> enviados;
        do {
            enviados.clear();
            QFile f(log_);
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray &linea : f.readAll().split('\n')) {
                    const QJsonObject o = QJsonDocument::fromJson(linea).object();
                    if (o[QStringLiteral("method")].toString() == QLatin1String("FLOOD"))
                        enviados << qint64(o[QStringLiteral("sent")].toDouble());
                }
            if (enviados.size() >= cuantas)
                break;
            QThread::msleep(50);
        } while (reloj.elapsed() < ms);
        return enviados;
    }
    QStringList Rutas() const
    {
        QStringList r;
        for (const Peticion &p : Peticiones())
            r << p.metodo + QLatin1Char(' ') + p.ruta;
        return r;
    }

  private:
    // Replaced whole, never truncated in place: the server reads the file
    // on every request, and a half-written file would answer a request the
    // test never meant to fail.
    void EscribirRutas()
    {
        QSaveFile f(rutas_);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QJsonDocument(rutas_obj_).toJson(QJsonDocument::Compact));
            f.commit();
        }
    }

    QTemporaryDir dir_;
    QString rutas_, log_;
    QJsonObject rutas_obj_;
    QProcess proc_;
    int port_ = 0;
};

// A program folder of its own, the club's address pointing at the fake,
// its certificate trusted, secrets in a file, no proxy in the way.
class EntornoClub
{
  public:
    explicit EntornoClub(const FakeClub &club)
        : ca_("ORV_CA_FILE", Certificado::Uno().cert.toLocal8Bit()),
          secretos_("ORV_SECRETS", QByteArray("file")), proxy1_("https_proxy", std::nullopt),
          proxy2_("HTTPS_PROXY", std::nullopt), proxy3_("all_proxy", std::nullopt),
          proxy4_("ALL_PROXY", std::nullopt), noProxy_("no_proxy", QByteArray("127.0.0.1,localhost"))
    {
        grabakey(RutaConfig(), QStringLiteral("OrvApiURL"), club.Url());
        QDir().mkpath(home_.file(QStringLiteral("logs")));
    }
    QString Logs(const QString &nombre = QString()) const
    {
        return nombre.isEmpty() ? home_.file(QStringLiteral("logs"))
                                : home_.file(QStringLiteral("logs/") + nombre);
    }
    QString Archivo(const QString &nombre) const { return home_.file(nombre); }

  private:
    orvtest::TempHome home_;
    orvtest::ScopedEnv ca_, secretos_, proxy1_, proxy2_, proxy3_, proxy4_, noProxy_;
};

// A host that records what the backups ask of the main window; the
// log-book name rule is the program's.
class FakeClubHost : public ClubHost
{
  public:
    QString carpeta;
    int filas = 0;
    QString lbk, lbh;
    bool guardarOk = true;
    int guardados = 0;
    int reaperturas = 0;
    int refrescos = 0;
    bool master = false;
    QString archivoGuardar, archivoAbrir;
    QString propuesto;
    int conexion = 0;
    QStringList paneles;
    int credencialesCerradas = 0;
    QStringList modales;
    QStringList abiertas;

    QString CarpetaLogs() const override { return carpeta; }
    bool NombreLibroValido(const QString &nombre, QString *mensaje) const override
    {
        return NombreLogValido(nombre, mensaje);
    }
    int FilasLog() const override { return filas; }
    QString ArchivoLogActual() const override { return lbk; }
    QString CabeceraLogActual() const override { return lbh; }
    bool GuardarLibroAbierto(QString *error) override
    {
        ++guardados;
        if (!guardarOk && error)
            *error = QStringLiteral("disco lleno");
        return guardarOk;
    }
    bool ReabrirLibroAbierto(QString *) override
    {
        ++reaperturas;
        return true;
    }
    void RefrescarListaLibros() override { ++refrescos; }
    void ActivarMaster() override { master = true; }
    QString ElegirArchivoGuardar(const QString &, const QString &, const QString &, const QString &p) override
    {
        propuesto = p;
        return archivoGuardar;
    }
    QString ElegirArchivoAbrir(const QString &, const QString &) override { return archivoAbrir; }
    int ConexionOrv() const override { return conexion; }
    void SetConexionOrv(int valor) override { conexion = valor; }
    void SetPanelOrv(const QString &texto) override { paneles << texto; }
    void CerrarCredenciales() override { ++credencialesCerradas; }
    int MostrarModal(QWidget *ventana) override
    {
        modales << ventana->objectName();
        return 0;
    }
    void AbrirEnSistema(const QString &direccion) override { abiertas << direccion; }
};

// Installs the host for the object's lifetime.
class HostInstalado
{
  public:
    explicit HostInstalado(FakeClubHost &h)
    {
        SetClubHost(&h);
        SetCopiasHost(&h);
    }
    ~HostInstalado()
    {
        SetClubHost(nullptr);
        SetCopiasHost(nullptr);
    }
};

} // namespace clubtest
