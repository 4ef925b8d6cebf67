// A contest hour of a club, shortened: four real stations on loopback (a
// master, two slaves that log in bursts, a station that joins late), another
// program handing contacts to every station by UDP and TCP 2.5 s apart, and
// the faults of such an hour: a slave killed and restarted, a slave cut off
// for 70 s, the master killed and a slave promoted, a stranger flooding the
// master with PINGs. Prints the contacts sent and those each station holds
// (with duplicates and the ones refused as double presses), the longest time
// the master's window took to answer a PING and the longest block its own
// watchdog logged, and how long the stations took to agree after each fault.
//   bench_stationlink_hour [SECONDS] [BURST]   (default 360 s and bursts of 20
//   contacts every 8 s from each slave: five a second, over twice the 7000
//   of the club's loaded hour; 400 is the reduced run's stress)
#include "logcore/qso_key.h"
#include "stationlink/link_message.h"

#include "bench_station.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

using benchlink::Estacion;

// Turns a running number into HHMM, one minute per contact, wrapping after 1440: 1505 gives hour
// 25 % 24 = 1 and minute 5, so "0105".
QString Hora(int i)
{
    return QStringLiteral("%1%2").arg((i / 60) % 24, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'));
}

QByteArray MensajeLog(const QString &call, int i)
{
    return TextoACable(MensajeComandoLog("Log", {{"BAND", "20M"},
                                                 {"CALL", call},
                                                 {"MODE", "SSB"},
                                                 {"QSO_DATE", "20240309"},
                                                 {"TIME_ON", Hora(i)},
                                                 {"RST_SENT", "59"},
                                                 {"RST_RCVD", "59"}}));
}

// An ADIF record as plain text. Only the CALL length is computed; the others are fixed, so TIME_ON
// relies on Hora giving exactly four digits.
QByteArray Datagrama(const QString &call, int i)
{
    return ("<CALL:" + QString::number(call.size()) + ">" + call +
            " <BAND:3>40M <MODE:3>FT8 <QSO_DATE:8>20240309 <TIME_ON:4>" + Hora(i) +
            " <RST_SENT:3>-10 <RST_RCVD:3>-12 <EOR>")
        .toLatin1();
}

// Sends datos over a connection of its own. False means no connection within 3 s; true is no
// acknowledgement that the station logged anything.
bool EnviarTcp(const QString &ip, const QByteArray &datos)
{
    QTcpSocket t;
    t.connectToHost(ip, 52001);
    if (!t.waitForConnected(3000))
        return false;
    t.write(datos);
    t.flush();
    // No event loop runs here and the socket dies on return, so the buffered bytes are pushed out
    // before disconnecting.
    while (t.bytesToWrite() > 0 && t.waitForBytesWritten(5000)) {
    }
    t.disconnectFromHost();
    return true;
}

// A connection to a master's link port that sends PING and times the PONG.
struct Sonda {
    QTcpSocket s;
    QElapsedTimer enviado;
    // True while a PING is unanswered; at most one is in flight.
    bool esperando = false;
    // Kept across Conectar, so it covers the first master and the promoted one.
    qint64 maxMs = 0;
    // Gathers input between passes, since a reply may arrive split over several reads.
    QByteArray recibido;

    bool Conectar(const QString &desde, const QString &ip)
    {
        // Drops the old connection so the same probe can move to another master; the PING left
        // unanswered there is forgotten.
        s.abort();
        esperando = false;
        if (!desde.isEmpty())
            s.bind(QHostAddress(desde), 0);
        s.connectToHost(ip, 52008);
        return s.waitForConnected(2000);
    }
    // Called once per pass of the loops in main and never waits, so times are as coarse as the
    // pass: a PONG that arrives after 3 ms is seen only after the 200 ms sleep.
    void Paso()
    {
        if (s.state() != QAbstractSocket::ConnectedState)
            return;
        // With no event loop, this call makes Qt take in what has arrived; the zero timeout keeps
        // it from waiting.
        s.waitForReadyRead(0);
        recibido += s.readAll();
        if (esperando && recibido.contains("<COMMAND:26>PONG")) {
            maxMs = std::max(maxMs, enviado.elapsed());
            esperando = false;
            recibido.clear();
        }
        // A PING still unanswered raises the maximum too, so a master that stays silent shows in
        // the result.
        if (esperando) {
            maxMs = std::max(maxMs, enviado.elapsed());
            return;
        }
        s.write("<COMMAND:25>PING <NODE:17>NSONDA00000000000 <EOR>");
        s.flush();
        enviado.start();
        esperando = true;
    }
};

struct Falta {
    QString nombre;
    // Milliseconds on main's timer when the fault ended.
    qint64 finMs = -1;
    QSet<QString> enviadas; // sent before its end
    // Seconds from finMs until the stations that count hold all of enviadas; -1 until then.
    double convergencia = -1;
};

// Returns the distinct calls of a log and counts its filled rows. Row 0 and the last row are not
// contacts: a RowCount of 5 means rows 1 to 3. An unreadable log comes as an empty grid and gives
// zeros.
QSet<QString> Llamadas(const TStringGrid &g, int *filas, int *duplicadas)
{
    QSet<QString> r;
    QSet<QString> claves;
    *filas = *duplicadas = 0;
    for (int f = 1; f <= g.RowCount() - 2; ++f) {
        const QString call = g.Cells(kColDistintivo, f).trimmed();
        if (call.isEmpty())
            continue;
        ++*filas;
        r.insert(call);
        // Duplicates are judged by the contact's key, not its call; three rows with one key count
        // as two duplicates.
        const QString k = ClaveQSO(g, f);
        if (claves.contains(k))
            ++*duplicadas;
        claves.insert(k);
    }
    return r;
}

// Counts occurrences, not lines. A log that cannot be opened counts as 0.
int Contar(const QString &ruta, const QString &texto)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count(texto.toLatin1()));
}

