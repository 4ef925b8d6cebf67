// Times the station link's outbox at its limit: a slave's send pass over
// 5000 queued messages (every one written to the master, the file
// rewritten), and queueing one more message into an outbox of 4999 (the
// whole file rewritten, then a pass). Prints bytes written to the socket
// and to disk, and the time of each, over a few repetitions.
//   bench_stationlink [REPETITIONS]
#include "stationlink/link_message.h"
#include "stationlink/sync_link.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

struct Anfitrion : TAnfitrionEnlaceNulo {
    bool EsclavoMarcado() const override { return true; }
};

struct Conexion : TConexionEnlace {
    qint64 bytes = 0;
    bool Escribir(const QByteArray &datos, QString *) override
    {
        bytes += datos.size();
        return true;
    }
};

struct Red : TTransporteEnlace {
    Conexion cliente;
    bool ServidorActivo() const override { return false; }
    int ConexionesServidor() const override { return 0; }
    TConexionEnlace *ConexionServidor(int) override { return nullptr; }
    bool ClienteActivo() const override { return true; }
    bool ClienteConectado() const override { return true; }
    TConexionEnlace *ConexionCliente() override { return &cliente; }
};

// A contact message of the size the add builds (about 300 bytes).
QString Mensaje(int i)
{
    return MensajeComandoLog(QStringLiteral("Log"),
                             {{"BAND", "20M"},
                              {"CALL", QStringLiteral("EA%1XYZ").arg(i)},
                              {"FREQ", "14.195"},
                              {"MODE", "SSB"},
                              {"QSO_DATE", "20240131"},
                              {"TIME_ON", "1209"},
                              {"RST_SENT", "59"},
                              {"RST_RCVD", "57"},
                              {"GRIDSQUARE", "IN80DK"},
                              {"OPERATOR", "EA4ABC"},
                              {"MATRI", "MAD"},
                              {"COMMENT", QStringLiteral("Contacto de prueba número %1").arg(i)}});
}

void Fila(const char *que, std::vector<double> ms, qint64 red, qint64 disco)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-42s median %8.2f ms  min %8.2f ms  socket %9lld B  disk %9lld B\n", que, ms[ms.size() / 2],
                ms.front(), static_cast<long long>(red), static_cast<long long>(disco));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int repeticiones = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    qputenv("ORV_HOME", QFile::encodeName(dir.path()));
    const QString rutaCola = dir.filePath(QStringLiteral("sync_cola.dat"));

    QList<TSincroEntrada> llena;
    for (int i = 0; i < kMaxCola; ++i) {
        const QString id = NuevoMsgId();
        llena << TSincroEntrada{id, 1700000000, 1, InsertarMsgId(PrepararMensajeCola(Mensaje(i)), id)};
    }

    Anfitrion anfitrion;
    Red red;

    // A slave's pass over a full outbox.
    {
        QFile f(rutaCola);
        f.open(QIODevice::WriteOnly);
        f.write(ContenidoCola(llena));
    }
    TEnlaceSincro enlace(anfitrion);
    enlace.SetTransporte(&red);
    enlace.SincroCargarCola();
    enlace.FSincroLogValido = true;
    std::vector<double> tiempos;
    qint64 bytesRed = 0, bytesDisco = 0;
    for (int r = 0; r < repeticiones; ++r) {
        const qint64 antes = red.cliente.bytes;
        QElapsedTimer t;
        t.start();
        enlace.SincroEnviarCola();
        tiempos.push_back(double(t.nsecsElapsed()) / 1e6);
        bytesRed = red.cliente.bytes - antes;
        bytesDisco = QFileInfo(rutaCola).size();
    }
    Fila("slave send pass, 5000 entries", tiempos, bytesRed, bytesDisco);

    // Queueing into 4999 entries (the pass that follows included).
    tiempos.clear();
    for (int r = 0; r < repeticiones; ++r) {
        {
            QFile f(rutaCola);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(ContenidoCola(llena.mid(0, kMaxCola - 1)));
        }
        enlace.SincroCargarCola();
        const qint64 antes = red.cliente.bytes;
        QElapsedTimer t;
        t.start();
        enlace.SincroEncolar(Mensaje(99999));
        tiempos.push_back(double(t.nsecsElapsed()) / 1e6);
        bytesRed = red.cliente.bytes - antes;
        bytesDisco = QFileInfo(rutaCola).size();
    }
    Fila("SincroEncolar into 4999 entries (+ pass)", tiempos, bytesRed, bytesDisco);

    // The same without the pass: the slave is not linked.
    enlace.FSincroLogValido = false;
    tiempos.clear();
    for (int r = 0; r < repeticiones; ++r) {
        {
            QFile f(rutaCola);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(ContenidoCola(llena.mid(0, kMaxCola - 1)));
        }
        enlace.SincroCargarCola();
        QElapsedTimer t;
        t.start();
        enlace.SincroEncolar(Mensaje(99999));
        tiempos.push_back(double(t.nsecsElapsed()) / 1e6);
        bytesDisco = QFileInfo(rutaCola).size();
    }
    Fila("SincroEncolar into 4999 entries, unlinked", tiempos, 0, bytesDisco);
    return 0;
}
