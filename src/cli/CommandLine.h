// The reading of pellumctl's command line, and the texts made from the
// command lists and the global-option table: --help, the man page and the
// bash completion. All of them read the same lists, so a command or global
// option added there appears everywhere at once.
#pragma once

#include "cli/CliCommon.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace pellumctl {

// One form of a command: a usage line that does not continue another.
struct UsageForm {
    QStringList words;   // the synopsis split at blanks (double-quoted parts kept together)
    QString synopsis;    // "files list [bitmaps|fonts|labels|autoform]"
    QString description; // with its continuation lines, blanks collapsed
};
QList<UsageForm> UsageForms(const Command& command);

// An option that a command's usage lines name.
struct CommandOption {
    QString name;  // "--read"
    QString value; // "N", "bitmaps|fonts"; empty for a flag
};
// The options of one form, or of every form of a command (an option that
// takes a value in any form takes one).
QList<CommandOption> FormOptions(const UsageForm& form);
QList<CommandOption> CommandOptions(const Command& command);

// What the command line asks for, once the global options are taken out.
struct CommandLine {
    QString command;  // empty when none was given
    QStringList args; // the command's own arguments, in their order
    bool help = false;
};

// Reads the global options wherever they stand. Before the command every
// word starting with "--" must be a global option. After it, a word is a
// global option only when it is spelled exactly like one, the command has no
// option of that name, and it is not the value of the command's own option
// before it; "--" hands every word after it to the command unchanged. A global
// option that takes a value takes the next word, whatever it looks like.
// A command whose usage shows "--" (it reads the words after it itself) gets
// the "--" too. False with a message on a wrong global option or value.
bool ReadCommandLine(const QStringList& args, const QList<Command>& commands,
                     GlobalOptions* options, CommandLine* line, QString* error);

const Command* FindCommand(const QList<Command>& commands, const QString& name);

// Whether the form of `command` that `args` ask for names `option` in its
// usage line (the command reads it itself).
bool FormTakesOption(const Command& command, const QStringList& args, const QString& option);

// Whether `args` of `command` ask for one of its forms with a JSON output:
// one listed in Command::json, or one that reads --json itself.
bool HasJsonForm(const Command& command, const QStringList& args);
// "info, identity, files list, ..." for messages and help.
QString JsonForms(const QList<Command>& commands);

// The exit codes with their meanings, for --help and the man page.
struct ExitCodeMeaning {
    int code;
    QString meaning;
};
const QList<ExitCodeMeaning>& ExitCodeTable();

// The option rule above, for --help and the man page.
QString OptionRuleText();

QString HelpText(const QList<Command>& commands);
QString CommandHelpText(const Command& command);
QString ManPage(const QList<Command>& commands);
QString BashCompletion(const QList<Command>& commands);

} // namespace pellumctl
