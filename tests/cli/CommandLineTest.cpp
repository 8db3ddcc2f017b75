// pellumctl's command-line reader and the texts made from the command lists,
// on a small command list of their own: global options anywhere, the
// command's own options and values left alone, "--", and a new command or
// option appearing in --help, the man page and the completion by itself.
#include "cli/CommandLine.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Word lists show as words when an expectation fails.
static void PrintTo(const QList<QString>& words, std::ostream* os) {
    *os << '[' << words.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace pellumctl {

// The program defines these in its main(); the reader does not use them.
const GlobalOptions& Options() {
    static GlobalOptions options;
    return options;
}

namespace {

int Nothing(pellum::PrinterSession&, const QStringList&) {
    return 0;
}

QList<Command> TestCommands() {
    return {
        {QStringLiteral("send"),
         QStringLiteral("send --hex \"1B 1B 08\" | --text TEXT [--read N]  write bytes"), Nothing},
        {QStringLiteral("files"),
         QStringLiteral("files list [bitmaps|fonts]  stored files\n"
                        "files download PICTURE [--name NAME] [--ram]  store a picture\n"
                        "    with a second line of description"),
         Nothing,
         {QStringLiteral("list")}},
        // A command with an option named like a global one.
        {QStringLiteral("discover"),
         QStringLiteral("discover [--port PORT] [--yes]  look for printers"), Nothing},
        {QStringLiteral("info"), QStringLiteral("info  printer information"), Nothing, {QString()}},
        // A command that reads "--" and --json itself.
        {QStringLiteral("fleet"),
         QStringLiteral("fleet run [--jobs N] -- COMMAND ARGS...  run a command on each\n"
                        "fleet status [--json]  probe"),
         Nothing},
    };
}

struct Read {
    bool ok = false;
    QString error;
    GlobalOptions options;
    CommandLine line;
};

Read ReadLine(const QStringList& args) {
    Read r;
    r.ok = ReadCommandLine(args, TestCommands(), &r.options, &r.line, &r.error);
    return r;
}

TEST(PellumctlCommandLine, GlobalOptionsAnywhereCommandArgumentsUntouched) {
    const struct {
        QStringList args;
        QString command;
        QStringList commandArgs;
        QString model;
        QString port;
        bool yes;
        bool json;
    } cases[] = {
        {{"--model", "M", "send", "--hex", "00"}, "send", {"--hex", "00"}, "M", "", false, false},
        {{"send", "--hex", "00", "--model", "M", "--yes"},
         "send",
         {"--hex", "00"},
         "M",
         "",
         true,
         false},
        // The value of the command's option is never read as an option.
        {{"send", "--text", "--yes"}, "send", {"--text", "--yes"}, "", "", false, false},
        {{"send", "--hex", "--model", "--port", "P"},
         "send",
         {"--hex", "--model"},
         "",
         "P",
         false,
         false},
        // "--" hands the rest to the command as it is.
        {{"send", "--read", "2", "--", "--text", "--yes", "--model", "M"},
         "send",
         {"--read", "2", "--text", "--yes", "--model", "M"},
         "",
         "",
         false,
         false},
        // The command's own --port and --yes win over the global ones after it...
        {{"discover", "--port", "9100", "--yes", "--model", "M"},
         "discover",
         {"--port", "9100", "--yes"},
         "M",
         "",
         false,
         false},
        // ...and before it the global ones are meant.
        {{"--port", "NET,x", "--yes", "discover"}, "discover", {}, "", "NET,x", true, false},
        // A global option's value is the next word, whatever it looks like.
        {{"--model", "--yes", "info"}, "info", {}, "--yes", "", false, false},
        {{"files", "download", "a.png", "--name", "--json", "--json"},
         "files",
         {"download", "a.png", "--name", "--json"},
         "",
         "",
         false,
         true},
        // Words the command does not name go to it, in their order.
        {{"files", "list", "--bogus", "fonts", "--json"},
         "files",
         {"list", "--bogus", "fonts"},
         "",
         "",
         false,
         true},
        {{"info", "--model=M"}, "info", {"--model=M"}, "", "", false, false},
        {{"fleet", "run", "--jobs", "2", "--", "info", "--yes", "--model", "M"},
         "fleet",
         {"run", "--jobs", "2", "--", "info", "--yes", "--model", "M"},
         "",
         "",
         false,
         false},
        {{"fleet", "status", "--json", "--yes"},
         "fleet",
         {"status", "--json"},
         "",
         "",
         true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Read r = ReadLine(c.args);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.line.command, c.command);
        EXPECT_EQ(r.line.args, c.commandArgs);
        EXPECT_EQ(r.options.model, c.model);
        EXPECT_EQ(r.options.port, c.port);
        EXPECT_EQ(r.options.yes, c.yes);
        EXPECT_EQ(r.options.json, c.json);
        EXPECT_FALSE(r.line.help);
    }
}

TEST(PellumctlCommandLine, WrongGlobalOptionsAreRefusedWithTheirReason) {
    const struct {
        QStringList args;
        const char* inError;
    } cases[] = {
        {{}, "no command"},
        {{"--bogus", "info"}, "unknown option --bogus"},
        {{"-x", "info"}, "unknown option -x"},
        {{"info", "--model"}, "--model needs a value"},
        {{"--printer", "0", "info"}, "--printer needs a number from 1"},
        {{"info", "--printer", "two"}, "--printer needs a number"},
        {{"--family", "2", "info"}, "--family takes 0 (ESC)"},
        {{"--family", "9", "info"}, "--family takes"},
        {{"info", "--lib", "zpl"}, "--lib takes tspl, cpcl or esc"},
        {{"--yes"}, "no command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Read r = ReadLine(c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QLatin1String(c.inError))) << r.error.toStdString();
    }
    // The values that are fine are stored as the commands expect them.
    const Read fine = ReadLine({"--lib", "CPCL", "--family", "3", "info", "--printer", "2"});
    ASSERT_TRUE(fine.ok) << fine.error.toStdString();
    EXPECT_EQ(fine.options.lib, QStringLiteral("cpcl"));
    EXPECT_EQ(fine.options.family, 3);
    EXPECT_EQ(fine.options.printerEntry, 2);
}

TEST(PellumctlCommandLine, HelpAloneOrForOneCommand) {
    const Read alone = ReadLine({"--help"});
    ASSERT_TRUE(alone.ok);
    EXPECT_TRUE(alone.line.help);
    EXPECT_TRUE(alone.line.command.isEmpty());
    const Read forFiles = ReadLine({"files", "--help"});
    ASSERT_TRUE(forFiles.ok);
    EXPECT_TRUE(forFiles.line.help);
    EXPECT_EQ(forFiles.line.command, QStringLiteral("files"));
    const QString text = CommandHelpText(*FindCommand(TestCommands(), QStringLiteral("files")));
    EXPECT_TRUE(text.contains(QStringLiteral("files download PICTURE"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("send"))) << text.toStdString();
}

TEST(PellumctlCommandLine, OptionsAndJsonFormsComeFromTheCommandList) {
    const Command& send = TestCommands()[0];
    const QList<CommandOption> options = CommandOptions(send);
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0].name, QStringLiteral("--hex"));
    EXPECT_EQ(options[0].value, QStringLiteral("\"1B 1B 08\""));
    EXPECT_EQ(options[1].name, QStringLiteral("--text"));
    EXPECT_EQ(options[1].value, QStringLiteral("TEXT"));
    EXPECT_EQ(options[2].name, QStringLiteral("--read"));
    EXPECT_EQ(options[2].value, QStringLiteral("N"));
    const QList<CommandOption> files = CommandOptions(TestCommands()[1]);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[1].name, QStringLiteral("--ram"));
    EXPECT_TRUE(files[1].value.isEmpty());

    const QList<UsageForm> forms = UsageForms(TestCommands()[1]);
    ASSERT_EQ(forms.size(), 2);
    EXPECT_EQ(forms[1].synopsis, QStringLiteral("files download PICTURE [--name NAME] [--ram]"));
    EXPECT_EQ(forms[1].description,
              QStringLiteral("store a picture with a second line of description"));

    const Command& filesCommand = TestCommands()[1];
    EXPECT_TRUE(HasJsonForm(filesCommand, {QStringLiteral("list")}));
    EXPECT_FALSE(HasJsonForm(filesCommand, {QStringLiteral("download"), QStringLiteral("x")}));
    EXPECT_FALSE(HasJsonForm(filesCommand, {}));
    EXPECT_TRUE(HasJsonForm(TestCommands()[3], {}));
    EXPECT_FALSE(HasJsonForm(send, {}));
    const Command& fleet = TestCommands()[4];
    EXPECT_TRUE(HasJsonForm(fleet, {QStringLiteral("status")}));
    EXPECT_FALSE(HasJsonForm(fleet, {QStringLiteral("run")}));
    EXPECT_TRUE(FormTakesOption(fleet, {QStringLiteral("status")}, QStringLiteral("--json")));
    EXPECT_FALSE(FormTakesOption(fleet, {QStringLiteral("run")}, QStringLiteral("--json")));
    EXPECT_EQ(JsonForms(TestCommands()), QStringLiteral("files list, info, fleet status"));
}

TEST(PellumctlCommandLine, HelpManPageAndCompletionNameEveryCommandAndOption) {
    const QList<Command> commands = TestCommands();
    const QString help = HelpText(commands);
    const QString man = ManPage(commands);
    const QString completion = BashCompletion(commands);
    for (const Command& c : commands) {
        EXPECT_TRUE(help.contains(QStringLiteral("\n  ") + c.name)) << c.name.toStdString();
        EXPECT_TRUE(completion.contains(c.name)) << c.name.toStdString();
        for (const UsageForm& f : UsageForms(c)) {
            QString roff = f.synopsis;
            roff.replace(QLatin1Char('-'), QStringLiteral("\\-"));
            EXPECT_TRUE(man.contains(QStringLiteral(".TP\n\\fB") + roff + QStringLiteral("\\fR\n")))
                << roff.toStdString();
        }
    }
    for (const GlobalOption& g : GlobalOptionTable()) {
        EXPECT_TRUE(help.contains(QStringLiteral("  ") + g.name)) << g.name.toStdString();
        QString roff = g.name;
        roff.replace(QLatin1Char('-'), QStringLiteral("\\-"));
        EXPECT_TRUE(man.contains(QStringLiteral(".TP\n\\fB") + roff)) << g.name.toStdString();
        EXPECT_TRUE(completion.contains(g.name)) << g.name.toStdString();
    }
    for (const ExitCodeMeaning& e : ExitCodeTable())
        EXPECT_TRUE(man.contains(QStringLiteral(".TP\n.B %1\n").arg(e.code))) << e.code;
    // No roff request hides in the text: every line that starts with a dot
    // is one the page means.
    for (const QString& line : man.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('.'))) {
            EXPECT_TRUE(QStringList({".TH", ".SH", ".TP", ".B ", ".I ", ".PP", ".nf", ".fi"})
                            .contains(line.left(3)))
                << line.toStdString();
        }
    }
}

