#include "mainwindow/log_save_watch.h"

#include "logcore/added_journal.h"
#include "logcore/book_lock.h"
#include "logcore/log_save.h"
#include "logcore/log_stats.h"
#include "logcore/unsaved_changes.h"
#include "mainwindow/add_contact.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "stationlink/receive_pipeline.h"

#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QTimer>

namespace
{

constexpr int kReintentoMs = 2000;
int g_reintentoMs = kReintentoMs;

class TVigiaGuardados;
TVigiaGuardados *g_vigia = nullptr;

class TVigiaGuardados : public QObject
{
    struct AltaEnMemoria {
        QString libro;
        QString indicativo;
    };

  public:
    explicit TVigiaGuardados(TForm1 &w) : QObject(&w), w_(w)
    {
        reintento_.setSingleShot(true);
        reintento_.setInterval(g_reintentoMs);
        connect(&reintento_, &QTimer::timeout, this, [this] { Reintentar(); });
        SetAvisoGuardadoFallido([this](const QString &texto) { Fallido(texto); });
        SetAvisoGuardadoHecho([this](const QString &archivo) { Hecho(archivo); });
        SetAvisoLibroCambiadoEnDisco([this](const TLibroCambiadoEnDisco &a) { CambiadoEnDisco(a); });
        g_vigia = this;
    }
    ~TVigiaGuardados() override
    {
        if (g_vigia == this)
            g_vigia = nullptr;
        SetAvisoGuardadoFallido(nullptr);
        SetAvisoGuardadoHecho(nullptr);
        SetAvisoLibroCambiadoEnDisco(nullptr);
    }

    void SoloEnMemoria(const QString &libro, const QString &indicativo)
    {
        soloMemoria_.append({libro, indicativo});
        // The journal is written again at each try, whatever the book's
        // own save does.
        if (!reintento_.isActive())
            reintento_.start();
    }

    bool HaySoloEnMemoria() const { return !soloMemoria_.isEmpty(); }

    QString Indicativos() const
    {
        QStringList l;
        for (const auto &a : soloMemoria_)
            l << a.indicativo;
        return l.join(QStringLiteral(", "));
    }

    // The contacts that were in memory only and that a write of their book
    // or of its journal holds now: said, and the label says the add again.
    void Revisar(bool reintentarDiario)
    {
        if (soloMemoria_.isEmpty())
            return;
        QStringList libros;
        for (const auto &a : soloMemoria_)
            if (!libros.contains(a.libro))
                libros << a.libro;
        for (const QString &libro : std::as_const(libros)) {
            bool porDiario = false;
            if (AltasSoloEnMemoria(libro) > 0) {
                if (!reintentarDiario || !ReintentarDiarioAltas(libro))
                    continue;
                porDiario = true;
            }
            QStringList indicativos;
            soloMemoria_.removeIf([&](const AltaEnMemoria &a) {
                if (a.libro != libro)
                    return false;
                indicativos << a.indicativo;
                return true;
            });
            const QString nombre = QFileInfo(libro).fileName();
            const QString texto =
                porDiario
                    ? QStringLiteral("QSO de %1 ya en el disco, en el diario del log %2 (se guardará en "
                                     "el log al volver a haber sitio)")
                          .arg(indicativos.join(QStringLiteral(", ")), nombre)
                    : QStringLiteral("QSO de %1 ya en el disco (log %2)")
                          .arg(indicativos.join(QStringLiteral(", ")), nombre);
            w_.EstadoPanel(4, texto);
            TrazaQSO(QStringLiteral("ALT"), QStringLiteral("-"), texto);
        }
        if (soloMemoria_.isEmpty() && w_.Label39 && w_.Label39->text() == TextoAltaSoloEnMemoria()) {
            w_.Label39->setText(QString::fromUtf8(kTextoQsoAnadido));
            QPalette p = w_.Label39->palette();
            p.setColor(QPalette::WindowText, QColor(128, 255, 128));
            w_.Label39->setPalette(p);
            if (w_.Timer2)
                w_.Timer2->start();
        }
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
        QString linea = texto.section(QLatin1Char('\n'), 0, 0);
        if (!soloMemoria_.isEmpty())
            linea += QStringLiteral("; QSO solo en memoria, aún no en el disco: ") + Indicativos();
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

    // Another tool changed the open book's file and a save added this
    // program's changes to it: the grid takes what the file brought (unless
    // another book was opened since), and the operator is told.
    void CambiadoEnDisco(const TLibroCambiadoEnDisco &a)
    {
        const QString libro = w_.ArchivoLogActual;
        const bool abierto = !libro.trimmed().isEmpty() && QFileInfo(a.archivo) == QFileInfo(libro) &&
                             a.generacion == GridGeneration();
        if (abierto && AbsorberLibroCambiado(w_.StringGrid1, a)) {
            w_.Button1Click();
            dameconfirmados(w_.StringGrid1, w_.EtiquetasDeEstadisticas());
        }
        if (a.texto.isEmpty())
            return;
        const QString linea =
            QStringLiteral(
                "El log %1 ha cambiado en el disco: guardado con lo que traía y los cambios de aquí")
                .arg(QFileInfo(a.archivo).completeBaseName());
        w_.EstadoPanel(4, linea);
        TrazaError(linea);
        orv::ShowWarning(a.texto, &w_);
    }

    void Reintentar()
    {
        Revisar(true);
        if (AlDia()) {
            if (!soloMemoria_.isEmpty())
                reintento_.start();
            return;
        }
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
        Revisar(false);
        if (abierto)
            if (TDespachoEnlace *d = DespachoPrograma())
                d->LibroGuardado();
    }

    TForm1 &w_;
    QTimer reintento_;
    bool fallando_ = false;
    QList<AltaEnMemoria> soloMemoria_;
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

QString TextoAltaSoloEnMemoria()
{
    return QStringLiteral("QSO solo en memoria,\naún no en el disco");
}

void AvisarAltaSoloEnMemoria(TForm1 &w, const QString &indicativo, const QString &error)
{
    if (g_vigia)
        g_vigia->SoloEnMemoria(w.ArchivoLogActual, indicativo);
    MostrarAltasSoloEnMemoria(w, error);
}

bool MostrarAltasSoloEnMemoria(TForm1 &w, const QString &error)
{
    if (!g_vigia)
        return false;
    // A later write of the journal holds the earlier ones too.
    g_vigia->Revisar(false);
    if (!g_vigia->HaySoloEnMemoria())
        return false;
    if (w.Label39) {
        w.Label39->setText(TextoAltaSoloEnMemoria());
        QPalette p = w.Label39->palette();
        p.setColor(QPalette::WindowText, QColor(255, 120, 120));
        w.Label39->setPalette(p);
        w.Label39->setVisible(true);
    }
    // The label stays until the contact is on disk.
    if (w.Timer2)
        w.Timer2->stop();
    w.EstadoPanel(
        4, QStringLiteral("QSO de %1 solo en memoria, aún no está en el disco%2: se vuelve a "
                          "intentar cada %3 segundos")
               .arg(g_vigia->Indicativos(), error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error))
               .arg(kReintentoMs / 1000));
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
