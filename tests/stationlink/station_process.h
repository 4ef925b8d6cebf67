// The real program as a station for process tests: its own program folder
// with the log book NODO, started offscreen on a loopback address of its
// own (IPEnlace), so several stations and parallel tests never meet on the
// fixed ports.
#pragma once

#include "orv_test.h"

#include "../logbooks/fake_host.h"
#include "logbooks/log_header.h"
#include "logcore/log_grid.h"
#include "stationlink/link_message.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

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
        orvtest::Senal(p, senal);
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
        return EnviarTexto(QString::fromLatin1(MensajeApi(indicativo)), pausa);
    }
    // Any text written to the station's API port, after `pausa` ms.
    bool EnviarTexto(const QString &texto, int pausa = 1700)
    {
        QThread::msleep(ulong(pausa));
        QTcpSocket t;
        t.connectToHost(ip, 52001);
        if (!t.waitForConnected(3000))
            return false;
        t.write(TextoACable(texto));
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
    // The rows of the station's log book with this callsign.
    QList<GridRow> Filas(const QString &call) const
    {
        QList<GridRow> r;
        for (const GridRow &f : fakelbk::Decode(home.file("logs/NODO.lbk")))
            if (f.size() > kColFrecuencia && f[kColDistintivo] == call)
                r << f;
        return r;
    }
    // Every contact row, each without its number and its time of entry
    // (both are the station's own), in one order.
    QList<GridRow> Contactos() const
    {
        QList<GridRow> r;
        for (GridRow f : fakelbk::Decode(home.file("logs/NODO.lbk")).mid(1)) {
            if (f.size() <= kColUnix || f[kColNumeral] == ">>" || f[kColDistintivo].trimmed().isEmpty())
                continue;
            f[kColNumeral].clear();
            f[kColUnix].clear();
            r << f;
        }
        std::sort(r.begin(), r.end(),
                  [](const GridRow &a, const GridRow &b) { return a.join('|') < b.join('|'); });
        return r;
    }
    // The contact trace and the outbox file, as they stand.
    QString TrazaContactos() const { return QString::fromLatin1(orvtest::ReadAll(home.file("Orv_qso.log"))); }
    bool BuzonVacio() const { return orvtest::ReadAll(home.file("sync_cola.dat")).trimmed().isEmpty(); }
    // How many resyncs have ended so far.
    int Resyncs() const { return int(TrazaContactos().count(QStringLiteral("resync completado"))); }
    // How many edits (its own, another program's or another station's) the
    // station has applied so far.
    int EdicionesAplicadas() const { return int(TrazaContactos().count(QStringLiteral("EDITAR aplicado"))); }
    // The field `etiqueta` of the last edit the station applied, upper-cased
    // as the link reads fields, from the message its contact trace shows it
    // received just before; empty when there is none.
    QString CampoUltimaEdicion(const QString &etiqueta) const
    {
        QString recibida, aplicada;
        for (const QString &l : TrazaContactos().split(u'\n')) {
            if (l.contains(QStringLiteral("[RX]")) && l.contains(QStringLiteral("cmd=EDITAR")))
                recibida = l.mid(l.indexOf(QStringLiteral("texto=")) + 6);
            else if (l.contains(QStringLiteral("EDITAR aplicado")))
                aplicada = recibida;
        }
        return TCamposLeidos(aplicada.toUpper()).Valor(etiqueta);
    }
};

// The contacts the tests send: 20M SSB on 2024/03/06 at 12:00, by callsign.
inline QString ClaveContacto(const QString &call)
{
    return call + "|20240306|1200|20M|SSB";
}
inline QString MensajeLog(const QString &call, const QString &rst = QStringLiteral("59"))
{
    return MensajeComandoLog("Log", {{"BAND", "20M"},
                                     {"CALL", call},
                                     {"MODE", "SSB"},
                                     {"QSO_DATE", "20240306"},
                                     {"TIME_ON", "1200"},
                                     {"RST_SENT", rst},
                                     {"RST_RCVD", "59"}});
}
inline QString MensajeBorrar(const QString &call)
{
    return MensajeEliminar(0, ClaveContacto(call));
}
// Another program's edit of the contact of `call`: the fields given, the
// contact named by its key.
inline QString MensajeEditar(const QString &call, TCamposMensaje campos)
{
    campos << qMakePair(QStringLiteral("ESTE"), QStringLiteral("0"))
           << qMakePair(QStringLiteral("CLAVEOLD"), ClaveContacto(call));
    return MensajeComandoLog("EDITAR", campos);
}

// Another program's edit of one field of the contact of `call`.
inline QString Cambio(const QString &call, const QString &campo, const QString &valor)
{
    return MensajeEditar(call, {{campo, valor}});
}

// Each of `en` gets its text on its API port while all of them are
// stopped; then they run again together, so each applies its own first.
inline void AlMismoTiempo(const QList<QPair<Estacion *, QString>> &en)
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const auto &e : en) {
        auto t = std::make_unique<QTcpSocket>();
        t->connectToHost(e.first->ip, 52001);
        ASSERT_TRUE(t->waitForConnected(3000));
        sockets.push_back(std::move(t));
    }
    QThread::msleep(200);
    for (const auto &e : en)
        orvtest::Senal(e.first->p, SIGSTOP);
    for (size_t i = 0; i < sockets.size(); ++i) {
        sockets[i]->write(TextoACable(en[int(i)].second));
        sockets[i]->flush();
        sockets[i]->waitForBytesWritten(3000);
    }
    QThread::msleep(300);
    for (const auto &e : en)
        orvtest::Senal(e.first->p, SIGCONT);
    QThread::msleep(300);
}

