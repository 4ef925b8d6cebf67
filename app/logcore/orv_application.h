// The program's application object: every event goes through notify(), so
// an exception that leaves any handler is recorded by AppException and the
// program carries on instead of ending.
#pragma once

#include <QApplication>

class OrvApplication : public QApplication {
public:
    OrvApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
