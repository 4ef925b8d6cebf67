// The real program as a station for process tests: its own program folder
// with the log book NODO, started offscreen on a loopback address of its
// own (IPEnlace), so several stations and parallel tests never meet on the
// fixed ports.
#pragma once

#include "orv_test.h"

#include "../logbooks/fake_host.h"
#include "logbooks/log_header.h"
#include "logcore/log_grid.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <functional>

namespace nodetest
{

using orvtest::Esperar;

// "127.a.b." of this test alone; the caller adds the last part.
inline QString RedPropia()
{
    auto *r = QRandomGenerator::global();
    return QStringLiteral("127.%1.%2.").arg(r->bounded(1, 255)).arg(r->bounded(1, 255));
}

inline QString Programa()
{
    return QDir(orvtest::BinDir()).filePath("OrvDesktop");
}

struct Estacion {
    orvtest::TempHome home;
    QString ip;
    QProcess p;
    // Variables added to the program's environment.
    QList<QPair<QString, QString>> entorno;

    ~Estacion() { Parar(); }
    // The folder with the log book NODO (empty) and config.ini holding the
    // API switch, IPEnlace and `extra` lines.
    bool Preparar(const QString &direccion, const QByteArray &extra = {})
    {
        ip = direccion;
        QDir(home.path()).mkdir("logs");
        return EscribirCabecera(home.file("logs/NODO.lbh"), BookHeader("NODO", "EA4NOD", {"EA4NOD"})) &&
               orvtest::WriteAll(home.file("logs/NODO.lbk"), fakelbk::Encode(fakelbk::EmptyLog())) &&
               orvtest::WriteAll(home.file("config.ini"), "[section 1]\r\nQSOExterno=TRUE\r\nIPEnlace=" +
                                                              ip.toLatin1() + "\r\n" + extra);
    }
    bool Arrancar(const QStringList &args)
    {
        QProcessEnvironment env = orvtest::EntornoPrograma(home.path());
        for (const auto &v : entorno)
            env.insert(v.first, v.second);
        p.setProcessEnvironment(env);
        p.start(Programa(), args);
        return p.waitForStarted(10000);
    }
    void Parar(int senal = SIGTERM)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(p.processId()), senal);
        if (!p.waitForFinished(30000))
            p.kill();
        p.waitForFinished(5000);
    }
    // True once something listens on `puerto` of the station's address.
    bool Escucha(quint16 puerto, int ms)
    {
        return Esperar(
                   [&] {
                       if (p.state() == QProcess::NotRunning)
                           return true;
                       QTcpSocket t;
                       t.connectToHost(ip, puerto);
                       return t.waitForConnected(200);
                   },
                   ms) &&
               p.state() == QProcess::Running;
    }
    // A contact handed to the station's API port, as another program does,
    // past the add's guard against a double press (1.5 s after the last
    // contact this station took).
    bool EnviarApi(const QString &indicativo, int pausa = 1700)
    {
        QThread::msleep(ulong(pausa));
        QTcpSocket t;
        t.connectToHost(ip, 52001);
        if (!t.waitForConnected(3000))
            return false;
        t.write(MensajeApi(indicativo));
        t.flush();
        t.waitForBytesWritten(3000);
        QThread::msleep(100);
        return true;
    }
    static QByteArray MensajeApi(const QString &indicativo)
    {
        const QByteArray campos = "<BAND:3>20M <CALL:" + QByteArray::number(indicativo.size()) + ">" +
                                  indicativo.toLatin1() +
                                  " <MODE:3>SSB <QSO_DATE:8>20240306 <TIME_ON:4>1200 <RST_SENT:2>59 "
                                  "<RST_RCVD:2>59 <EOR> ";
        return "<COMMAND:3>Log <parameters:" + QByteArray::number(campos.size()) + ">" + campos;
    }
    // The node id in the station's sync_node.dat.
    QString Nodo() const
    {
        return QString::fromLatin1(orvtest::ReadAll(home.file("sync_node.dat"))).trimmed();
    }
    QStringList Llamadas() const
    {
        QStringList r;
        for (const GridRow &f : fakelbk::Decode(home.file("logs/NODO.lbk")))
            if (f.size() > kColDistintivo && f[kColNumeral] != ">>")
                r << f[kColDistintivo];
        return r.mid(1); // without the titles
    }
};

// A master on red + "2" with the book NODO open in its role and listening
// on the link's port, and its slave on red + "3" prepared to follow it (the
// caller starts it with ArrancarEsclavo).
inline bool MaestroYEsclavo(const QString &red, Estacion &maestro, Estacion &esclavo)
{
    return maestro.Preparar(red + "2") &&
           esclavo.Preparar(red + "3", "MasterIP=" + maestro.ip.toLatin1() + "\r\nRemoteLog=NODO\r\n") &&
           maestro.Arrancar({"--abrir", "NODO", "--rol", "maestro"}) && maestro.Escucha(52008, 30000);
}
inline bool ArrancarEsclavo(Estacion &esclavo)
{
    return esclavo.Arrancar({"--abrir", "NODO", "--rol", "esclavo"});
}

} // namespace nodetest
