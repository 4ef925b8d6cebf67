/*
 * Hands Qt's normal event delivery to NotifyGuarded as a callable and returns NotifyGuarded's
 * answer.
 */
#include "logcore/orv_application.h"

#include "logcore/diagnostics.h"

OrvApplication::OrvApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool OrvApplication::notify(QObject *receiver, QEvent *event)
{
    return NotifyGuarded(receiver, [&] { return QApplication::notify(receiver, event); });
}
