#include "logcore/diagnostics.h"
#include "logcore/main_window_startup.h"
#include "logcore/orv_application.h"

int main(int argc, char **argv)
{
    OrvApplication app(argc, argv);
    InstallTerminateHandler();
    return EjecutarPrograma(app);
}
