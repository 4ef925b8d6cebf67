// Test doubles shared by the rig and services tests: a main window that
// records what the rig panel and the DX cluster write into it, a radio
// behind the rig client that the test steers, Hamlib's rigctld with its
// dummy radio, and an event-loop wait.
#pragma once

#include "orv_test.h"

#include "platform/omnirig.h"
#include "platform/ptt.h"
#include "rig/rig_entry_link.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace rigtest
{

// Runs the event loop until pred holds or ms pass; the last pred(). The
// bound is generous: every rigctl query is a process of its own, and a busy
// machine (the whole suite in parallel) starts them slowly.
inline bool WaitFor(const std::function<bool()> &pred, int ms = 20000)
{
    // Rig objects end with deleteLater(); deleting them between looks is
    // what lets a test see a rig go away.
    return orvtest::Esperar(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        },
        ms);
}

// Runs the event loop for ms.
inline void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

// Hamlib's rigctld serving its dummy radio (model 1) on a free loopback
// port, reached through Hamlib's network model 2 at Address(); killed with
// the object.
class DummyRigctld
{
  public:
    ~DummyRigctld() { Stop(); }

    // rigctld is part of libhamlib-utils, which a machine may lack.
    static bool Installed() { return !QStandardPaths::findExecutable(QStringLiteral("rigctld")).isEmpty(); }
    // rigctld and rigctl, which the tests use to move and read the radio as
    // another program would.
    static bool WithRigctl()
    {
        return Installed() && !QStandardPaths::findExecutable(QStringLiteral("rigctl")).isEmpty();
    }

    // Starts it and waits until it listens; false when it would not.
    bool Start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("rigctld")).isEmpty())
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = FreePort();
            if (port_ == 0)
                return false;
            if (Launch())
                return true;
        }
        return false;
    }

    // Starts it again on the port it had, as an operator restarts a
    // rigctld that died; false when it would not listen there.
    bool Restart()
    {
        Stop();
        // The port is free at once (rigctld reuses the address), but a
        // busy machine may still be tearing the old process down.
        for (int attempt = 0; attempt < 5; ++attempt)
            if (Launch())
                return true;
        return false;
    }

    void Stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

    // Set before Start: rigctld traces every command it serves, and
    // Servidos counts the commands of one kind it has carried out so far
    // ("set_mode", "set_split_vfo").
    bool traza = false;
    int Servidos(const char *orden)
    {
        traza_ += process_.readAllStandardError() + process_.readAllStandardOutput();
        return int(traza_.count(QByteArray("rigctl_") + orden + " entered"));
    }

    // rigctl through the network model, as any other program would; the
    // lines it prints.
    QStringList Rigctl(const QStringList &cmd) const
    {
        QProcess p;
        p.start(QStandardPaths::findExecutable(QStringLiteral("rigctl")),
                QStringList{QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"), Address()} +
                    cmd);
        EXPECT_TRUE(p.waitForFinished(10000));
        return QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

  private:
    // Starts it on port_ and waits until it listens there.
    bool Launch()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("rigctld"));
        // -P RIG: the dummy radio keys by command, like a CAT radio.
        QStringList args{QStringLiteral("-m"),  QStringLiteral("1"),   QStringLiteral("-P"),
                         QStringLiteral("RIG"), QStringLiteral("-T"),  QStringLiteral("127.0.0.1"),
                         QStringLiteral("-t"),  QString::number(port_)};
        if (traza)
            args << QStringLiteral("-vvvvv");
        process_.start(exe, args);
        if (!process_.waitForStarted(5000))
            return false;
        const bool listening = WaitFor(
            [&] {
                if (process_.state() != QProcess::Running)
                    return true;
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port_);
                return probe.waitForConnected(100);
            },
            5000);
        // A rigctld that lost the port to another test's listener still
        // runs for a moment before it gives up, and the probe above meets
        // the other listener: only one still running a little later owns
        // the port.
        if (listening && process_.state() == QProcess::Running && !process_.waitForFinished(300))
            return true;
        Stop();
        return false;
    }

    // A free loopback port: bound, read and released.
    static quint16 FreePort()
    {
        QTcpServer s;
        if (!s.listen(QHostAddress::LocalHost, 0))
            return 0;
        return s.serverPort();
    }

    QProcess process_;
    QByteArray traza_;
    quint16 port_ = 0;
};

// The rig panel's link as the push-to-talk layer sees it, over a client of
// the test.
struct EnlaceCATDePrueba : TEnlaceCAT {
    TOmniRigX *rig = nullptr;
    TOmniRigX *OmniRig() const override { return rig; }
    bool Conectado() const override { return rig && rig->Connected(); }
};

// A rig client on the NET rigctl server at `address` (a started dummy
// radio, or a relay in front of one), connected and online; null, with the
// failure recorded, when it did not get there.
inline std::unique_ptr<TOmniRigX> ConnectedRig(const QString &address)
{
    TRigConfig cfg;
    cfg.modelo = 2;
    cfg.puerto = address;
    auto rig = std::make_unique<TOmniRigX>();
    rig->Connect(cfg);
    if (!WaitFor([&] { return !rig->Connecting(); }) || !rig->Connected()) {
        ADD_FAILURE() << "no se conectó al rigctld de prueba";
        return nullptr;
    }
    if (!WaitFor([&] { return rig->Rig1->Status() == ST_ONLINE; })) {
        ADD_FAILURE() << "la radio de prueba no quedó en línea";
        return nullptr;
    }
    return rig;
}

inline std::unique_ptr<TOmniRigX> ConnectedRig(DummyRigctld &rigctld)
{
    return ConnectedRig(rigctld.Address());
}

