// What every settings window shares beyond its table: the profile buttons
// (Save to file, Load from file, Compare with file), the marks on fields a
// loaded profile changed, the read-back report after Set, and exchanges run
// off the user-interface thread so that the window keeps repainting.
#pragma once

#include "settings/Profiles.h"
#include "settings/WindowSettings.h"

#include <QString>

#include <functional>
#include <vector>

class QPushButton;
class QWidget;

namespace pellum::settingswindows {

using settings::Difference;
using settings::NamedValue;
using settings::Profile;

// Runs `work` on a worker thread while `window` is disabled and shows the
// busy cursor; the window keeps repainting meanwhile. Returns when the work
// is done. Dialogs the work shows are handed to the user-interface thread.
void RunBusy(QWidget* window, const std::function<void()>& work);

struct ProfileButtons {
    QPushButton* save = nullptr;
    QPushButton* load = nullptr;
    QPushButton* compare = nullptr;
};
// The three buttons (btnSaveProfile, btnLoadProfile, btnCompareProfile) with
// their texts, not yet placed.
ProfileButtons MakeProfileButtons(QWidget* window);
// Their texts in the current language.
void SetProfileButtonTexts(const ProfileButtons& buttons);
// Places them in one row at `top`, from `left` to `right`; the height used.
int PlaceProfileButtons(const ProfileButtons& buttons, int left, int right, int top);

// The file names the user picks; "" when cancelled. Tests replace the
// picker.
using FilePicker = std::function<QString(bool save)>;
QString PickProfileFile(QWidget* window, bool save);
void SetFilePickerForTests(FilePicker picker);

// Marks a control whose value a loaded profile changed (a coloured frame and
// the property "profileChanged"), or clears the mark.
void MarkChanged(QWidget* control, bool changed);

// Saves the shown values as a profile (reads the printer's firmware version
// and serial number for the header); shows the failure.
void SaveShownValues(QWidget* window, PrinterSession& session, const Profile& shown);
// Loads a profile for `className`; shows why not and returns nothing when it
// does not fit.
std::optional<Profile> LoadFittingProfile(QWidget* window, const QString& className);
// The settings to load from a profile: identity settings only when the user
// agrees.
std::vector<NamedValue> SettingsToLoad(const Profile& profile);

// After a write: `lead` (the write's own message) and "written and
// verified", or the settings that read back otherwise.
void ReportReadBack(const QString& lead, const std::vector<NamedValue>& written,
                    const std::vector<NamedValue>& read);
// The comparison of the window with a file.
void ReportComparison(const std::vector<NamedValue>& shown, const Profile& profile);
// The settings that could not be read.
void ReportUnread(const Failure& failure, const QStringList& unread);

} // namespace pellum::settingswindows
