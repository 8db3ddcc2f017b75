#include "gui/GuiBusy.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <thread>

namespace pellum::gui {
namespace {
int g_busy = 0; // touched on the user-interface thread only
} // namespace

bool Busy() {
    return g_busy > 0;
}

void RunBusy(QWidget* window, const std::function<void()>& work, bool busyCursor) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    QPointer<QWidget> guarded(window);
    const bool wasEnabled = window != nullptr && window->isEnabled();
    if (wasEnabled)
        window->setEnabled(false);
    const bool cursor = busyCursor && qobject_cast<QApplication*>(app) != nullptr;
    if (cursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    ++g_busy;

    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done.store(true);
        // Queued: the loop may not have started yet; the call waits for it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The loop may also end early when the application quits; the worker is
    // waited for in any case (its exchange is bounded).
    if (!done.load())
        loop.exec();
    worker.join();

    --g_busy;
    if (cursor)
        QApplication::restoreOverrideCursor();
    if (wasEnabled && guarded)
        guarded->setEnabled(true);
}

} // namespace pellum::gui
