// Handing work from worker threads to the UI thread, where every handler,
// socket event and engine callback runs.
#pragma once

#include <functional>

namespace orv
{

// Queues fn to run on the UI thread's event loop and returns at once.
void RunOnUiThread(std::function<void()> fn);
// Runs fn on the UI thread and waits for it (runs it directly when called
// on the UI thread itself).
void RunOnUiThreadAndWait(std::function<void()> fn);
// True on the thread that runs the application's event loop.
bool IsUiThread();

} // namespace orv