// Every station holds the contact of `call` exactly `veces` times, and when
// `columna` is given, with `valor` there.
inline bool EnTodas(std::initializer_list<const Estacion *> estaciones, const QString &call, int veces,
                    int columna = -1, const QString &valor = {}, int ms = 30000)
{
    return Esperar(
        [&] {
            for (const Estacion *e : estaciones) {
                const QList<GridRow> f = e->Filas(call);
                if (f.size() != veces)
                    return false;
                if (columna >= 0 && veces > 0 && f[0][columna] != valor)
                    return false;
            }
            return true;
        },
        ms);
}

// What a station holds and the tail of its traces, for a failure.
inline std::string Informe(const Estacion &e)
{
    std::string r = (e.ip + ": " + e.Llamadas().join(',') + "\n").toStdString();
    for (const QString &f : QDir(e.home.path()).entryList({"*.log"}, QDir::Files))
        r += "--- " + f.toStdString() + "\n" + orvtest::ReadAll(e.home.file(f)).right(4000).toStdString();
    return r;
}

// The three stop, each exiting cleanly, and hold the same contacts, cell
// by cell.
inline void TerminanIguales(Estacion &a, Estacion &b, Estacion &c)
{
    for (Estacion *e : {&a, &b, &c}) {
        e->Parar();
        EXPECT_EQ(e->p.exitCode(), 0) << e->ip.toStdString();
    }
    EXPECT_EQ(a.Contactos(), b.Contactos());
    EXPECT_EQ(b.Contactos(), c.Contactos());
}

// The station's config.ini as a station of the tests: the API on, its own
// address, and `extra`.
inline bool Configurar(Estacion &e, const QByteArray &extra = {})
{
    return orvtest::WriteAll(e.home.file("config.ini"), "[section 1]\r\nQSOExterno=TRUE\r\nIPEnlace=" +
                                                            e.ip.toLatin1() + "\r\n" + extra);
}

// The config.ini lines that have a station follow `maestro`.
inline QByteArray HaciaMaestro(const Estacion &maestro)
{
    return "MasterIP=" + maestro.ip.toLatin1() + "\r\nRemoteLog=NODO\r\n";
}

// The options that start a station with the book open in its role.
inline const QStringList kArgsMaestro{"--abrir", "NODO", "--rol", "maestro"};
inline const QStringList kArgsEsclavo{"--abrir", "NODO", "--rol", "esclavo"};
// The book open with the link off.
inline const QStringList kArgsSoloAbrir{"--abrir", "NODO"};

// A master on red + "2" with the book NODO open in its role and listening
// on the link's port, and its slave on red + "3" prepared to follow it (the
// caller starts it with ArrancarEsclavo).
inline bool MaestroYEsclavo(const QString &red, Estacion &maestro, Estacion &esclavo)
{
    return maestro.Preparar(red + "2") && esclavo.Preparar(red + "3", HaciaMaestro(maestro)) &&
           maestro.Arrancar(kArgsMaestro) && maestro.Escucha(52008, 30000);
}
// Started once its port for other programs listens: a contact handed to it
// sooner, on a loaded machine, found nothing there.
inline bool ArrancarEsclavo(Estacion &esclavo)
{
    return esclavo.Arrancar(kArgsEsclavo) && esclavo.Escucha(52001, 30000);
}

// Three stations on addresses of this test's own network, the book NODO in
// each; the second and third know the first as their master.
inline bool PrepararTres(const QString &red, Estacion &a, Estacion &b, Estacion &c)
{
    if (!a.Preparar(red + "2"))
        return false;
    return b.Preparar(red + "3", HaciaMaestro(a)) && c.Preparar(red + "4", HaciaMaestro(a));
}
// The three of PrepararTres running: the first as master, the others as
// its slaves, each with its port for other programs open.
inline bool ArrancarTres(Estacion &a, Estacion &b, Estacion &c)
{
    if (!PrepararTres(RedPropia(), a, b, c) || !a.Arrancar(kArgsMaestro) || !a.Escucha(52008, 30000))
        return false;
    for (Estacion *e : {&b, &c})
        if (!ArrancarEsclavo(*e))
            return false;
    return true;
}

// The three of ArrancarTres running, with these contacts logged at the
// first and held by every station.
inline bool TresConContactos(Estacion &a, Estacion &b, Estacion &c, const QStringList &llamadas)
{
    if (!QFile::exists(Programa()) || !ArrancarTres(a, b, c))
        return false;
    for (const QString &call : llamadas)
        if (!a.EnviarTexto(MensajeLog(call), 200))
            return false;
    for (const QString &call : llamadas)
        if (!EnTodas({&a, &b, &c}, call, 1))
            return false;
    return true;
}

} // namespace nodetest
