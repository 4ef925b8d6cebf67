// The main window: the station's log book and the entry panel live here,
// and every other window works on its grid and fields.
#pragma once

#include <QMainWindow>

#include <memory>

class TWatchdogThread;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

private:
    // Watches the UI heartbeat from creation to destruction.
    std::unique_ptr<TWatchdogThread> watchdog_;
};

// The one main window of the process (null before it is created and after
// it is destroyed).
extern TForm1 *Form1;
