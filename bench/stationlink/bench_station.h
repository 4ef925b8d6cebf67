// The real program as a station for the link's benches: a program folder of
// its own with the log book NODO, started offscreen on a loopback address of
// its own (IPEnlace) in a role, stopped, killed or held by a signal.
#pragma once

#include "logbooks/log_header.h"
#include "logcore/lbk_file.h"
#include "logcore/log_grid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace benchlink
{

inline bool Escribir(const QString &ruta, const QByteArray &datos)
{
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

struct Estacion {
    QTemporaryDir dir;
    QString ip;
    QProcess p;
    double segundos = -1;

    bool Preparar(const QString &direccion, const QByteArray &extra)
    {
        ip = direccion;
        QDir(dir.path()).mkdir("logs");
        QStringList cabecera = CabeceraVacia();
        cabecera[0] = "NODO";
        cabecera[1] = "28079";
        cabecera[2] = "EA4NOD";
        cabecera[3] = "1";
        cabecera[4] = "EA4NOD";
        cabecera[14] = "No";
        for (int i = 0; i < 21; ++i)
            cabecera[52 + i] = BandasEstandar()[i];
        TStringGrid g;
        PrepararRejillaLog(g);
        return EscribirCabecera(dir.filePath("logs/NODO.lbh"), cabecera) &&
               Escribir(dir.filePath("logs/NODO.lbk"), EncodeLbk(g.Snapshot())) &&
               Escribir(dir.filePath("config.ini"),
                        "[section 1]\r\nQSOExterno=TRUE\r\nIPEnlace=" + ip.toLatin1() + "\r\n" + extra);
    }
    bool Arrancar(const QString &rol)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORV_HOME", dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + "/OrvDesktop", {"--abrir", "NODO", "--rol", rol});
        return p.waitForStarted(10000);
    }
    bool Escucha(quint16 puerto)
    {
        for (int i = 0; i < 300 && p.state() == QProcess::Running; ++i) {
            QTcpSocket t;
            t.connectToHost(ip, puerto);
            if (t.waitForConnected(200))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    bool Corriendo() const { return p.state() == QProcess::Running; }
    void Senal(int senal)
    {
        if (Corriendo())
            ::kill(pid_t(p.processId()), senal);
    }
    // The contact rows of the station's saved log book (empty when it
    // cannot be read).
    TStringGrid Log() const
    {
        TStringGrid g(0, 0);
        if (!ReadLbkFile(dir.filePath("logs/NODO.lbk"), g).ok)
            return TStringGrid(0, 0);
        return g;
    }
    int Contactos() const
    {
        const TStringGrid g = Log();
        return std::max(g.RowCount() - 2, 0);
    }
    // Peak resident memory of the process (kB), from the system.
    long PicoKb() const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(p.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (l.startsWith("VmHWM:"))
                return l.mid(6).trimmed().split(' ').value(0).toLong();
        return -1;
    }
    void Parar(int senal = SIGTERM)
    {
        if (!Corriendo())
            return;
        ::kill(pid_t(p.processId()), senal);
        if (!p.waitForFinished(30000))
            p.kill();
        p.waitForFinished(5000);
    }
};

} // namespace benchlink
