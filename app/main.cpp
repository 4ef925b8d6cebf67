#include "platform/diagnostics.h"
#include "mainwindow/main_window_startup.h"
#include "mainwindow/orv_application.h"

int main(int argc, char **argv)
{
    OrvApplication app(argc, argv);
    InstallTerminateHandler();
    return EjecutarPrograma(app);
}
