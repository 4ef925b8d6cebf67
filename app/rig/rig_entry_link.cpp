/*
 * Passes tray balloons and requests to raise the main window to the link in force, or to built-in
 * defaults while there is none. The base class methods use the same two helpers as the free
 * functions, so a link that does not override them behaves as if no link were installed. Callers
 * can therefore use the Enlace functions without testing for a link.
 */
#include "rig/rig_entry_link.h"

#include "platform/host_slot.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QWidget>

namespace
{
orv::THostSlot<TEnlaceVentanaPrincipal> g_enlace;

void MensajeTrayPorDefecto(QSystemTrayIcon *icon, const QString &titulo, const QString &mensaje)
{
    if (!icon)
        return;
    // The balloon belongs to the icon, so a hidden icon is made visible first; the balloon asks
    // for 5000 ms.
    icon->show();
    icon->showMessage(titulo, mensaje, QSystemTrayIcon::Information, 5000);
}

void TraerPorDefecto()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The search goes by object name, so renaming that window would make this do nothing,
        // silently.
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
    return g_enlace.Get();
}

void SetEnlaceVentanaPrincipal(TEnlaceVentanaPrincipal *enlace)
{
    g_enlace.Set(enlace);
}

void SetEnlaceVentanaPrincipalPrograma(TEnlaceVentanaPrincipal *enlace)
{
    g_enlace.SetPrograma(enlace);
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
    if (TEnlaceVentanaPrincipal *e = EnlaceVentanaPrincipal())
        e->MensajeTray(icon, titulo, mensaje);
    else
        MensajeTrayPorDefecto(icon, titulo, mensaje);
}

void EnlaceTraerVentanaPrincipal()
{
    if (TEnlaceVentanaPrincipal *e = EnlaceVentanaPrincipal())
        e->TraerVentanaPrincipal();
    else
        TraerPorDefecto();
}
