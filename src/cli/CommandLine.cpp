// pellumctl's global options and the reading of its command line.
#include "cli/CommandLine.h"

#include "core/PrinterSession.h"

#include "core/Family.h"

namespace pellumctl {

namespace {

// A whole number in [minimum, maximum], or an error text naming the option.
QString TakeNumber(const QString& option, const QString& value, int minimum, int maximum,
                   int* number) {
    bool ok = false;
    const int n = value.toInt(&ok, 10);
    if (!ok || n < minimum || n > maximum)
        return QStringLiteral("%1 needs a number from %2 to %3, not \"%4\"")
            .arg(option)
            .arg(minimum)
            .arg(maximum)
            .arg(value);
    *number = n;
    return QString();
}

} // namespace

const QList<GlobalOption>& GlobalOptionTable() {
    static const QList<GlobalOption> table = {
        {QStringLiteral("--files"), QStringLiteral("DIR"),
         QStringLiteral("the configuration folder (default: files/ beside the program)"),
         [](const QString& v, GlobalOptions& o) {
             o.filesFolder = v;
             return QString();
         }},
        {QStringLiteral("--model"), QStringLiteral("NAME"),
         QStringLiteral("the printer model (its library model from PrinterMap.ini, \"Spruce\" "
                        "when unmapped)"),
         [](const QString& v, GlobalOptions& o) {
             o.model = v;
             return QString();
         }},
        {QStringLiteral("--printer"), QStringLiteral("N"),
         QStringLiteral("model and port from entry N of PrinterList.txt (from 1)"),
         [](const QString& v, GlobalOptions& o) {
             return TakeNumber(QStringLiteral("--printer"), v, 1, 1 << 20, &o.printerEntry);
         }},
        {QStringLiteral("--port"), QStringLiteral("PORT"),
         QStringLiteral("the port: USB, COM1,BAUDRATE_9600, LPT1 or NET,host[:port]"),
         [](const QString& v, GlobalOptions& o) {
             o.port = v;
             return QString();
         }},
        {QStringLiteral("--family"), QStringLiteral("N"),
         QStringLiteral("the command language: 0 ESC, 1 TSPL, 3 CPCL, 4 ZPL, 5 EPL"),
         [](const QString& v, GlobalOptions& o) {
             int n = -1;
             const QString error = TakeNumber(QStringLiteral("--family"), v, 0, 5, &n);
             if (!error.isEmpty() || n == 2)
                 return QStringLiteral("--family takes 0 (ESC), 1 (TSPL), 3 (CPCL), 4 (ZPL) "
                                       "or 5 (EPL), not \"%1\"")
                     .arg(v);
             o.family = n;
             return QString();
         }},
        {QStringLiteral("--lib"), QStringLiteral("tspl|cpcl|esc"),
         QStringLiteral("the printer library \"send\" goes through (default tspl)"),
         [](const QString& v, GlobalOptions& o) {
             const QString lib = v.toLower();
             if (lib != QLatin1String("tspl") && lib != QLatin1String("cpcl") &&
                 lib != QLatin1String("esc"))
                 return QStringLiteral("--lib takes tspl, cpcl or esc, not \"%1\"").arg(v);
             o.lib = lib;
             return QString();
         }},
        {QStringLiteral("--yes"), QString(), QStringLiteral("answer confirmations with OK"),
         [](const QString&, GlobalOptions& o) {
             o.yes = true;
             return QString();
         }},
        {QStringLiteral("--json"), QString(),
         QStringLiteral("one JSON object on standard output instead of text lines"),
         [](const QString&, GlobalOptions& o) {
             o.json = true;
             return QString();
         }},
        {QStringLiteral("--timing"), QStringLiteral("fixed|reply"),
         QStringLiteral("the timing policy: fixed (the printers' fixed waits, in use unless "
                        "given) or reply (a wait before a reply ends once it is complete)"),
         [](const QString& v, GlobalOptions& o) {
             pellum::TimingPolicy timing;
             if (!pellum::ParseTiming(v, &timing))
                 return QStringLiteral("--timing takes fixed or reply, not \"%1\"").arg(v);
             o.timing = v.trimmed().toLower();
             return QString();
         }},
        {QStringLiteral("--log"), QStringLiteral("FILE"),
         QStringLiteral("write the exchange log: every byte sent and received, one line each"),
         [](const QString& v, GlobalOptions& o) {
             o.logFile = v;
             return QString();
         }},
        {QStringLiteral("--help"), QString(),
         QStringLiteral("this text; after a command, that command's forms"),
         [](const QString&, GlobalOptions&) { return QString(); }},
    };
    return table;
}

namespace {

const GlobalOption* FindGlobalOption(const QString& name) {
    for (const GlobalOption& g : GlobalOptionTable()) {
        if (g.name == name)
            return &g;
    }
    return nullptr;
}

// Splits a synopsis at blanks; a double-quoted part stays one word, quotes
// included.
QStringList SplitWords(const QString& synopsis) {
    QStringList words;
    QString word;
    bool quoted = false;
    for (const QChar c : synopsis) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c.isSpace() && !quoted) {
            if (!word.isEmpty())
                words.append(word);
            word.clear();
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

QString StripBrackets(QString word) {
    while (!word.isEmpty() &&
           (word.front() == QLatin1Char('[') || word.front() == QLatin1Char('(')))
        word.remove(0, 1);
    while (!word.isEmpty() && (word.back() == QLatin1Char(']') || word.back() == QLatin1Char(')')))
        word.chop(1);
    return word;
}

} // namespace

QList<UsageForm> UsageForms(const Command& command) {
    QList<UsageForm> forms;
    for (const QString& line : command.usage.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        if (line.front().isSpace() && !forms.isEmpty()) {
            QString& d = forms.last().description;
            d += (d.isEmpty() ? QString() : QStringLiteral(" ")) + line.simplified();
            continue;
        }
        UsageForm form;
        const qsizetype gap = line.indexOf(QLatin1String("  "));
        form.synopsis = (gap < 0 ? line : line.left(gap)).trimmed();
        form.description = gap < 0 ? QString() : line.mid(gap).simplified();
        form.words = SplitWords(form.synopsis);
        forms.append(form);
    }
    return forms;
}

QList<CommandOption> FormOptions(const UsageForm& form) {
    QList<CommandOption> options;
    const QStringList& w = form.words;
    for (qsizetype i = 0; i < w.size(); ++i) {
        const QString name = StripBrackets(w[i]);
        if (!name.startsWith(QLatin1String("--")) || name.size() < 3)
            continue;
        CommandOption option{name, QString()};
        // A bracket closing on the option itself makes it a flag.
        const bool closed = w[i].endsWith(QLatin1Char(']')) || w[i].endsWith(QLatin1Char(')'));
        if (!closed && i + 1 < w.size()) {
            const QString& next = w[i + 1];
            if (!next.startsWith(QLatin1Char('-')) && !next.startsWith(QLatin1Char('[')) &&
                next != QLatin1String("|"))
                option.value = StripBrackets(next);
        }
        options.append(option);
    }
    return options;
}

QList<CommandOption> CommandOptions(const Command& command) {
    QList<CommandOption> all;
    for (const UsageForm& form : UsageForms(command)) {
        for (const CommandOption& o : FormOptions(form)) {
            auto known = std::find_if(all.begin(), all.end(),
                                      [&o](const CommandOption& a) { return a.name == o.name; });
            if (known == all.end())
                all.append(o);
            else if (known->value.isEmpty())
                known->value = o.value;
        }
    }
    return all;
}

const Command* FindCommand(const QList<Command>& commands, const QString& name) {
    for (const Command& c : commands) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

namespace {

// The forms of `command` that `args` may be: those whose sub-command is
// args[0], or all when the command has none by that name.
QList<UsageForm> FormsFor(const Command& command, const QStringList& args) {
    const QList<UsageForm> forms = UsageForms(command);
    QList<UsageForm> matching;
    for (const UsageForm& f : forms) {
        if (f.words.size() > 1 && !args.isEmpty() &&
            f.words[1].split(QLatin1Char('|')).contains(args.first()))
            matching.append(f);
    }
    return matching.isEmpty() ? forms : matching;
}

// True when a form of the command has "--" in its synopsis: the command
// reads it itself ("fleet run ... -- COMMAND ARGS").
bool ReadsDoubleDash(const Command& command) {
    for (const UsageForm& f : UsageForms(command)) {
        if (f.words.contains(QStringLiteral("--")))
            return true;
    }
    return false;
}

} // namespace

bool FormTakesOption(const Command& command, const QStringList& args, const QString& option) {
    for (const UsageForm& f : FormsFor(command, args)) {
        for (const CommandOption& o : FormOptions(f)) {
            if (o.name == option)
                return true;
        }
    }
    return false;
}

bool ReadCommandLine(const QStringList& args, const QList<Command>& commands,
                     GlobalOptions* options, CommandLine* line, QString* error) {
    QList<CommandOption> own;    // the named command's options
    bool keepDoubleDash = false; // the command reads "--" itself
    bool passThrough = false;    // after "--": every word is the command's
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool haveCommand = !line->command.isEmpty();
        if (passThrough) {
            line->args.append(a);
            continue;
        }
        if (haveCommand && a == QLatin1String("--")) {
            passThrough = true;
            if (keepDoubleDash)
                line->args.append(a);
            continue;
        }
        if (haveCommand) {
            // The command's own option wins over a global one of that name,
            // and its value is never read as an option.
            auto mine = std::find_if(own.begin(), own.end(),
                                     [&a](const CommandOption& o) { return o.name == a; });
            if (mine != own.end()) {
                line->args.append(a);
                if (!mine->value.isEmpty() && i + 1 < args.size())
                    line->args.append(args[++i]);
                continue;
            }
        }
        const GlobalOption* global = FindGlobalOption(a);
        if (!global) {
            if (haveCommand) {
                line->args.append(a);
                continue;
            }
            if (a.startsWith(QLatin1Char('-'))) {
                *error = QStringLiteral("unknown option ") + a;
                return false;
            }
            line->command = a;
            if (const Command* c = FindCommand(commands, a)) {
                own = CommandOptions(*c);
                keepDoubleDash = ReadsDoubleDash(*c);
            }
            continue;
        }
        QString value;
        if (!global->value.isEmpty()) {
            if (i + 1 >= args.size()) {
                *error = a + QStringLiteral(" needs a value (") + global->value + QLatin1Char(')');
                return false;
            }
            value = args[++i];
        }
        if (a == QLatin1String("--help"))
            line->help = true;
        const QString problem = global->apply(value, *options);
        if (!problem.isEmpty()) {
            *error = problem;
            return false;
        }
    }
    if (line->command.isEmpty() && !line->help) {
        *error = QStringLiteral("no command given");
        return false;
    }
    return true;
}

bool HasJsonForm(const Command& command, const QStringList& args) {
    return command.json.contains(QString()) ||
           (!args.isEmpty() && command.json.contains(args.first())) ||
           FormTakesOption(command, args, QStringLiteral("--json"));
}

QString JsonForms(const QList<Command>& commands) {
    QStringList forms;
    for (const Command& c : commands) {
        for (const QString& sub : c.json)
            forms << (sub.isEmpty() ? c.name : c.name + QLatin1Char(' ') + sub);
        // Forms that read --json themselves ("settings show [--json]").
        for (const UsageForm& f : UsageForms(c)) {
            for (const CommandOption& o : FormOptions(f)) {
                if (o.name != QLatin1String("--json"))
                    continue;
                const bool sub = f.words.size() > 1 && !f.words[1].startsWith(QLatin1Char('-')) &&
                                 !f.words[1].startsWith(QLatin1Char('[')) &&
                                 f.words[1] == f.words[1].toLower();
                const QString form = sub ? c.name + QLatin1Char(' ') + f.words[1] : c.name;
                if (!forms.contains(form))
                    forms << form;
            }
        }
    }
    return forms.join(QStringLiteral(", "));
}

QString OptionRuleText() {
    return QStringLiteral(
        "Global options may stand before or after the command. After the command a word is a "
        "global option only when it is spelled exactly like one, the command has no option of "
        "that name, and it is not the value of the command's own option before it. A global "
        "option that takes a value takes the next word, whatever it looks like. \"--\" hands "
        "every word after it to the command unchanged (pellumctl print-text -- --yes prints "
        "\"--yes\"); a command whose usage shows \"--\" gets the \"--\" as well. A form "
        "that reads --json itself gets it also from before the command.");
}

} // namespace pellumctl