// The largest number of seconds among the watchdog's entries: blocks of 3 s and 12 s give 12, no
// entry or no file gives 0.
int MayorBloqueo(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int mayor = 0;
    static const QRegularExpression re(QStringLiteral("interfaz bloqueada (\\d+) s"));
    auto it = re.globalMatch(QString::fromLatin1(f.readAll()));
    while (it.hasNext())
        mayor = std::max(mayor, it.next().captured(1).toInt());
    return mayor;
}

} // namespace

// One thread drives everything in passes: due faults, bursts, the other program, the probe, then
// the convergence check. Only a failed setup returns 1; stations that do not converge are reported
// in the printout, not in the exit code.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // At the minimum of 120 s, C is stopped at 36 s and due back at 106 s, still inside the
    // sending loop.
    const int total = argc > 1 ? std::max(120, atoi(argv[1])) : 360;
    const int rafaga = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    auto *r = QRandomGenerator::global();
    // A random loopback prefix keeps runs apart. The last number is 2 to 5 for the stations, 8 for
    // the probe and 20 to 22 for the stranger.
    const QString red = QStringLiteral("127.%1.%2.").arg(r->bounded(1, 255)).arg(r->bounded(1, 255));
    Estacion a, b, c, d;
    Estacion *todas[] = {&a, &b, &c, &d};
    const char *nombres[] = {"A (master)", "B (esclavo, rafagas)", "C (esclavo, rafagas)", "D (llega tarde)"};
    const QByteArray haciaA = "MasterIP=" + (red + "2").toLatin1() + "\r\nRemoteLog=NODO\r\n";
    if (!a.Preparar(red + "2", {}) || !b.Preparar(red + "3", haciaA) || !c.Preparar(red + "4", haciaA) ||
        !d.Preparar(red + "5", haciaA)) {
        std::fprintf(stderr, "no se pudieron preparar las carpetas\n");
        return 1;
    }
    // The master must be listening before the slaves start. B and C are awaited on 52001, the port
    // EnviarTcp uses; D starts later.
    if (!a.Arrancar("maestro") || !a.Escucha(52008) || !b.Arrancar("esclavo") || !c.Arrancar("esclavo") ||
        !b.Escucha(52001) || !c.Escucha(52001)) {
        std::fprintf(stderr, "las estaciones no arrancan\n");
        return 1;
    }
    Estacion *maestro = &a;
    Sonda sonda;
    sonda.Conectar(red + "8", a.ip);
    std::vector<std::unique_ptr<QTcpSocket>> extrano;
    QUdpSocket udp;

    // Calls handed over so far, the reference for what every station should hold.
    QSet<QString> enviadas;
    int porRafagas = 0, delPrograma = 0, numero = 0;
    std::vector<Falta> faltas;
    // Stores a copy of enviadas as it stands now, so contacts sent later do not count against this
    // fault.
    auto anotarFalta = [&](const QString &nombre, qint64 fin) {
        faltas.push_back({nombre, fin, enviadas, -1});
    };
    // What each station holds, read at most once a second.
    QList<QSet<QString>> tienen(4);
    qint64 leido = -1000000;
    auto leer = [&](qint64 ahora) {
        if (ahora - leido < 1000)
            return;
        leido = ahora;
        for (int i = 0; i < 4; ++i) {
            int filas = 0, dup = 0;
            // Read from the saved files, so a contact counts once the station has written it to
            // disk.
            tienen[i] = Llamadas(todas[i]->Log(), &filas, &dup);
        }
    };
    // Every station running (and reachable) holds what was sent before the
    // fault ended.
    auto convergidas = [&](qint64 ahora, bool cCortado) {
        leer(ahora);
        bool listas = true;
        for (Falta &f : faltas) {
            if (f.convergencia >= 0)
                continue;
            bool todasLasTienen = true;
            // A stopped process still counts as running, hence the separate flag for C; a station
            // that is down does not hold up the result.
            for (int i = 0; i < 4; ++i)
                if (todas[i]->Corriendo() && !(todas[i] == &c && cCortado))
                    todasLasTienen = todasLasTienen && tienen[i].contains(f.enviadas);
            if (todasLasTienen)
                f.convergencia = (ahora - f.finMs) / 1000.0;
            else
                listas = false;
        }
        return listas;
    };

    const qint64 T = qint64(total) * 1000;
    // Starts scale with the run, lengths are fixed. With 360 s: B is down from 54 to 64 s, C is
    // stopped from 108 to 178 s, D joins at 180 s, the flood lasts from 198 to 218 s and A is
    // killed at 252 s.
    const qint64 matarB = T * 15 / 100, vuelveB = matarB + 10000;
    const qint64 cortarC = T * 30 / 100, vuelveC = cortarC + 70000;
    bool cVuelto = false;
    const qint64 llegaD = T * 50 / 100;
    const qint64 floodIni = T * 55 / 100, floodFin = floodIni + 20000;
    const qint64 matarA = T * 70 / 100;
    bool bMuerto = false, cCortado = false, dArrancado = false, aMuerto = false;
    qint64 proximaRafaga = 2000, proximoPrograma = 1000;
    int turnoPrograma = 0;

    QElapsedTimer t;
    t.start();
    while (t.elapsed() < T) {
        const qint64 ahora = t.elapsed();
        // Faults.
        if (!bMuerto && ahora >= matarB) {
            b.Parar(SIGKILL);
            bMuerto = true;
        }
        // B not running doubles as "not restarted yet", so no flag is needed. Once A is dead this
        // branch leaves B to the promotion below.
        if (bMuerto && !b.Corriendo() && ahora >= vuelveB && !aMuerto) {
            b.Arrancar("esclavo");
            anotarFalta(QStringLiteral("kill -9 de B y rearranque"), ahora);
        }
        if (!cCortado && !cVuelto && ahora >= cortarC) {
            // SIGSTOP freezes the process but leaves its sockets open, so the others meet silence,
            // not a closed connection.
            c.Senal(SIGSTOP);
            cCortado = true;
        }
        if (cCortado && !cVuelto && ahora >= vuelveC) {
            c.Senal(SIGCONT);
            anotarFalta(QStringLiteral("C aislado 70 s"), ahora);
            cCortado = false;
            // Without this flag the cut would start again, as ahora stays past cortarC.
            cVuelto = true;
        }
        if (!dArrancado && ahora >= llegaD) {
            d.Arrancar("esclavo");
            dArrancado = true;
            anotarFalta(QStringLiteral("D se une tarde"), ahora);
        }
        if (ahora >= floodIni && ahora < floodFin && !aMuerto) {
            // Twelve connections, four from each of three addresses, opened on the first pass and
            // reused; each pass then sends 36 PINGs.
            if (extrano.empty())
                for (int i = 0; i < 3; ++i)
                    for (int k = 0; k < 4; ++k) {
                        auto s = std::make_unique<QTcpSocket>();
                        s->bind(QHostAddress(red + QString::number(20 + i)), 0);
                        s->connectToHost(a.ip, 52008);
                        s->waitForConnected(500);
                        extrano.push_back(std::move(s));
                    }
            for (auto &s : extrano) {
                s->readAll();
                s->write("<COMMAND:25>PING <EOR><COMMAND:25>PING <EOR><COMMAND:25>PING <EOR>");
                s->flush();
            }
        } else if (!extrano.empty() && ahora >= floodFin) {
            // Destroying the sockets closes the connections, and the empty list keeps this fault
            // from being noted twice.
            extrano.clear();
            anotarFalta(QStringLiteral("extrano inundando de PING"), ahora);
        }
        if (!aMuerto && ahora >= matarA) {
            a.Parar(SIGKILL);
            aMuerto = true;
            // B must have ended before its QProcess can start again in the new role; the probe
            // connects after the wait for the link port.
            b.Parar();
            b.Arrancar("maestro");
            b.Escucha(52008);
            maestro = &b;
            sonda.Conectar(red + "8", b.ip);
            // Takes the time afresh, because stopping and restarting B may have taken seconds
            // since ahora was read.
            anotarFalta(QStringLiteral("kill -9 del master, B promovido"), t.elapsed());
        }
        // The scripted slaves' bursts.
        if (ahora >= proximaRafaga) {
            // Steps from the due time, not from ahora, so a delayed loop makes up missed bursts,
            // one per pass.
            proximaRafaga += 8000;
            for (Estacion *e : {&b, &c}) {
                // The system may still accept connections for a stopped process, so sending to C
                // would look successful.
                if (!e->Corriendo() || (e == &c && cCortado))
                    continue;
                QByteArray datos;
                const QString pref = e == &b ? QStringLiteral("EB") : QStringLiteral("EC");
                QStringList calls;
                // The shared numero keeps calls unique: from 1 with bursts of 20, B gets EB1R to
                // EB20R and C gets EC21R to EC40R.
                for (int i = 0; i < rafaga; ++i, ++numero) {
                    const QString call = pref + QString::number(numero) + QStringLiteral("R");
                    datos += MensajeLog(call, numero);
                    calls << call;
                }
                // The whole burst goes in one connection, and its calls count as sent only if that
                // was made.
                if (EnviarTcp(e->ip, datos)) {
                    for (const QString &x : calls)
                        enviadas.insert(x);
                    porRafagas += int(calls.size());
                }
            }
        }
        // Another program, 2.5 s apart, UDP and TCP in turn, to every station.
        if (ahora >= proximoPrograma) {
            proximoPrograma += 2500;
            Estacion *destinos[] = {maestro, &c, &b};
            // The station changes every turn and the transport every three: turns 0 to 2 go by UDP
            // to the master, C and B, turns 3 to 5 by TCP. A turn whose station is down is still
            // used up.
            Estacion *e = destinos[turnoPrograma % 3];
            const bool porUdp = (turnoPrograma / 3) % 2 == 0;
            ++turnoPrograma;
            if (e->Corriendo() && !(e == &c && cCortado)) {
                const QString call = QStringLiteral("EP%1X").arg(delPrograma);
                // Stays true for UDP, which gives no confirmation, so a lost datagram shows up
                // later as a missing contact.
                bool ok = true;
                if (porUdp)
                    udp.writeDatagram(Datagrama(call, numero), QHostAddress(e->ip), 2333);
                else
                    ok = EnviarTcp(e->ip, MensajeLog(call, numero));
                ++numero;
                if (ok) {
                    enviadas.insert(call);
                    ++delPrograma;
                }
            }
        }
        sonda.Paso();
        // Convergence of the faults already over.
        convergidas(t.elapsed(), cCortado);
        QThread::msleep(200);
    }
    // The end: every station should come to hold every contact sent.
    const qint64 finEnvio = t.elapsed();
    // Its set is everything sent, so this entry converges only when the running stations hold it
    // all.
    anotarFalta(QStringLiteral("fin de la hora"), finEnvio);
    while (t.elapsed() - finEnvio < 180000) {
        sonda.Paso();
        if (convergidas(t.elapsed(), false))
            break;
        QThread::msleep(500);
    }

    std::printf("hora de concurso en %d s: cuatro estaciones en loopback, rafagas de %d\n", total, rafaga);
    std::printf("  enviados: %d en rafagas de los esclavos, %d de otro programa (UDP y TCP), %d en total\n",
                porRafagas, delPrograma, int(enviadas.size()));
    for (int i = 0; i < 4; ++i) {
        Estacion *e = todas[i];
        int filas = 0, dup = 0;
        // Read again rather than taken from tienen, which may be older and lacks the row counts.
        const QSet<QString> tiene = Llamadas(e->Log(), &filas, &dup);
        int faltan = 0;
        for (const QString &x : enviadas)
            faltan += tiene.contains(x) ? 0 : 1;
        std::printf("  %-22s %s: %d filas, %d faltan, %d duplicadas, %d dobles clics, bloqueo maximo del "
                    "vigilante %d s\n",
                    nombres[i], e->Corriendo() ? "activa" : "parada", filas, faltan, dup,
                    Contar(e->dir.filePath("Orv_qso.log"), QStringLiteral("doble clic")),
                    MayorBloqueo(e->dir.filePath("Orv_error.log")));
    }
    std::printf("  respuesta mas lenta del master a un PING: %.1f s\n", sonda.maxMs / 1000.0);
    for (const Falta &f : faltas) {
        if (f.convergencia < 0)
            std::printf("  convergencia tras %-32s no en 180 s\n", qPrintable(f.nombre));
        else
            std::printf("  convergencia tras %-32s %.1f s\n", qPrintable(f.nombre), f.convergencia);
    }
    // Ends the processes before their temporary folders are deleted with the Estacion objects.
    for (Estacion *e : todas)
        e->Parar();
    return 0;
}
