// pellumctl fleet status/run/apply and discover: many printers at once.
//
// "fleet status" probes every chosen printer-list entry on worker threads.
// "fleet run" and "fleet apply" run one pellumctl per printer as a child
// process (`--printer N` plus the command), so any single-printer command
// works unchanged and each printer's output is captured apart from the
// others'. One printer's failure never stops the rest; the exit code is 0
// only when every printer succeeded.
#include "cli/CliCommon.h"

#include "core/ProgramFiles.h"
#include "fleet/Discovery.h"
#include "fleet/PrinterSelection.h"
#include "fleet/ParallelRun.h"
#include "fleet/PrinterProbe.h"
#include "shell/PrinterList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pellumctl {

namespace {

constexpr int kDefaultJobs = 8;
constexpr int kMaxJobs = 256;

// A JSON string literal (quotes, backslashes and control characters escaped).
QString JsonString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString JsonStringOrNull(const QString& text) {
    return text.isEmpty() ? QStringLiteral("null") : JsonString(text);
}

// Options shared by the fleet commands.
struct FleetOptions {
    QString printers = QStringLiteral("all");
    int jobs = kDefaultJobs;
    bool json = false;
    bool dryRun = false;
    QStringList positional; // what is left (apply's PROFILE)
    QStringList command;    // run's COMMAND ARGS after "--"
};

bool ParseJobs(const QString& text, int* jobs, QString* error) {
    bool ok = false;
    *jobs = text.toInt(&ok);
    if (!ok || *jobs < 1 || *jobs > kMaxJobs) {
        *error = QStringLiteral("--jobs needs a number from 1 to %1").arg(kMaxJobs);
        return false;
    }
    return true;
}

// Parses the options `allowed` names ("--json", "--dry-run", "--"); false with
// the reason printed.
bool ParseFleetOptions(const QString& command, const QStringList& args, const QStringList& allowed,
                       FleetOptions* options) {
    QString error;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                error = a + QStringLiteral(" needs a value");
                return QString();
            }
            return args[++i];
        };
        if (a == QLatin1String("--printers")) {
            options->printers = value();
        } else if (a == QLatin1String("--jobs")) {
            const QString v = value();
            if (error.isEmpty())
                ParseJobs(v, &options->jobs, &error);
        } else if (a == QLatin1String("--json") && allowed.contains(a)) {
            options->json = true;
        } else if (a == QLatin1String("--dry-run") && allowed.contains(a)) {
            options->dryRun = true;
        } else if (a == QLatin1String("--") && allowed.contains(a)) {
            options->command = args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option ") + a;
        } else {
            options->positional.append(a);
        }
        if (!error.isEmpty()) {
            Fail(command + QStringLiteral(": ") + error, kExitUsage);
            return false;
        }
    }
    return true;
}

// The chosen entries of PrinterList.txt, or false with the reason printed.
bool ChooseEntries(const QString& command, const QString& spec, QList<PrinterList::Entry>* all,
                   QList<int>* chosen) {
    *all = PrinterList::ReadEntries(PrinterList::FilePath());
    QString error;
    if (!pellum::fleet::ParseEntrySpec(spec, static_cast<int>(all->size()), chosen, &error)) {
        Fail(command + QStringLiteral(": ") + error, kExitUsage);
        return false;
    }
    if (chosen->isEmpty()) {
        Fail(command + QStringLiteral(": PrinterList.txt has no entries"), kExitFailed);
        return false;
    }
    return true;
}

// Text padded to a column width.
QString Cell(const QString& text, int width) {
    return text.leftJustified(width, QLatin1Char(' '));
}

// ---- fleet status ----------------------------------------------------------

