#include "logcore/rig_entry_link.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

namespace
{
TEnlaceVentanaPrincipal *g_enlace = nullptr;

void MensajeTrayPorDefecto(QSystemTrayIcon *icon, const QString &titulo, const QString &mensaje)
{
    if (!icon)
        return;
    icon->show();
    icon->showMessage(titulo, mensaje, QSystemTrayIcon::Information, 5000);
}

void TraerPorDefecto()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("Form1")) {
            w->showMaximized();
            w->raise();
            w->activateWindow();
            return;
        }
    }
}
} // namespace

TEnlaceVentanaPrincipal *EnlaceVentanaPrincipal()
{
    return g_enlace;
}

void SetEnlaceVentanaPrincipal(TEnlaceVentanaPrincipal *enlace)
{
    g_enlace = enlace;
}

void TEnlaceVentanaPrincipal::MensajeTray(QSystemTrayIcon *icon, const QString &titulo,
                                          const QString &mensaje)
{
    MensajeTrayPorDefecto(icon, titulo, mensaje);
}

void TEnlaceVentanaPrincipal::TraerVentanaPrincipal()
{
    TraerPorDefecto();
}

void EnlaceMensajeTray(QSystemTrayIcon *icon, const QString &titulo, const QString &mensaje)
{
    if (g_enlace)
        g_enlace->MensajeTray(icon, titulo, mensaje);
    else
        MensajeTrayPorDefecto(icon, titulo, mensaje);
}

void EnlaceTraerVentanaPrincipal()
{
    if (g_enlace)
        g_enlace->TraerVentanaPrincipal();
    else
        TraerPorDefecto();
}
