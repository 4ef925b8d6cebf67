// The FT8/FT4 window's side of the reception reports: the sender made at
// creation, the stations the decode intake hands over, the 30 s timer.
#include "ft8window/ft8_window.h"

#include "platform/clock.h"

#include <QLineEdit>
#include <QRandomGenerator>
#include <QTimer>

#include <unistd.h>

namespace
{

const char *const kHostInformes = "report.pskreporter.info";
constexpr int kPuertoInformes = 4739;

} // namespace

std::unique_ptr<TSalidaInformes> TForm59::SalidaInformesConfigurada()
{
    const QString host =
        LeerAjuste(QStringLiteral("FT8InformesHost"), QLatin1String(kHostInformes)).trimmed();
    bool ok = false;
    int puerto = LeerAjuste(QStringLiteral("FT8InformesPuerto"), QString::number(kPuertoInformes))
                     .trimmed()
                     .toInt(&ok);
    // The range is checked before the cast to quint16, which would silently wrap 70000 to 4464.
    // Text that is not a number, 0 and 70000 all end as 4739.
    if (!ok || puerto < 1 || puerto > 65535)
        puerto = kPuertoInformes;
    return std::make_unique<TSalidaUDP>(host, quint16(puerto));
}

void TForm59::IniciarInformes()
{
    TEmisorInformes::TEntorno entorno;
    // The callbacks read the window when they are called, so an edited call or locator counts
    // without building the sender again. They capture this, so they must not run once the window
    // is gone.
    entorno.ahoraUTC = [this] { return AhoraUTC(); };
    entorno.miCall = [this] { return EditMiCall->text(); };
    entorno.miGrid = [this] { return EditMiGrid->text(); };
    entorno.registro = [this](const QString &t) { AnotarRegistro(t); };
    FInformes = std::make_unique<TEmisorInformes>(std::move(entorno), SalidaInformesConfigurada(),
                                                  QRandomGenerator::global()->bounded(60000u),
                                                  orv::TickMs() ^ uint32_t(getpid()));
    FInformes->Activar(FMiravel);
    FTimerPSK->start();
}

// Stations that arrive before IniciarInformes has made the sender, or while FMiravel is false, are
// dropped here, not queued. The mode is the one current at this call, since the caller passes
// none.
void TForm59::AnadirInforme(const QString &indicativo, const QString &locator, qint64 frecuenciaHz, int snr,
                            const QDateTime &hora)
{
    if (FInformes && FMiravel)
        FInformes->AnadirInforme(indicativo, locator, frecuenciaHz, snr, hora, ModoActual());
}

void TForm59::TimerPSKTimer()
{
    if (FInformes && FMiravel)
        FInformes->TimerPSKTimer();
}