int FleetStatus(const QStringList& args) {
    FleetOptions options;
    if (!ParseFleetOptions(QStringLiteral("fleet status"), args, {QStringLiteral("--json")},
                           &options))
        return kExitUsage;
    if (!options.positional.isEmpty())
        return Fail(QStringLiteral("fleet status: unexpected argument ") + options.positional[0],
                    kExitUsage);
    QList<PrinterList::Entry> entries;
    QList<int> chosen;
    if (!ChooseEntries(QStringLiteral("fleet status"), options.printers, &entries, &chosen))
        return chosen.isEmpty() && entries.isEmpty() ? kExitFailed : kExitUsage;

    std::vector<pellum::fleet::PrinterIdentity> results(static_cast<std::size_t>(chosen.size()));
    pellum::fleet::RunParallel(static_cast<int>(chosen.size()), options.jobs, [&](int i) {
        const PrinterList::Entry& e = entries[chosen[i] - 1];
        pellum::PrinterTarget target;
        target.model = e.model;
        target.port = e.port;
        results[static_cast<std::size_t>(i)] = pellum::fleet::ProbePrinter(target);
    });

    int online = 0;
    for (const auto& r : results)
        online += r.online ? 1 : 0;
    const int total = static_cast<int>(chosen.size());

    if (options.json) {
        QString out = QStringLiteral("{\"printers\":[");
        for (int i = 0; i < total; ++i) {
            const PrinterList::Entry& e = entries[chosen[i] - 1];
            const auto& r = results[static_cast<std::size_t>(i)];
            if (i > 0)
                out += QLatin1Char(',');
            out += QStringLiteral("{\"entry\":%1,\"model\":%2,\"port\":%3,\"online\":%4,"
                                  "\"emulation\":%5,\"firmware\":%6,\"serial\":%7,\"error\":%8}")
                       .arg(chosen[i])
                       .arg(JsonString(e.model), JsonString(e.port),
                            r.online ? QStringLiteral("true") : QStringLiteral("false"),
                            JsonStringOrNull(pellum::fleet::EmulationName(r.emulation)),
                            JsonStringOrNull(r.firmware), JsonStringOrNull(r.serial),
                            r.online ? QStringLiteral("null") : JsonString(r.error.Text()));
        }
        out += QStringLiteral("],\"summary\":{\"total\":%1,\"online\":%2,\"offline\":%3}}")
                   .arg(total)
                   .arg(online)
                   .arg(total - online);
        Print(out);
    } else {
        Print(Cell(QStringLiteral("#"), 4) + Cell(QStringLiteral("MODEL"), 18) +
              Cell(QStringLiteral("PORT"), 26) + Cell(QStringLiteral("STATUS"), 9) +
              Cell(QStringLiteral("EMULATION"), 10) + Cell(QStringLiteral("FIRMWARE"), 16) +
              QStringLiteral("SERIAL / ERROR"));
        for (int i = 0; i < total; ++i) {
            const PrinterList::Entry& e = entries[chosen[i] - 1];
            const auto& r = results[static_cast<std::size_t>(i)];
            Print(Cell(QString::number(chosen[i]), 4) + Cell(e.model, 18) + Cell(e.port, 26) +
                  Cell(r.online ? QStringLiteral("online") : QStringLiteral("offline"), 9) +
                  Cell(pellum::fleet::EmulationName(r.emulation), 10) + Cell(r.firmware, 16) +
                  (r.online ? r.serial : r.error.Text()));
        }
        Print(QStringLiteral("%1 printers: %2 online, %3 offline")
                  .arg(total)
                  .arg(online)
                  .arg(total - online));
    }
    return online == total ? kExitOk : kExitFailed;
}

// ---- fleet run / apply -----------------------------------------------------

struct ChildRun {
    int exitCode = -1;
    QString output;
    QString error; // why the child did not run to its end
};

// The global options a child gets from this run (not the printer choice).
QStringList ForwardedOptions() {
    QStringList forwarded;
    const GlobalOptions& o = Options();
    if (!o.filesFolder.isEmpty())
        forwarded << QStringLiteral("--files") << QFileInfo(o.filesFolder).absoluteFilePath();
    if (o.family >= 0)
        forwarded << QStringLiteral("--family") << QString::number(o.family);
    if (!o.lib.isEmpty())
        forwarded << QStringLiteral("--lib") << o.lib;
    if (o.yes)
        forwarded << QStringLiteral("--yes");
    return forwarded;
}

ChildRun RunChild(int entry, const QStringList& command) {
    ChildRun run;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setStandardInputFile(QProcess::nullDevice());
    QStringList arguments = ForwardedOptions();
    arguments << QStringLiteral("--printer") << QString::number(entry);
    arguments += command;
    // PELLUMCTL_FLEET_CHILD names another program to run per printer (a
    // wrapper, or a stand-in in tests); it gets the same arguments.
    const QString program = qEnvironmentVariableIsEmpty("PELLUMCTL_FLEET_CHILD")
                                ? QCoreApplication::applicationFilePath()
                                : qEnvironmentVariable("PELLUMCTL_FLEET_CHILD");
    child.start(program, arguments);
    if (!child.waitForStarted()) {
        run.error = child.errorString();
        return run;
    }
    child.waitForFinished(-1);
    run.output = QString::fromLocal8Bit(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit)
        run.error = QStringLiteral("stopped by a signal");
    else
        run.exitCode = child.exitCode();
    return run;
}

