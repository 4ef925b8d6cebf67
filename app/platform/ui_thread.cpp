/*
 * Posts functions to the thread that owns the QCoreApplication object, whose event loop runs them;
 * with no application object the function is dropped and IsUiThread answers false.
 */
#include "platform/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace orv
{

bool IsUiThread()
{
    const auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunOnUiThread(std::function<void()> fn)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void RunOnUiThreadAndWait(std::function<void()> fn)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    // A blocking queued call to the caller's own thread would deadlock.
    if (IsUiThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::BlockingQueuedConnection);
}

} // namespace orv
