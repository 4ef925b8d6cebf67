#include "logcore/main_window_startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return EjecutarPrograma(app);
}
