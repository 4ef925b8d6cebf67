// The stranger of tools/stranger_station.py, started on a loopback address
// for the process tests that set one against a club, and a station's
// config.ini setting read back as the program wrote it.
#pragma once

#include "station_process.h"

#include <QStandardPaths>
#include <QTemporaryDir>

namespace nodetest
{

// A stranger on `ip`; what it saw and did is read back from its record.
struct Extrano {
    QTemporaryDir dir;
    QProcess p;
    QString ip;
    QString Registro() const { return QString::fromLatin1(orvtest::ReadAll(dir.filePath("registro.txt"))); }
    bool Arrancar(const QString &direccion, const QStringList &opciones)
    {
        ip = direccion;
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty())
            return false;
        p.start(python, QStringList{orvtest::SourceDir() + "/tools/stranger_station.py", "--ip", ip,
                                    "--registro", dir.filePath("registro.txt")} +
                            opciones);
        return p.waitForStarted(10000) &&
               Esperar([&] { return p.canReadLine() || p.state() != QProcess::Running; }, 20000) &&
               p.readLine().startsWith("LISTO");
    }
    ~Extrano()
    {
        p.kill();
        p.waitForFinished(5000);
    }
};

inline QByteArray Ajuste(const Estacion &e, const QByteArray &clave)
{
    for (const QByteArray &l : orvtest::ReadAll(e.home.file("config.ini")).split('\n'))
        if (l.startsWith(clave + "="))
            return l.mid(clave.size() + 1).trimmed();
    return {};
}

} // namespace nodetest
