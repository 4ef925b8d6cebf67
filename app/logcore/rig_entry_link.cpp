#include "logcore/rig_entry_link.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
TEnlaceVentanaPrincipal *g_enlace = nullptr;
}

TEnlaceVentanaPrincipal *EnlaceVentanaPrincipal()
{
    return g_enlace;
}

void SetEnlaceVentanaPrincipal(TEnlaceVentanaPrincipal *enlace)
{
    g_enlace = enlace;
}

void TEnlaceVentanaPrincipal::MensajeTray(QSystemTrayIcon *icon, const QString &titulo, const QString &mensaje)
{
    if (!icon)
        return;
    icon->show();
    icon->showMessage(titulo, mensaje, QSystemTrayIcon::Information, 5000);
}

void TEnlaceVentanaPrincipal::TraerVentanaPrincipal()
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