// The main window as the two windows see it: entry fields, a log grid
// given as rows of 30 cells (row 0 the titles, the last row the entry
// row), and the balloons.
class FakeMainWindow : public TEnlaceVentanaPrincipal
{
  public:
    FakeMainWindow() { SetEnlaceVentanaPrincipal(this); }
    ~FakeMainWindow() override { SetEnlaceVentanaPrincipal(nullptr); }

    void PonerFrecuenciaEntrada(const QString &mhz) override
    {
        frecuencia = mhz;
        ++escrituras;
    }
    void PonerBandaEntrada(const QString &b) override
    {
        banda = b;
        ++escrituras;
    }
    void PonerIndicativoEntrada(const QString &i) override { indicativo = i; }
    void HabilitarFrecuenciaYBanda(bool h) override { habilitados = h; }
    int FilasLog() const override { return int(log.size()); }
    QString CeldaLog(int col, int row) const override
    {
        if (row < 0 || row >= int(log.size()) || col < 0 || col >= log[size_t(row)].size())
            return {};
        return log[size_t(row)][col];
    }
    void MensajeTray(QSystemTrayIcon *, const QString &titulo, const QString &mensaje) override
    {
        globos << titulo + QLatin1Char('|') + mensaje;
    }
    void TraerVentanaPrincipal() override { ++traida; }

    // A contact row with its band (column 4) and entity (column 8).
    void AddContact(const QString &call, const QString &band, const QString &entity)
    {
        if (log.empty())
            log.push_back(QStringList(30, QStringLiteral("T")));
        QStringList row(30);
        row[1] = call;
        row[4] = band;
        row[8] = entity;
        // Keep the entry row last.
        if (log.size() > 1)
            log.pop_back();
        log.push_back(row);
        log.push_back(QStringList(30));
    }

    QString frecuencia = QStringLiteral("sin tocar");
    QString banda = QStringLiteral("sin tocar");
    QString indicativo;
    bool habilitados = true;
    int escrituras = 0;
    int traida = 0;
    QStringList globos;
    std::vector<QStringList> log;
};

// A radio the test steers from the UI thread while the client's worker
// thread reads and writes it.
struct FakeRadio {
    QMutex m;
    qint64 freq = 7042500;
    int mode = PM_SSB_U;
    bool failing = false;
    bool openOk = true;
    // When set, Open waits here until the test releases it.
    std::shared_ptr<QSemaphore> openGate;
    // When set, every transmit change waits here (a radio that stopped
    // answering); pttRefused makes the radio refuse keyings (a release it
    // still carries out).
    std::shared_ptr<QSemaphore> pttGate;
    bool pttRefused = false;
    QStringList writes; // "F 7045000", "M 0x...", "T 1"

    void Set(qint64 f, int md)
    {
        QMutexLocker l(&m);
        freq = f;
        mode = md;
    }
    void SetFailing(bool f)
    {
        QMutexLocker l(&m);
        failing = f;
    }
    QStringList Writes()
    {
        QMutexLocker l(&m);
        return writes;
    }
};

class FakeBackend : public TRigBackend
{
  public:
    explicit FakeBackend(std::shared_ptr<FakeRadio> r) : r_(std::move(r)) {}
    bool Open(QString *error) override
    {
        std::shared_ptr<QSemaphore> gate;
        {
            QMutexLocker l(&r_->m);
            gate = r_->openGate;
        }
        if (gate)
            gate->acquire();
        QMutexLocker l(&r_->m);
        if (!r_->openOk)
            *error = QStringLiteral("puerto ocupado");
        return r_->openOk;
    }
    void Close() override {}
    bool ReadFreq(qint64 *hz, QString *error) override
    {
        QMutexLocker l(&r_->m);
        if (r_->failing) {
            *error = QStringLiteral("el equipo no responde");
            return false;
        }
        *hz = r_->freq;
        return true;
    }
    bool ReadMode(int *pm, QString *error) override
    {
        QMutexLocker l(&r_->m);
        if (r_->failing) {
            *error = QStringLiteral("el equipo no responde");
            return false;
        }
        *pm = r_->mode;
        return true;
    }
    bool SetSimplex(qint64 hz, QString *) override
    {
        QMutexLocker l(&r_->m);
        r_->writes << QStringLiteral("F %1").arg(hz);
        r_->freq = hz;
        return true;
    }
    bool SetMode(int pm, QString *) override
    {
        QMutexLocker l(&r_->m);
        r_->writes << QStringLiteral("M 0x%1").arg(pm, 8, 16, QLatin1Char('0'));
        r_->mode = pm;
        return true;
    }
    bool SetPtt(bool tx, QString *error) override
    {
        std::shared_ptr<QSemaphore> gate;
        {
            QMutexLocker l(&r_->m);
            gate = r_->pttGate;
        }
        if (gate)
            gate->acquire();
        QMutexLocker l(&r_->m);
        if (r_->pttRefused && tx) {
            *error = QStringLiteral("el equipo rechaza el PTT");
            return false;
        }
        r_->writes << QStringLiteral("T %1").arg(tx ? 1 : 0);
        return true;
    }

  private:
    std::shared_ptr<FakeRadio> r_;
};

// Puts a FakeRadio behind every rig client for the object's lifetime.
class ScopedFakeRadio
{
  public:
    ScopedFakeRadio() : radio(std::make_shared<FakeRadio>())
    {
        auto r = radio;
        SetRigBackendFactoryForTests([r](const TRigConfig &) { return std::make_unique<FakeBackend>(r); });
    }
    ~ScopedFakeRadio()
    {
        SetRigBackendFactoryForTests(nullptr);
        // Let abandoned workers finish before the next test.
        WaitFor([] { return TOmniRigX::LiveWorkers() == 0; }, 5000);
    }
    std::shared_ptr<FakeRadio> radio;
};

} // namespace rigtest