// Runs `command` on every chosen printer; prints the table and the summary.
int RunOnFleet(const QString& name, const FleetOptions& options, const QStringList& command) {
    QList<PrinterList::Entry> entries;
    QList<int> chosen;
    if (!ChooseEntries(name, options.printers, &entries, &chosen))
        return entries.isEmpty() ? kExitFailed : kExitUsage;
    std::vector<ChildRun> runs(static_cast<std::size_t>(chosen.size()));
    pellum::fleet::RunParallel(static_cast<int>(chosen.size()), options.jobs, [&](int i) {
        runs[static_cast<std::size_t>(i)] = RunChild(chosen[i], command);
    });
    int succeeded = 0;
    for (int i = 0; i < chosen.size(); ++i) {
        const PrinterList::Entry& e = entries[chosen[i] - 1];
        const ChildRun& run = runs[static_cast<std::size_t>(i)];
        const bool ok = run.error.isEmpty() && run.exitCode == 0;
        succeeded += ok ? 1 : 0;
        QString status = ok ? QStringLiteral("ok") : QStringLiteral("FAILED");
        status += run.error.isEmpty() ? QStringLiteral(" (exit %1)").arg(run.exitCode)
                                      : QStringLiteral(" (%1)").arg(run.error);
        Print(Cell(QString::number(chosen[i]), 4) + Cell(e.model, 18) + Cell(e.port, 26) + status);
        QString output = run.output;
        if (output.endsWith(QLatin1Char('\n')))
            output.chop(1);
        if (!output.isEmpty())
            for (const QString& line : output.split(QLatin1Char('\n')))
                Print(QStringLiteral("    ") + line);
    }
    const int total = static_cast<int>(chosen.size());
    Print(QStringLiteral("%1 printers: %2 succeeded, %3 failed")
              .arg(total)
              .arg(succeeded)
              .arg(total - succeeded));
    return succeeded == total ? kExitOk : kExitFailed;
}

int FleetRun(const QStringList& args) {
    FleetOptions options;
    if (!ParseFleetOptions(QStringLiteral("fleet run"), args, {QStringLiteral("--")}, &options))
        return kExitUsage;
    if (!options.positional.isEmpty())
        return Fail(QStringLiteral("fleet run: unexpected argument ") + options.positional[0] +
                        QStringLiteral(" (the command goes after --)"),
                    kExitUsage);
    if (options.command.isEmpty())
        return Fail(QStringLiteral("fleet run needs -- COMMAND ARGS..."), kExitUsage);
    if (options.command.first() == QLatin1String("fleet") ||
        options.command.first() == QLatin1String("discover"))
        return Fail(QStringLiteral("fleet run: ") + options.command.first() +
                        QStringLiteral(" is not a single-printer command"),
                    kExitUsage);
    return RunOnFleet(QStringLiteral("fleet run"), options, options.command);
}

int FleetApply(const QStringList& args) {
    FleetOptions options;
    if (!ParseFleetOptions(QStringLiteral("fleet apply"), args, {QStringLiteral("--dry-run")},
                           &options))
        return kExitUsage;
    if (options.positional.size() != 1)
        return Fail(QStringLiteral("fleet apply needs one PROFILE"), kExitUsage);
    const QFileInfo profile(options.positional[0]);
    if (!profile.isFile())
        return Fail(QStringLiteral("fleet apply: no profile file ") + options.positional[0],
                    kExitFailed);
    // The profile import of each printer; identity settings (address, Bluetooth
    // name and PIN) are never included, so no two printers get one address.
    QStringList command{QStringLiteral("settings"), QStringLiteral("import"),
                        profile.absoluteFilePath()};
    if (options.dryRun)
        command << QStringLiteral("--dry-run");
    return RunOnFleet(QStringLiteral("fleet apply"), options, command);
}

