// Exchanges with a printer without a frozen window.
//
// An exchange may wait for a silent printer up to its bounds (connect 3 s,
// first byte of a reply 1 s, a write that makes no progress 10 s). RunBusy
// runs it on a worker thread while the window that started it is disabled and
// the busy cursor shows; the user-interface thread keeps processing events
// (painting, timers, message boxes the exchange asks for) and RunBusy returns
// once the exchange has ended, so the caller shows the result as before.
#pragma once

#include <functional>

class QObject;
class QWidget;

namespace pellum::gui {

// Runs `work` off the user-interface thread; `window` (may be null) is
// disabled meanwhile and, with `busyCursor`, the busy cursor shows. Without an
// application object, or when called off the user-interface thread, `work`
// runs directly.
void RunBusy(QWidget* window, const std::function<void()>& work, bool busyCursor = true);

// True while an exchange started by RunBusy is running. Windows do not close
// meanwhile (the exchange still uses their printer session): they close when
// it has ended, through WhenIdle.
bool Busy();

// Runs `action` at once when no exchange runs, otherwise right after the last
// one has ended (from the event loop). `context` guards it: when that object
// is gone by then, the action is dropped.
void WhenIdle(QObject* context, std::function<void()> action);

} // namespace pellum::gui
