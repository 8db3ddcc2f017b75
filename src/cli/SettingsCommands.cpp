// pellumctl settings: the settings of the model's settings window by control
// name, for block and key-value models alike, and settings profiles.
//
//   settings show [--json]                  one NAME=VALUE line per setting
//   settings set NAME=VALUE ...             stores values as the window would
//   settings export [--out FILE]            the settings as a profile
//   settings diff FILE                      printer against a profile (exit 3: they differ)
//   settings import FILE [--dry-run] [--only NAME,...] [--exclude NAME,...]
//                        [--include-identity] [--force]
#include "cli/CliCommon.h"

#include "core/PrinterSession.h"
#include "settings/Profiles.h"
#include "settings/WindowSettings.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstdio>
#include <memory>
#include <utility>

namespace pellumctl {

namespace {

using pellum::settings::Difference;
using pellum::settings::NamedValue;
using pellum::settings::WindowSettings;

// Exit code of "settings diff" when printer and file differ.
constexpr int kExitDiffer = 3;

int Failed(const pellum::Failure& failure) {
    const int exitCode = failure.code == pellum::settings::code::Refused ? kExitUsage : kExitFailed;
    pellum::Failure shown = failure;
    if (shown.code < 0) // the module's own codes have no library meaning
        shown.code = pellum::code::Ok;
    return Fail(shown.Text(), exitCode);
}

void Warn(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// The model's window, as the main window chooses it.
int OpenWindow(pellum::PrinterSession& session, std::unique_ptr<WindowSettings>* out) {
    if (!CreateSelectedPrinter(session))
        return kExitFailed;
    auto made = WindowSettings::ForSession(session);
    if (!made)
        return Failed(made.Error());
    *out = std::move(made.Value());
    return kExitOk;
}

int Read(pellum::PrinterSession& session, WindowSettings& settings) {
    if (auto read = settings.Read(session); !read) {
        if (!settings.unreadNames().isEmpty())
            Warn(QStringLiteral("settings not read: ") +
                 settings.unreadNames().join(QStringLiteral(", ")));
        return Failed(read.Error());
    }
    return kExitOk;
}

// The model's window, its settings read from the printer.
int OpenAndRead(pellum::PrinterSession& session, std::unique_ptr<WindowSettings>* out) {
    if (int rc = OpenWindow(session, out); rc != kExitOk)
        return rc;
    return Read(session, **out);
}

void PrintValues(const WindowSettings& settings) {
    for (const NamedValue& v : settings.Values())
        Print(v.name + QLatin1Char('=') + v.value);
}

void PrintJson(const WindowSettings& settings) {
    QJsonObject values;
    for (const NamedValue& v : settings.Values())
        values.insert(v.name, v.value);
    QJsonObject root;
    root.insert(QStringLiteral("model"), settings.model());
    root.insert(QStringLiteral("window"), settings.className());
    root.insert(QStringLiteral("settings"), values);
    Print(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
}

int SettingsShow(pellum::PrinterSession& session, const QStringList& args) {
    const bool json = args == QStringList{QStringLiteral("--json")};
    if (!args.isEmpty() && !json)
        return Fail(QStringLiteral("usage: settings show [--json]"), kExitUsage);
    std::unique_ptr<WindowSettings> settings;
    if (int rc = OpenAndRead(session, &settings); rc != kExitOk)
        return rc;
    if (json)
        PrintJson(*settings);
    else
        PrintValues(*settings);
    return kExitOk;
}

int SettingsSet(pellum::PrinterSession& session, const QStringList& args) {
    if (args.isEmpty())
        return Fail(QStringLiteral("usage: settings set NAME=VALUE ..."), kExitUsage);
    std::vector<NamedValue> assignments;
    for (const QString& a : args) {
        const auto eq = a.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return Fail(QStringLiteral("\"%1\" is no NAME=VALUE").arg(a), kExitUsage);
        assignments.push_back({a.left(eq), a.mid(eq + 1)});
    }
    std::unique_ptr<WindowSettings> settings;
    if (int rc = OpenWindow(session, &settings); rc != kExitOk)
        return rc;
    // A block window's entries do not depend on the printer's values: its
    // names and values are checked before the block is even read.
    if (!settings->keyValue()) {
        auto check = WindowSettings::ForWindow(settings->className(), settings->model());
        if (check)
            if (auto set = check.Value()->SetAll(assignments); !set)
                return Failed(set.Error());
    }
    if (int rc = Read(session, *settings); rc != kExitOk)
        return rc;
    // Every value is entered and checked before anything is sent: a refused
    // value sends nothing.
    if (auto set = settings->SetAll(assignments); !set)
        return Failed(set.Error());
    if (auto checked = settings->CheckWrite(); !checked)
        return Failed(checked.Error());
    if (auto written = settings->Write(session); !written)
        return Failed(written.Error());
    PrintValues(*settings);
    return kExitOk;
}

int SettingsExport(pellum::PrinterSession& session, const QStringList& args) {
    QString out;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--out") && i + 1 < args.size() && out.isEmpty())
            out = args[++i];
        else
            return Fail(QStringLiteral("usage: settings export [--out FILE]"), kExitUsage);
    }
    std::unique_ptr<WindowSettings> settings;
    if (int rc = OpenAndRead(session, &settings); rc != kExitOk)
        return rc;
    QString firmware;
    QString serial;
    pellum::settings::ReadIdentity(session, settings->keyValue(), &firmware, &serial);
    const pellum::settings::Profile profile =
        pellum::settings::MakeProfile(*settings, firmware, serial, QDateTime::currentDateTimeUtc());
    if (out.isEmpty()) {
        const QByteArray text = pellum::settings::ProfileText(profile);
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
        std::fflush(stdout);
        return kExitOk;
    }
    if (auto saved = pellum::settings::SaveProfile(out, profile); !saved)
        return Failed(saved.Error());
    return kExitOk;
}

QString DifferenceLine(const Difference& d) {
    return d.name + QStringLiteral(": ") + d.left + QStringLiteral(" -> ") + d.right +
           (d.identity ? QStringLiteral("  (identity)") : QString());
}

int SettingsDiff(pellum::PrinterSession& session, const QStringList& args) {
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
        return Fail(QStringLiteral("usage: settings diff FILE"), kExitUsage);
    auto profile = pellum::settings::LoadProfile(args[0]);
    if (!profile)
        return Failed(profile.Error());
    std::unique_ptr<WindowSettings> settings;
    if (int rc = OpenAndRead(session, &settings); rc != kExitOk)
        return rc;
    if (profile->window != settings->className())
        Warn(QStringLiteral("the file is of window %1, the printer's window is %2")
                 .arg(profile->window, settings->className()));
    const std::vector<Difference> diff =
        pellum::settings::Compare(settings->Values(), profile->settings);
    for (const Difference& d : diff)
        Print(DifferenceLine(d));
    return diff.empty() ? kExitOk : kExitDiffer;
}

QStringList NameList(const QString& text) {
    QStringList names;
    for (const QString& n : text.split(QLatin1Char(',')))
        if (!n.trimmed().isEmpty())
            names << n.trimmed();
    return names;
}

int SettingsImport(pellum::PrinterSession& session, const QStringList& args) {
    const QString usage =
        QStringLiteral("usage: settings import FILE [--dry-run] [--only NAME,...] "
                       "[--exclude NAME,...] [--include-identity] [--force]");
    QString file;
    bool dryRun = false;
    bool includeIdentity = false;
    bool force = false;
    std::optional<QStringList> only;
    QStringList exclude;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--dry-run"))
            dryRun = true;
        else if (a == QLatin1String("--include-identity"))
            includeIdentity = true;
        else if (a == QLatin1String("--force"))
            force = true;
        else if (a == QLatin1String("--only") && i + 1 < args.size())
            only = NameList(args[++i]);
        else if (a == QLatin1String("--exclude") && i + 1 < args.size())
            exclude += NameList(args[++i]);
        else if (!a.startsWith(QLatin1String("--")) && file.isEmpty())
            file = a;
        else
            return Fail(usage, kExitUsage);
    }
    if (file.isEmpty())
        return Fail(usage, kExitUsage);
    auto loaded = pellum::settings::LoadProfile(file);
    if (!loaded)
        return Failed(loaded.Error());
    const pellum::settings::Profile& profile = loaded.Value();
    // Names the options give must exist in the file: a misspelt name would
    // otherwise silently import nothing or everything.
    QSet<QString> inFile;
    for (const NamedValue& v : profile.settings)
        inFile.insert(v.name);
    for (const QString& n : only.value_or(QStringList()) + exclude)
        if (!inFile.contains(n))
            return Fail(QStringLiteral("%1: the file has no setting %2").arg(file, n), kExitUsage);

    std::unique_ptr<WindowSettings> settings;
    if (int rc = OpenAndRead(session, &settings); rc != kExitOk)
        return rc;
    if (profile.window != settings->className())
        return Fail(QStringLiteral("%1 holds the settings of window %2; this printer (%3) has "
                                   "window %4. Nothing was sent.")
                        .arg(file, profile.window, settings->model(), settings->className()));
    if (profile.model != settings->model() && !force)
        return Fail(QStringLiteral("%1 was saved from model %2; this printer is %3 (--force "
                                   "applies it anyway). Nothing was sent.")
                        .arg(file, profile.model, settings->model()));
    QString firmware;
    QString serial;
    pellum::settings::ReadIdentity(session, settings->keyValue(), &firmware, &serial);
    if (pellum::settings::FirmwareNewer(profile.firmware, firmware))
        Warn(QStringLiteral("warning: %1 comes from firmware %2, newer than this printer's %3")
                 .arg(file, profile.firmware, firmware));

    // The settings to apply: those that differ, by the options.
    const std::vector<NamedValue> before = settings->Values();
    std::vector<NamedValue> wanted;
    std::vector<Difference> changes;
    for (const Difference& d : pellum::settings::Compare(before, profile.settings)) {
        if (!settings->Value(d.name)) {
            Warn(QStringLiteral("%1: this printer has no setting %2; left out").arg(file, d.name));
            continue;
        }
        if (!inFile.contains(d.name))
            continue; // the printer has it, the file does not
        if (only && !only->contains(d.name))
            continue;
        if (exclude.contains(d.name))
            continue;
        if (d.identity && !includeIdentity && !(only && only->contains(d.name)))
            continue;
        wanted.push_back({d.name, d.right});
        changes.push_back(d);
    }
    if (auto set = settings->SetAll(wanted); !set)
        return Failed(set.Error());
    if (auto checked = settings->CheckWrite(); !checked)
        return Failed(checked.Error());
    for (const Difference& d : changes)
        Print(DifferenceLine(d));
    if (changes.empty()) {
        Print(QStringLiteral("nothing to change"));
        return kExitOk;
    }
    if (dryRun)
        return kExitOk;
    if (auto written = settings->Write(session); !written)
        return Failed(written.Error());

    // Read back and compare every written setting.
    auto again = WindowSettings::ForWindow(settings->className(), settings->model());
    if (!again)
        return Failed(again.Error());
    std::unique_ptr<WindowSettings> check = std::move(again.Value());
    if (auto read = check->Read(session); !read)
        return Failed(read.Error());
    QStringList differ;
    for (const NamedValue& w : wanted) {
        const QString now = check->Value(w.name).value_or(QString());
        const QString meant = settings->Value(w.name).value_or(w.value);
        if (now != meant)
            differ << QStringLiteral("%1: written %2, reads %3").arg(w.name, meant, now);
    }
    if (!differ.isEmpty()) {
        Warn(QStringLiteral("settings that did not read back as written:"));
        for (const QString& line : differ)
            Warn(line);
        return kExitFailed;
    }
    Print(QStringLiteral("written and verified"));
    return kExitOk;
}

} // namespace

QList<Command> SettingsCommands() {
    return {
        {QStringLiteral("settings"),
         QStringLiteral(
             "settings show [--json]  every setting of the model's window, name=value\n"
             "settings set NAME=VALUE ...  store settings as the window would\n"
             "settings export [--out FILE]  the settings as a profile file\n"
             "settings diff FILE  printer against a profile: NAME: PRINTER -> FILE (exit 3: "
             "they differ)\n"
             "settings import FILE [--dry-run] [--only NAME,...] [--exclude NAME,...] "
             "[--include-identity] [--force]  apply a profile, read back and compare"),
         [](pellum::PrinterSession& session, const QStringList& args) {
             const QString verb = args.value(0);
             const QStringList rest = args.mid(1);
             if (verb == QLatin1String("show"))
                 return SettingsShow(session, rest);
             if (verb == QLatin1String("set"))
                 return SettingsSet(session, rest);
             if (verb == QLatin1String("export"))
                 return SettingsExport(session, rest);
             if (verb == QLatin1String("diff"))
                 return SettingsDiff(session, rest);
             if (verb == QLatin1String("import"))
                 return SettingsImport(session, rest);
             return Fail(QStringLiteral("usage: settings show|set|export|diff|import ..."),
                         kExitUsage);
         }},
    };
}

} // namespace pellumctl