int Fleet(pellum::PrinterSession&, const QStringList& args) {
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("status"))
        return FleetStatus(rest);
    if (sub == QLatin1String("run"))
        return FleetRun(rest);
    if (sub == QLatin1String("apply"))
        return FleetApply(rest);
    return Fail(QStringLiteral("fleet needs status, run or apply"), kExitUsage);
}

// ---- discover --------------------------------------------------------------

int Discover(pellum::PrinterSession&, const QStringList& args) {
    pellum::fleet::NetworkScan scan;
    scan.jobs = 32;
    bool json = false;
    bool local = true;
    QString net;
    QString error;
    for (int i = 0; i < args.size() && error.isEmpty(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--net") && hasValue) {
            net = args[++i];
            if (!pellum::fleet::ParseNetwork(net, &scan.hosts, &error))
                break;
        } else if (a == QLatin1String("--port") && hasValue) {
            pellum::fleet::ParsePortRange(args[++i], &scan.firstPort, &scan.lastPort, &error);
        } else if (a == QLatin1String("--timeout") && hasValue) {
            bool ok = false;
            scan.timeoutMs = args[++i].toInt(&ok);
            if (!ok || scan.timeoutMs < 1 || scan.timeoutMs > 60000)
                error = QStringLiteral("--timeout needs milliseconds from 1 to 60000");
        } else if (a == QLatin1String("--jobs") && hasValue) {
            ParseJobs(args[++i], &scan.jobs, &error);
        } else if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--no-local")) {
            local = false;
        } else {
            error = QStringLiteral("unexpected argument ") + a;
        }
    }
    if (error.isEmpty() && net.isEmpty() && !local)
        error = QStringLiteral("nothing to search: give --net or leave out --no-local");
    if (!error.isEmpty())
        return Fail(QStringLiteral("discover: ") + error, kExitUsage);

    QList<pellum::fleet::FoundPrinter> found;
    if (!net.isEmpty())
        found = pellum::fleet::DiscoverNetwork(scan);
    if (local)
        found += pellum::fleet::DiscoverLocal(
            pellum::fleet::LocalPortStrings(PrinterList::EnumSystemPorts(QStringLiteral("COM"))),
            scan.jobs);

    if (json) {
        QString out = QStringLiteral("{\"printers\":[");
        for (int i = 0; i < found.size(); ++i) {
            const auto& f = found[i];
            if (i > 0)
                out += QLatin1Char(',');
            out += QStringLiteral("{\"address\":%1,\"port\":%2,\"portType\":%3,\"portString\":%4,"
                                  "\"emulation\":%5,\"firmware\":%6,\"serial\":%7}")
                       .arg(JsonString(f.address),
                            f.tcpPort ? QString::number(f.tcpPort) : QStringLiteral("null"),
                            JsonString(f.portType), JsonString(f.portString),
                            JsonStringOrNull(pellum::fleet::EmulationName(f.identity.emulation)),
                            JsonStringOrNull(f.identity.firmware),
                            JsonStringOrNull(f.identity.serial));
        }
        out += QStringLiteral("],\"summary\":{\"found\":%1}}").arg(found.size());
        Print(out);
    } else {
        for (const auto& f : found)
            Print(Cell(f.address, 16) +
                  Cell(f.tcpPort ? QString::number(f.tcpPort) : QStringLiteral("-"), 7) +
                  Cell(pellum::fleet::EmulationName(f.identity.emulation), 10) +
                  Cell(f.identity.firmware, 16) + f.identity.serial);
        std::fprintf(stderr, "%d printers found\n", static_cast<int>(found.size()));
    }
    return kExitOk;
}

} // namespace

QList<Command> FleetCommands() {
    return {
        {QStringLiteral("fleet"),
         QStringLiteral(
             "fleet status [--printers SPEC] [--jobs N] [--json]  probe the chosen printer-list "
             "entries (SPEC: all or 1,3-5)\n"
             "fleet run [--printers SPEC] [--jobs N] -- COMMAND ARGS...  run a command on each "
             "printer\n"
             "fleet apply PROFILE [--printers SPEC] [--jobs N] [--dry-run]  import a profile "
             "into each printer (identity settings never)"),
         Fleet},
        {QStringLiteral("discover"),
         QStringLiteral("discover --net ADDRESS/PREFIX [--port P|P-Q] [--timeout MS] [--jobs N] "
                        "[--json] [--no-local]  find printers on the network (/16 at most) and "
                        "the local ports"),
         Discover},
    };
}

} // namespace pellumctl
