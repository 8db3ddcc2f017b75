// The settings of a model's settings window without widgets.
//
// Both kinds of settings window are served: the block windows (the window's
// table in SettingsTables over the 256-byte parameter block) and the two
// key-value windows (KvSettings over getval / setval). A WindowSettings reads
// every setting the window shows, gives it as control name -> value as the
// window shows it, takes new values by name with the window's own rules and
// refusals, and writes them the way the window's Set does. pellumctl, the
// profile files and the windows' Save / Load / Compare all go through it.
#pragma once

#include "core/PrinterSession.h"
#include "core/Result.h"
#include "settings/ParameterBlock.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace KvSettings {
class KvSettingsModel;
}
namespace SettingsTables {
class WindowModel;
}

namespace pellum::settings {

using ParameterBlockProtocol::ParameterBlock;

struct NamedValue {
    QString name;  // control name (an address row: txtIP1 ... txtIP4)
    QString value; // as the window shows it
};

// Failures of this module that are no printer error.
namespace code {
// A value the window would not take (wrong name, out of range, wrong PIN).
constexpr std::int32_t Refused = -20;
// Some settings could not be read; nothing may be written from them.
constexpr std::int32_t Unread = -21;
} // namespace code

class WindowSettings {
public:
    virtual ~WindowSettings() = default;

    // The window the main window opens for the session's model (the firmware
    // check of the Poplar, Quince and Sumac models asks the printer). A model
    // with no settings window is a failure.
    static Result<std::unique_ptr<WindowSettings>> ForSession(PrinterSession& session);
    // The settings of a named window class for a model, without a printer
    // (a profile file names both).
    static Result<std::unique_ptr<WindowSettings>> ForWindow(const QString& className,
                                                             const QString& model);

    virtual QString className() const = 0;
    virtual bool keyValue() const = 0;
    const QString& model() const { return m_model; }

    // Reads every setting from the printer. On a failure nothing of what
    // came is kept as a value: values stay as they were, and a key-value
    // read names the settings that did not answer (unreadNames()).
    virtual Result<void> Read(PrinterSession& session) = 0;
    bool haveRead() const { return m_read; }
    // Settings a failed read could not get (their controls' names).
    const QStringList& unreadNames() const { return m_unread; }

    // The settings the window shows for this printer, in the window's order.
    virtual std::vector<NamedValue> Values() const = 0;
    QStringList Names() const;
    std::optional<QString> Value(const QString& name) const;
    // Identity settings: fixed addresses and the Bluetooth name and PIN. A
    // profile applied to another printer leaves them alone unless asked.
    static bool IsIdentity(const QString& name);

    // Sets a value the way a user would in the window; a refusal names the
    // setting and why (code::Refused). Nothing is sent.
    virtual Result<void> Set(const QString& name, const QString& value) = 0;
    // Several values, in the order in which the window's own handlers need
    // them (an emulation before its density, a paper type before its
    // detection method); stops at the first refusal.
    Result<void> SetAll(const std::vector<NamedValue>& values);
    // The checks of the window's Set (PIN length, ranges, numbers) on the
    // current values, without sending.
    virtual Result<void> CheckWrite() const = 0;
    // Writes the current values as the window's Set does (checked first;
    // refused when the settings were not read).
    virtual Result<void> Write(PrinterSession& session) = 0;

    // The block of a block window as last read or written (nullptr for a
    // key-value window).
    virtual const ParameterBlock* block() const { return nullptr; }

protected:
    explicit WindowSettings(QString model) : m_model(std::move(model)) {}
    // Names whose values other settings depend on, set first by SetAll.
    virtual QStringList LeadingNames() const { return {}; }

    QString m_model;
    bool m_read = false;
    QStringList m_unread;
};

// The values a window's model shows, by control name, in the window's
// order; and a value set by name with the key-value window's rules. The
// windows use these on their own models, WindowSettings on its.
std::vector<NamedValue> ShownValues(const SettingsTables::WindowModel& model);
std::vector<NamedValue> ShownValues(const KvSettings::KvSettingsModel& model);
Result<void> SetShownValue(KvSettings::KvSettingsModel& model, const QString& name,
                           const QString& value);

// The key-value window's exchanges on a model of its own: every setting
// read (a printer that stops answering leaves the rest unread: `unread`
// names them and the read fails), and every setting written with setval,
// then the printer restarted.
Result<void> ReadKvSettings(PrinterSession& session, KvSettings::KvSettingsModel& model,
                            QStringList* unread);
Result<void> WriteKvSettings(PrinterSession& session, const KvSettings::KvSettingsModel& model);

// Compares two sets of values by name: the names whose values differ (or
// that only one side has), in the order of `left`.
struct Difference {
    QString name;
    QString left;  // "" when absent
    QString right; // "" when absent
    bool identity = false;
};
std::vector<Difference> Compare(const std::vector<NamedValue>& left,
                                const std::vector<NamedValue>& right);

} // namespace pellum::settings
