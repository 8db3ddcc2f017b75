#include "settings/windows/GuiSettingsProfiles.h"

#include "core/Localization.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pellum::settingswindows {

using namespace pellum::settings;

namespace {

constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 10;
constexpr int kMaxListedLines = 40;
// How long an exchange may take before the window shows that it is busy.
constexpr int kQuietWaitMs = 300;

QString Text(const char* key) {
    return lang::LangText(QLatin1String(key));
}

FilePicker& TestPicker() {
    static FilePicker picker;
    return picker;
}

// The lines of a list of settings, shortened when very long.
QString Listed(const QStringList& lines) {
    if (lines.size() <= kMaxListedLines)
        return lines.join(QLatin1Char('\n'));
    return (lines.mid(0, kMaxListedLines) << QStringLiteral("...")).join(QLatin1Char('\n'));
}

QString DifferenceLine(const Difference& d) {
    QString line = d.name + QStringLiteral(": ") + d.left + QStringLiteral(" -> ") + d.right;
    if (d.identity)
        line += QLatin1Char(' ') + Text("FormParaSet_Identity");
    return line;
}

} // namespace

void RunBusy(QWidget* window, const std::function<void()>& work) {
    // Without an event loop to keep alive (no application, or already on a
    // worker), the work runs here.
    if (!QApplication::instance() || QThread::currentThread() != qApp->thread()) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QEventLoop loop;
    std::thread worker([&] {
        work();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        finished.notify_all();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // A short exchange is waited for as it is: no event is handled in
    // between, so nothing else can run inside the caller's handler.
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait_for(lock, std::chrono::milliseconds(kQuietWaitMs), [&] { return done; });
    }
    bool busy = false;
    const bool wasEnabled = window ? window->isEnabled() : true;
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (done)
                break;
        }
        if (!busy) {
            // A longer one: the window is disabled under a busy cursor and
            // the windows keep repainting; user input is not handled.
            busy = true;
            if (window)
                window->setEnabled(false);
            QApplication::setOverrideCursor(Qt::BusyCursor);
        }
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    worker.join();
    if (busy) {
        QApplication::restoreOverrideCursor();
        if (window)
            window->setEnabled(wasEnabled);
    }
}

ProfileButtons MakeProfileButtons(QWidget* window) {
    ProfileButtons b;
    b.save = new QPushButton(window);
    b.save->setObjectName(QStringLiteral("btnSaveProfile"));
    b.load = new QPushButton(window);
    b.load->setObjectName(QStringLiteral("btnLoadProfile"));
    b.compare = new QPushButton(window);
    b.compare->setObjectName(QStringLiteral("btnCompareProfile"));
    SetProfileButtonTexts(b);
    return b;
}

void SetProfileButtonTexts(const ProfileButtons& buttons) {
    buttons.save->setText(Text("FormParaSet_btnSaveProfile"));
    buttons.load->setText(Text("FormParaSet_btnLoadProfile"));
    buttons.compare->setText(Text("FormParaSet_btnCompareProfile"));
}

int PlaceProfileButtons(const ProfileButtons& buttons, int left, int right, int top) {
    QPushButton* all[] = {buttons.save, buttons.load, buttons.compare};
    const int width = (right - left - 2 * kButtonGap) / 3;
    int x = left;
    for (QPushButton* b : all) {
        b->setGeometry(x, top, width, kButtonHeight);
        x += width + kButtonGap;
    }
    return kButtonHeight;
}

QString PickProfileFile(QWidget* window, bool save) {
    if (TestPicker())
        return TestPicker()(save);
    const QString filter = QStringLiteral("Settings profiles (*.profile);;All files (*)");
    const QString title =
        save ? Text("FormParaSet_btnSaveProfile") : Text("FormParaSet_btnLoadProfile");
    if (save) {
        QString path = QFileDialog::getSaveFileName(window, title, QString(), filter);
        if (!path.isEmpty() && !path.contains(QLatin1Char('.')))
            path += QStringLiteral(".profile");
        return path;
    }
    return QFileDialog::getOpenFileName(window, title, QString(), filter);
}

