#include "gui/GuiBusy.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace pellum::gui {
namespace {
// Touched on the user-interface thread only.
int g_busy = 0;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_whenIdle;

void RunIdleActions() {
    auto actions = std::move(g_whenIdle);
    g_whenIdle.clear();
    for (auto& [context, action] : actions)
        if (context)
            action();
}
} // namespace

void WhenIdle(QObject* context, std::function<void()> action) {
    if (g_busy == 0) {
        action();
        return;
    }
    g_whenIdle.emplace_back(QPointer<QObject>(context), std::move(action));
}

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
    // A close asked for meanwhile happens now, after the caller has shown
    // the result.
    if (g_busy == 0 && !g_whenIdle.empty())
        QTimer::singleShot(0, app, [] {
            if (g_busy == 0)
                RunIdleActions();
        });
}

} // namespace pellum::gui
