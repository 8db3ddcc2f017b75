// Shared pieces of pellumctl: the global options, the printer context they
// set up, and the command tables of each area.
#pragma once

#include "core/PrinterSession.h"
#include "core/Result.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace pellumctl {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // the printer or a file said no
constexpr int kExitUsage = 2;  // the command line was wrong

struct GlobalOptions {
    QString filesFolder;  // --files DIR
    QString model;        // --model NAME
    int printerEntry = 0; // --printer N (1-based), 0 = none
    int family = -1;      // --family N, -1 = leave at TSPL
    QString port;         // --port PORT
    QString lib;          // --lib tspl|cpcl|esc
    bool yes = false;     // --yes: confirmations answer OK
    QString timing;       // --timing fixed|reply ("" = fixed)
    QString logFile;      // --log FILE: the exchange log
    bool json = false;    // --json: one JSON object on standard output
};

const GlobalOptions& Options();

// One global option of the table below. The table is the only place a
// global option is defined: the command-line reader, --help, the man page
// and the bash completion all read it.
struct GlobalOption {
    QString name;  // "--model"
    QString value; // what it takes, as usage shows it ("NAME", "tspl|cpcl|esc"); empty for a flag
    QString help;  // one line
    // Stores the value in `options`; returns an error text, empty when the
    // value is fine.
    std::function<QString(const QString& value, GlobalOptions& options)> apply;
};
const QList<GlobalOption>& GlobalOptionTable();

// Creates the TSPL printer object for SdkModel, the way the main window does
// when a printer is selected. Prints the failure and returns false when the
// create fails.
bool CreateSelectedPrinter(pellum::PrinterSession& session);

// Prints "message:code (meaning)" to standard error and returns kExitFailed.
int FailWithCode(const QString& message, std::int32_t code);
// Prints the failure's text to standard error and returns kExitFailed.
int FailWith(const pellum::Failure& failure);
// Prints the message to standard error and returns `exitCode`.
int Fail(const QString& message, int exitCode = kExitFailed);
// Prints a line to standard output.
void Print(const QString& line);

// Reads hexadecimal bytes by the command console's rules ("1B 1B 08",
// "0x1b,0x40", one piece per line; each piece is one byte, its low 8 bits);
// false on a piece that is no hexadecimal number, with `problem` naming it.
bool ParseHex(const QString& text, QByteArray* bytes, QString* problem);
bool ParseHex(const QString& text, QByteArray* bytes);

// A command of pellumctl. Its usage lines are the one description of its
// forms: --help, the man page and the bash completion print them, and the
// command-line reader learns the command's own options from them.
//
// A usage line is "name SYNOPSIS  what it does" (two spaces before the
// description); a line that starts with blanks continues the description.
// In the synopsis "--opt VALUE" (any word after it that is no option, "|"
// or bracket) is an option with a value, "[--opt]" or "--opt" before "|",
// "]" or the end is a flag; lower-case words joined by "|" are the choices
// ("--lib tspl|cpcl|esc", "files list|space"); upper-case words are
// placeholders (FILE, DIR, PICTURE, PACKAGE name files for completion).
struct Command {
    QString name;
    QString usage; // one or more lines, "name ARGS  what it does"
    std::function<int(pellum::PrinterSession& session, const QStringList& args)> run;
    // The forms with a JSON output under --json: "" for the command itself,
    // or the first argument of a sub-command ("list"). Others refuse --json.
    QStringList json = {};
};

// Commands of each area; main() joins them.
QList<Command> ConnectionCommands();
QList<Command> KeyValueCommands();
QList<Command> BlockCommands();
QList<Command> SettingsCommands();
QList<Command> DiagnosticsCommands();
QList<Command> DownloadCommands();
QList<Command> FleetCommands();

} // namespace pellumctl