void SetFilePickerForTests(FilePicker picker) {
    TestPicker() = std::move(picker);
}

void MarkChanged(QWidget* control, bool changed) {
    if (!control)
        return;
    control->setProperty("profileChanged", changed);
    control->setStyleSheet(changed ? QStringLiteral("background-color: #fff2a8;") : QString());
}

void SaveShownValues(QWidget* window, PrinterSession& session, const Profile& shown) {
    const QString path = PickProfileFile(window, true);
    if (path.isEmpty())
        return;
    Profile profile = shown;
    RunBusy(window, [&] {
        ReadIdentity(session, profile.block == std::nullopt, &profile.firmware, &profile.serial);
    });
    if (auto saved = SaveProfile(path, profile); !saved)
        lang::ErrorBox(saved.Error().Text());
}

std::optional<Profile> LoadFittingProfile(QWidget* window, const QString& className) {
    const QString path = PickProfileFile(window, false);
    if (path.isEmpty())
        return std::nullopt;
    auto loaded = LoadProfile(path);
    if (!loaded) {
        lang::ErrorBox(loaded.Error().Text());
        return std::nullopt;
    }
    if (loaded->window != className) {
        lang::ErrorBox(
            Text("FormParaSet_Profile_OtherWindow").replace(QStringLiteral("%1"), loaded->window));
        return std::nullopt;
    }
    return loaded.Value();
}

std::vector<NamedValue> SettingsToLoad(const Profile& profile) {
    std::vector<NamedValue> out;
    bool hasIdentity = false;
    for (const NamedValue& v : profile.settings)
        hasIdentity = hasIdentity || WindowSettings::IsIdentity(v.name);
    // Identity settings (fixed addresses, Bluetooth name and PIN) belong to
    // one printer: copying them to another would give two printers one
    // address. They are loaded only when the user says so.
    const bool identity = hasIdentity && lang::ConfirmBox(Text("FormParaSet_Profile_AskIdentity"));
    for (const NamedValue& v : profile.settings)
        if (identity || !WindowSettings::IsIdentity(v.name))
            out.push_back(v);
    return out;
}

void ReportReadBack(const QString& lead, const std::vector<NamedValue>& written,
                    const std::vector<NamedValue>& read) {
    const QString first = lead.isEmpty() ? QString() : lead + QLatin1Char('\n');
    const std::vector<Difference> diff = Compare(written, read);
    if (diff.empty()) {
        lang::InfoBox(first + Text("FormParaSet_Verified"));
        return;
    }
    QStringList lines;
    for (const Difference& d : diff)
        lines << d.name + QStringLiteral(": ") + d.left + QStringLiteral(" -> ") + d.right;
    lang::ErrorBox(first + Text("FormParaSet_VerifyDiffers") + QLatin1Char('\n') + Listed(lines));
}

void ReportComparison(const std::vector<NamedValue>& shown, const Profile& profile) {
    const std::vector<Difference> diff = Compare(shown, profile.settings);
    if (diff.empty()) {
        lang::InfoBox(Text("FormParaSet_Profile_Same"));
        return;
    }
    QStringList lines;
    for (const Difference& d : diff)
        lines << DifferenceLine(d);
    lang::InfoBox(Text("FormParaSet_Profile_Differs") + QLatin1Char('\n') + Listed(lines));
}

void ReportUnread(const Failure& failure, const QStringList& unread) {
    Failure shown = failure;
    shown.detail.clear();
    if (shown.code < 0)
        shown.code = pellum::code::Ok;
    QString text = shown.Text();
    if (!unread.isEmpty())
        text += QLatin1Char('\n') + Text("FormParaSet_Err_Unread") + QLatin1Char('\n') +
                unread.join(QStringLiteral(", "));
    lang::ErrorBox(text);
}

} // namespace pellum::settingswindows
