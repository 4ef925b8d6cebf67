/*
 * Defines global window pointers, null until the windows are created, and the constructors that
 * hand each pending window its object name and caption.
 */
#include "mainwindow/placeholders.h"

TForm2 *Form2 = nullptr;
TForm54 *Form54 = nullptr;
TForm11_64 *Form11_64 = nullptr;

TVentanaPendiente::TVentanaPendiente(const QString &objectName, const QString &caption)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    resize(420, 260);
}

// Each use needs its ORV_VENTANA_PENDIENTE line in the header, which declares this class and
// pointer.
#define ORV_VENTANA_PENDIENTE_DEF(Clase, Global, Nombre, Titulo)                                             \
    Clase *Global = nullptr;                                                                                 \
    Clase::Clase() : TVentanaPendiente(QStringLiteral(Nombre), QStringLiteral(Titulo)) {}

ORV_VENTANA_PENDIENTE_DEF(TForm50, Form50, "Form50", "IP")
TForm12 *Form12 = nullptr;
ORV_VENTANA_PENDIENTE_DEF(TForm14, Form14, "Form14", "Configuración de Macros")
TForm39 *Form39 = nullptr;
ORV_VENTANA_PENDIENTE_DEF(TForm46, Form46, "Form46", "Form46")