// What the completion script offers for a command line whose last word is
// being typed, run in bash.
QStringList Complete(const QString& script, const QStringList& words,
                     const QString& folder = QString()) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.bash"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(script.toUtf8()) < 0)
        return {QStringLiteral("cannot write the script")};
    f.close();
    QString program = QStringLiteral("source '%1'; COMP_WORDS=(").arg(path);
    for (const QString& w : words)
        program += QStringLiteral(" '%1'").arg(w);
    program += QStringLiteral(" ); COMP_CWORD=%1; _pellumctl; printf '%s\\n' \"${COMPREPLY[@]}\"")
                   .arg(words.size() - 1);
    QProcess bash;
    if (!folder.isEmpty())
        bash.setWorkingDirectory(folder);
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), program});
    bash.waitForFinished(10000);
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput())
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    const QString err = QString::fromUtf8(bash.readAllStandardError());
    if (!err.isEmpty())
        offered << QStringLiteral("stderr: ") + err;
    return offered;
}

QStringList Sorted(QStringList l) {
    l.sort();
    return l;
}

TEST(PellumctlCommandLine, CompletionOffersWhatTheListsSay) {
    const QString script = BashCompletion(TestCommands());
    QStringList globals;
    for (const GlobalOption& g : GlobalOptionTable())
        globals << g.name;
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("conf"));
    QFile(folder.filePath(QStringLiteral("pic.png"))).open(QIODevice::WriteOnly);

    EXPECT_EQ(Complete(script, {"pellumctl", ""}),
              Sorted({"send", "files", "discover", "info", "fleet"}));
    EXPECT_EQ(Complete(script, {"pellumctl", "--model", "M", "fi"}), QStringList{"files"});
    EXPECT_EQ(Complete(script, {"pellumctl", "--"}), Sorted(globals));
    EXPECT_EQ(Complete(script, {"pellumctl", "--lib", ""}), Sorted({"tspl", "cpcl", "esc"}));
    EXPECT_EQ(Complete(script, {"pellumctl", "--port", "X", "files", ""}),
              Sorted({"list", "download"}));
    EXPECT_EQ(Complete(script, {"pellumctl", "files", "list", ""}), Sorted({"bitmaps", "fonts"}));
    EXPECT_EQ(Complete(script, {"pellumctl", "files", "download", "--"}),
              Sorted(QStringList{"--name", "--ram"} + globals));
    EXPECT_EQ(Complete(script, {"pellumctl", "send", "--text", ""}), QStringList{});
    EXPECT_EQ(Complete(script, {"pellumctl", "send", "--text", "--", "--r"}),
              QStringList{"--read"});
    EXPECT_EQ(Complete(script, {"pellumctl", "--files", ""}, folder.path()), QStringList{"conf"});
    EXPECT_EQ(Complete(script, {"pellumctl", "files", "download", "p"}, folder.path()),
              QStringList{"pic.png"});
}

} // namespace

} // namespace pellumctl
