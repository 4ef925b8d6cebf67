// A club's stations with their own secret, stored as an operator does it:
// through "orvtool enlace-secreto", in the credential file the program then
// reads.
#pragma once

#include "stranger_process.h"

namespace nodetest
{

inline const QByteArray kSecretoClub = "clave-de-prueba-del-club-7Hq";

inline QProcessEnvironment EntornoSecretos(const Estacion &e)
{
    QProcessEnvironment env = orvtest::EntornoPrograma(e.home.path());
    env.insert("ORV_SECRETS", "file");
    return env;
}

// Sets the station's secret, running or not.
inline bool PonerSecreto(Estacion &e, const QByteArray &secreto = kSecretoClub)
{
    e.entorno << qMakePair(QStringLiteral("ORV_SECRETS"), QStringLiteral("file"));
    QProcess p;
    p.setProcessEnvironment(EntornoSecretos(e));
    p.start(QDir(orvtest::BinDir()).filePath("orvtool"), {"enlace-secreto"});
    p.write(secreto + "\n");
    p.closeWriteChannel();
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

inline QByteArray Sincro(const Estacion &e)
{
    return orvtest::ReadAll(e.home.file("Orv_sync.log"));
}

// The slave says it linked to that master.
inline bool Enlazada(const Estacion &e, const Estacion &maestro, int ms = 40000)
{
    return Esperar([&] { return e.TrazaContactos().contains("conectado al master " + maestro.ip + " "); },
                   ms);
}

} // namespace nodetest
