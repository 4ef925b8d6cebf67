#include "mainwindow/log_save_watch.h"

#include "logcore/book_lock.h"
#include "logcore/log_save.h"
#include "logcore/unsaved_changes.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "stationlink/receive_pipeline.h"

#include <QFileInfo>
#include <QTimer>

namespace
{

constexpr int kReintentoMs = 2000;
int g_reintentoMs = kReintentoMs;

class TVigiaGuardados : public QObject
{
  public:
    explicit TVigiaGuardados(TForm1 &w) : QObject(&w), w_(w)
    {
        reintento_.setSingleShot(true);
        reintento_.setInterval(g_reintentoMs);
        connect(&reintento_, &QTimer::timeout, this, [this] { Reintentar(); });
        SetAvisoGuardadoFallido([this](const QString &texto) { Fallido(texto); });
        SetAvisoGuardadoHecho([this](const QString &archivo) { Hecho(archivo); });
    }
    ~TVigiaGuardados() override
    {
        SetAvisoGuardadoFallido(nullptr);
        SetAvisoGuardadoHecho(nullptr);
    }

  private:
    bool AlDia() const
    {
        const QString libro = w_.ArchivoLogActual;
        return libro.trimmed().isEmpty() || GuardadoEnDisco(libro) >= GuardadoPedido(libro);
    }

    void Fallido(const QString &texto)
    {
        // Another program took the book: trying again would not help, so
        // nothing is retried, and the operator is told once what holds.
        const QString libro = w_.ArchivoLogActual;
        if (!libro.trimmed().isEmpty() && LibroPerdidoAqui(libro)) {
            reintento_.stop();
            fallando_ = false;
            AvisarLibroPerdido(w_);
            return;
        }
        const QString linea = texto.section(QLatin1Char('\n'), 0, 0);
        w_.EstadoPanel(4, linea);
        TrazaError(linea + QStringLiteral("; se vuelve a intentar cada %1 s").arg(kReintentoMs / 1000));
        // The next try is set going before anything is shown: the box waits
        // for the operator, the retry does not (the space may come back
        // while the box is still up, and a contact must not wait for a
        // click to reach the disk).
        reintento_.start();
        // Said once for a run of failures; the status line stays meanwhile.
        if (!fallando_) {
            fallando_ = true;
            orv::ShowWarning(
                texto + QStringLiteral("\nSe vuelve a intentar cada %1 segundos.").arg(kReintentoMs / 1000),
                &w_);
        }
    }

    void Reintentar()
    {
        if (AlDia())
            return;
        w_.Libro.GuardarEnSegundoPlano();
    }

    void Hecho(const QString &archivo)
    {
        const QString libro = w_.ArchivoLogActual;
        const bool abierto = !libro.trimmed().isEmpty() && QFileInfo(archivo) == QFileInfo(libro);
        if (fallando_ && abierto && AlDia()) {
            fallando_ = false;
            reintento_.stop();
            const QString texto =
                QStringLiteral("Log %1 guardado de nuevo en el disco").arg(QFileInfo(libro).fileName());
            w_.EstadoPanel(4, texto);
            TrazaError(texto);
        }
        if (abierto)
            if (TDespachoEnlace *d = DespachoPrograma())
                d->LibroGuardado();
    }

    TForm1 &w_;
    QTimer reintento_;
    bool fallando_ = false;
};

} // namespace

void AvisarLibroPerdido(TForm1 &w)
{
    if (AvisoUnicoLibroPerdido(w.ArchivoLogActual).isEmpty())
        return;
    w.EstadoPanel(4, QStringLiteral("El log %1 ya no se guarda aquí: lo tiene otro programa")
                         .arg(QFileInfo(w.ArchivoLogActual).completeBaseName()));
    orv::ShowWarning(TextoLibroPerdido(w.StringGrid1, w.ArchivoLogActual), &w);
}

bool RechazarSiLibroPerdido(TForm1 &w)
{
    const QString libro = w.ArchivoLogActual;
    if (libro.trimmed().isEmpty() || !LibroPerdidoAqui(libro))
        return false;
    // Said every time: the operator asked for this change and must know it
    // was not made. The box once said for the loss itself is spent too.
    AvisoUnicoLibroPerdido(libro);
    w.EstadoPanel(4, QStringLiteral("No se ha cambiado nada: el log %1 lo tiene otro programa")
                         .arg(QFileInfo(libro).completeBaseName()));
    TrazaError(
        QStringLiteral("Cambio rechazado: otro programa tiene el log %1").arg(QFileInfo(libro).fileName()));
    orv::ShowWarning(TextoLibroPerdido(w.StringGrid1, libro), &w);
    return true;
}

void SetIntervaloReintentoGuardadoForTests(int ms)
{
    g_reintentoMs = ms > 0 ? ms : kReintentoMs;
}

void VigilarGuardadosLog(TForm1 &w)
{
    new TVigiaGuardados(w);
}
