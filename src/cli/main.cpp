// pellumctl: the program's modules without windows, for scripts and fleets
// of printers.
//
//   pellumctl [global options] COMMAND [arguments]
//
// The global options are defined in one table (GlobalOptionTable, in
// CommandLine.cpp) and may stand anywhere on the line; the commands come
// from the lists of each area joined below. --help, the man page and the
// bash completion are made from the same lists.
#include "cli/CliCommon.h"
#include "cli/CommandLine.h"

#include "core/ExchangeLog.h"
#include "core/Family.h"
#include "core/Localization.h"
#include "core/ModelLists.h"
#include "core/PrinterSession.h"
#include "core/ProgramFiles.h"
#include "core/TextTools.h"
#include "platform/ProgramFolder.h"
#include "platform/UserDialogs.h"
#include "shell/PrinterList.h"
#include "shell/StartUp.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <optional>

namespace {

pellumctl::GlobalOptions g_options;

void PrintText(const QString& text, FILE* to) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
}

// Sets the selected printer from the options, as a printer-list selection
// would: model, library model name, port, family.
int SelectPrinter(pellum::PrinterTarget* printer) {
    if (g_options.printerEntry > 0) {
        const auto read = PrinterList::ReadPrinterList(PrinterList::FilePath());
        if (!read)
            return pellumctl::Fail(read.Error().Text());
        const auto& entries = *read;
        if (g_options.printerEntry > entries.size())
            return pellumctl::Fail(QStringLiteral("PrinterList.txt has no entry %1 (it has %2)")
                                       .arg(g_options.printerEntry)
                                       .arg(entries.size()),
                                   pellumctl::kExitUsage);
        const auto& e = entries[g_options.printerEntry - 1];
        printer->model = e.model;
        printer->port = e.port;
    }
    if (!g_options.model.isEmpty())
        printer->model = g_options.model;
    if (!g_options.port.isEmpty())
        printer->port = g_options.port;
    printer->libraryModel = pellum::text::ReadIniString(
        pellum::files::kMapFile, QStringLiteral("Map"), printer->model.trimmed());
    if (printer->libraryModel.isEmpty())
        printer->libraryModel = pellum::files::kDefaultSdkModel;
    printer->family = g_options.family >= 0 ? g_options.family : pellum::FamilyTSPL;
    return pellumctl::kExitOk;
}

} // namespace

namespace pellumctl {
const GlobalOptions& Options() {
    return g_options;
}
} // namespace pellumctl

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();

    QList<pellumctl::Command> commands = pellumctl::ConnectionCommands();
    commands += pellumctl::KeyValueCommands();
    commands += pellumctl::BlockCommands();
    commands += pellumctl::SettingsCommands();
    commands += pellumctl::DiagnosticsCommands();
    commands += pellumctl::DownloadCommands();
    commands += pellumctl::FleetCommands();

    // Made at build time into the program folder: pellumctl.1 and
    // pellumctl-completion.bash.
    if (args.size() == 1 && args[0] == QLatin1String("--print-man")) {
        PrintText(pellumctl::ManPage(commands), stdout);
        return pellumctl::kExitOk;
    }
    if (args.size() == 1 && args[0] == QLatin1String("--print-completion")) {
        PrintText(pellumctl::BashCompletion(commands), stdout);
        return pellumctl::kExitOk;
    }

    QString error;
    pellumctl::CommandLine line;
    if (!pellumctl::ReadCommandLine(args, commands, &g_options, &line, &error)) {
        std::fprintf(stderr, "pellumctl: %s\n", qPrintable(error));
        PrintText(pellumctl::HelpText(commands), stderr);
        return pellumctl::kExitUsage;
    }
    const pellumctl::Command* command = pellumctl::FindCommand(commands, line.command);
    if (line.help && (command || line.command.isEmpty())) {
        PrintText(command ? pellumctl::CommandHelpText(*command) : pellumctl::HelpText(commands),
                  stdout);
        return pellumctl::kExitOk;
    }
    if (!command) {
        std::fprintf(stderr, "pellumctl: unknown command %s\n", qPrintable(line.command));
        PrintText(pellumctl::HelpText(commands), stderr);
        return pellumctl::kExitUsage;
    }
    // A form that reads --json itself gets it also when it stood before the
    // command. Any other form without JSON is refused before anything is
    // sent: a script asking for JSON must not get text it would take for a
    // broken object.
    if (g_options.json &&
        pellumctl::FormTakesOption(*command, line.args, QStringLiteral("--json")) &&
        !line.args.contains(QStringLiteral("--json")))
        line.args.append(QStringLiteral("--json"));
    if (g_options.json && !pellumctl::HasJsonForm(*command, line.args)) {
        std::fprintf(stderr, "pellumctl: --json works with %s, not with this command\n",
                     qPrintable(pellumctl::JsonForms(commands)));
        return pellumctl::kExitUsage;
    }

    StartUp::InitialiseFolders(pellum::ExecutableFolder(), g_options.filesFolder);
    StartUp::InitialiseLanguage();
    pellum::models::CacheModelLists();
    static pellum::ConsoleDialogs dialogs(g_options.yes);
    pellum::SetDialogs(&dialogs);
    for (const QString& problem : StartUp::LoadLibraries())
        std::fprintf(stderr, "pellumctl: %s\n", qPrintable(problem));
    pellum::PrinterTarget printer;
    if (int rc = SelectPrinter(&printer); rc != pellumctl::kExitOk)
        return rc;

    // The exchange log and the timing policy apply to every session the
    // command makes.
    pellum::SessionDefaults defaults;
    pellum::ParseTiming(g_options.timing.isEmpty() ? QStringLiteral("fixed") : g_options.timing,
                        &defaults.timing);
    QFile logFile(g_options.logFile);
    std::optional<pellum::ExchangeLogWriter> log;
    if (!g_options.logFile.isEmpty()) {
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return pellumctl::Fail(g_options.logFile + QStringLiteral(": ") +
                                   logFile.errorString());
        log.emplace([&logFile](const QString& line) {
            logFile.write((line + QLatin1Char('\n')).toUtf8());
            logFile.flush();
        });
        log->Begin(defaults.timing);
        defaults.observer = &*log;
    }
    pellum::SetDefaultsForNewSessions(defaults);

    // The command's conversation with the printer; it ends (port closed,
    // library objects destroyed) when the command returns.
    pellum::PrinterSession session(printer);
    return command->run(session, line.args);
}
