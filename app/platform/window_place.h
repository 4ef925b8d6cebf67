// Where a window sits on the screen, kept in two config.ini keys.
#pragma once

#include <QString>

class QWidget;

// Moves the window to the stored place; a key never stored, or not a whole
// number, leaves it where it is.
void RestaurarPosicion(QWidget *ventana, const QString &claveIzq, const QString &claveArriba);
// Stores the window's left and top.
void GuardarPosicion(const QWidget *ventana, const QString &claveIzq, const QString &claveArriba);
