#include "logcore/main_window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orv Desktop 64"));
    TForm1 form;
    form.show();
    return app.exec();
}
