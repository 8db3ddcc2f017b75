#include "gui/GuiDialogs.h"

#include "gui/GuiBusy.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

namespace pellum {
namespace {

// Runs `f` on the user-interface thread and waits for it.
template <typename F> void OnGuiThread(F f) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

// The active window, unless an exchange has disabled it: a box over a
// disabled window would be disabled too and could never be answered.
QWidget* ParentWindow() {
    QWidget* active = QApplication::activeWindow();
    return active != nullptr && active->isEnabled() ? active : nullptr;
}

// While an exchange runs, the busy cursor is replaced by the normal one for
// as long as a box waits for the user.
class NormalCursorWhileAsking {
public:
    NormalCursorWhileAsking() : m_set(gui::Busy() && QApplication::overrideCursor() != nullptr) {
        if (m_set)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalCursorWhileAsking() {
        if (m_set)
            QApplication::restoreOverrideCursor();
    }
    NormalCursorWhileAsking(const NormalCursorWhileAsking&) = delete;
    NormalCursorWhileAsking& operator=(const NormalCursorWhileAsking&) = delete;

private:
    bool m_set;
};

} // namespace

void GuiDialogs::ShowMessage(MessageKind kind, const QString& title, const QString& text) {
    OnGuiThread([&] {
        NormalCursorWhileAsking cursor;
        QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical
                                                   : QMessageBox::Information,
                        title, text, QMessageBox::Ok, ParentWindow());
        box.exec();
    });
}

bool GuiDialogs::Confirm(const QString& title, const QString& text) {
    bool ok = false;
    OnGuiThread([&] {
        NormalCursorWhileAsking cursor;
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                        ParentWindow());
        box.setDefaultButton(QMessageBox::Cancel);
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        ok = box.exec() == QMessageBox::Ok;
    });
    return ok;
}

QString GuiDialogs::OpenFileName(const QString& title, const QString& filter) {
    QString name;
    OnGuiThread([&] {
        NormalCursorWhileAsking cursor;
        name = QFileDialog::getOpenFileName(ParentWindow(), title, QString(), filter);
    });
    return name;
}

} // namespace pellum
