#include "logcore/main_window.h"

#include "logcore/watchdog.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orv Desktop 64"));
    resize(1024, 700);
    // The heartbeat is armed by the entry panel's clock; until then the
    // watchdog only waits.
    DesarmarLatidoUI();
    watchdog_ = std::make_unique<TWatchdogThread>();
    watchdog_->Start();
}

TForm1::~TForm1()
{
    watchdog_->Stop();
    if (Form1 == this)
        Form1 = nullptr;
}
