/*
 * Keeps a window's position as two whole numbers through leekey and grabakey, passing an empty
 * path because both use config.ini whatever it says.
 */
#include "platform/window_place.h"

#include "platform/settings_store.h"

#include <QWidget>

void RestaurarPosicion(QWidget *ventana, const QString &claveIzq, const QString &claveArriba)
{
    bool okIzq = false, okArriba = false;
    const int izq = leekey(QString(), claveIzq).trimmed().toInt(&okIzq);
    const int arriba = leekey(QString(), claveArriba).trimmed().toInt(&okArriba);
    // With only one usable number the window keeps both its coordinates.
    if (okIzq && okArriba)
        ventana->move(izq, arriba);
}

void GuardarPosicion(const QWidget *ventana, const QString &claveIzq, const QString &claveArriba)
{
    grabakey(QString(), claveIzq, QString::number(ventana->x()));
    grabakey(QString(), claveArriba, QString::number(ventana->y()));
}
