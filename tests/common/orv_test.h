// Shared helpers for the tests.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

namespace orvtest
{

// Signals a program the test started. A program that never started has no
// process id, and kill() with 0 would signal the whole test run instead.
inline int Senal(const QProcess &p, int senal)
{
    const qint64 pid = p.processId();
    return pid > 0 ? ::kill(pid_t(pid), senal) : -1;
}

// Gives the test a program folder of its own: ORV_HOME points at a fresh
// temporary folder for the fixture's lifetime.
class TempHome
{
  public:
    TempHome()
    {
        old_ = qgetenv("ORV_HOME");
        hadOld_ = qEnvironmentVariableIsSet("ORV_HOME");
        qputenv("ORV_HOME", dir_.path().toLocal8Bit());
    }
    ~TempHome()
    {
        if (hadOld_)
            qputenv("ORV_HOME", old_);
        else
            qunsetenv("ORV_HOME");
    }
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }

  private:
    QTemporaryDir dir_;
    QByteArray old_;
    bool hadOld_ = false;
};

// Sets (or, given std::nullopt, removes) an environment variable for the
// object's lifetime.
class ScopedEnv
{
  public:
    ScopedEnv(const char *name, std::optional<QByteArray> value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

// The source tree (for golden files under tests/).
inline QString SourceDir()
{
    return qEnvironmentVariable("ORV_SOURCE_DIR", QStringLiteral(ORV_SOURCE_DIR_DEFAULT));
}

// Where the build puts the program, its libraries and its data files.
inline QString BinDir()
{
    return qEnvironmentVariable("ORV_BIN_DIR", QStringLiteral(ORV_BIN_DIR_DEFAULT));
}

// The environment of the program or orvtool started by a test: this
// process's own, with the program folder `home` and no display.
inline QProcessEnvironment EntornoPrograma(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORV_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Runs the event loop until cond holds or ms pass; the last cond(). The
// bound is generous, for a machine busy with the whole suite: only a failing
// test waits it out.
inline bool Esperar(const std::function<bool()> &cond, int ms = 20000)
{
    QDeadlineTimer plazo(ms);
    while (!cond()) {
        if (plazo.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace orvtest
