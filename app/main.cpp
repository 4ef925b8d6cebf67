#include "logcore/diagnostics.h"
#include "logcore/main_window.h"
#include "logcore/orv_application.h"

int main(int argc, char **argv)
{
    OrvApplication app(argc, argv);
    InstallTerminateHandler();
    QApplication::setApplicationName(QStringLiteral("Orv Desktop 64"));
    TForm1 form;
    form.show();
    return app.exec();
}
