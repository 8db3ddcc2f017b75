// pellumctl --help, its man page and its bash completion, all made from the
// command lists and the global-option table, so that a command or option
// added there is described everywhere.
#include "cli/CommandLine.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace pellumctl {

const QList<ExitCodeMeaning>& ExitCodeTable() {
    static const QList<ExitCodeMeaning> table = {
        {kExitOk, QStringLiteral("done")},
        {kExitFailed,
         QStringLiteral("the printer or a file refused (the message, with the result code and "
                        "its meaning where there is one, is on standard error)")},
        {kExitUsage, QStringLiteral("the command line was wrong (nothing was sent)")},
        {3, QStringLiteral("settings diff: the printer and the profile differ")},
        {130, QStringLiteral("a download was cancelled with Ctrl+C (the printer was released)")},
    };
    return table;
}

namespace {

// `text` broken into lines of at most `width` characters, each after `indent`.
QString Wrap(const QString& text, int indent, int width = 79) {
    QString out;
    QString line;
    const QString pad(indent, QLatin1Char(' '));
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > width) {
            out += pad + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        out += pad + line + QLatin1Char('\n');
    return out;
}

QString OptionSynopsis(const GlobalOption& g) {
    return g.value.isEmpty() ? g.name : g.name + QLatin1Char(' ') + g.value;
}

QString ExitCodesLine() {
    QStringList parts;
    for (const ExitCodeMeaning& e : ExitCodeTable())
        parts << QStringLiteral("%1 %2").arg(e.code).arg(e.meaning);
    return QStringLiteral("exit codes: ") + parts.join(QStringLiteral("; "));
}

} // namespace

QString HelpText(const QList<Command>& commands) {
    QString out = QStringLiteral("usage: pellumctl [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n\n"
                                 "global options (before or after the command):\n");
    int width = 0;
    for (const GlobalOption& g : GlobalOptionTable())
        width = std::max(width, int(OptionSynopsis(g).size()));
    for (const GlobalOption& g : GlobalOptionTable())
        out += QStringLiteral("  %1  %2\n").arg(OptionSynopsis(g), -width).arg(g.help);
    out += QStringLiteral("commands:\n");
    for (const Command& c : commands) {
        for (const QString& line : c.usage.split(QLatin1Char('\n')))
            out += QStringLiteral("  ") + line + QLatin1Char('\n');
    }
    out += QLatin1Char('\n') + Wrap(OptionRuleText(), 0);
    out += Wrap(QStringLiteral("--json works with: ") + JsonForms(commands) +
                    QStringLiteral(" (the keys are listed in the README)."),
                0);
    out += Wrap(ExitCodesLine() + QLatin1Char('.'), 0);
    return out;
}

QString CommandHelpText(const Command& command) {
    QString out = QStringLiteral("usage: pellumctl [GLOBAL OPTIONS] ") + command.name +
                  QStringLiteral(" ...\n");
    for (const QString& line : command.usage.split(QLatin1Char('\n')))
        out += QStringLiteral("  ") + line + QLatin1Char('\n');
    if (!command.json.isEmpty())
        out += QStringLiteral("--json works with: ") + JsonForms({command}) + QLatin1Char('\n');
    return out;
}

// ---------------------------------------------------------------- man page

namespace {

// Text for a roff text line: backslashes escaped, hyphens that begin a word
// (options) written as minus signs, a leading control character defused.
QString Roff(const QString& text, bool everyHyphen = false) {
    QString out;
    bool wordStart = true;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\')) {
            out += QStringLiteral("\\e");
        } else if (c == QLatin1Char('-') && (everyHyphen || wordStart)) {
            out += QStringLiteral("\\-");
            continue; // a run of hyphens stays a run of minus signs
        } else {
            out += c;
        }
        wordStart = c.isSpace() || c == QLatin1Char('(') || c == QLatin1Char('[') ||
                    c == QLatin1Char('"') || c == QLatin1Char('|');
    }
    if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\'')))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

} // namespace

QString ManPage(const QList<Command>& commands) {
    QString m;
    m += QStringLiteral(".TH PELLUMCTL 1 \"\" \"Pellum Printer Utility\" \"User Commands\"\n"
                        ".SH NAME\n"
                        "pellumctl \\- configure and service Pellum label printers from the "
                        "command line\n"
                        ".SH SYNOPSIS\n"
                        ".B pellumctl\n"
                        "[\\fIGLOBAL OPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n"
                        ".SH DESCRIPTION\n");
    m += Roff(QStringLiteral(
             "pellumctl runs the modules of the Pellum Printer Utility without windows: the raw "
             "connection, the key-value and parameter-block settings, the service functions, "
             "stored files, downloads, printer information and test prints. It talks to one "
             "printer, chosen by --printer or by --model and --port; confirmations are refused "
             "unless --yes is given.")) +
         QLatin1Char('\n');
    m += QStringLiteral(".SH \"GLOBAL OPTIONS\"\n");
    for (const GlobalOption& g : GlobalOptionTable()) {
        m += QStringLiteral(".TP\n\\fB") + Roff(g.name, true) + QStringLiteral("\\fR");
        if (!g.value.isEmpty())
            m += QStringLiteral(" \\fI") + Roff(g.value, true) + QStringLiteral("\\fR");
        m += QLatin1Char('\n') + Roff(g.help) + QLatin1Char('\n');
    }
    m += QStringLiteral(".PP\n") + Roff(OptionRuleText()) + QLatin1Char('\n');
    m += QStringLiteral(".SH COMMANDS\n");
    for (const Command& c : commands) {
        for (const UsageForm& form : UsageForms(c)) {
            m += QStringLiteral(".TP\n\\fB") + Roff(form.synopsis, true) + QStringLiteral("\\fR\n");
            m += (form.description.isEmpty() ? QStringLiteral("\\&") : Roff(form.description)) +
                 QLatin1Char('\n');
        }
    }
    m += QStringLiteral(".SH \"JSON OUTPUT\"\n");
    m += Roff(QStringLiteral("With --json these commands print one JSON object (UTF-8, on one "
                             "line) on standard output instead of their text lines, and nothing "
                             "when they fail: ") +
              JsonForms(commands) +
              QStringLiteral(". The keys of each are listed in the README of the program.")) +
         QLatin1Char('\n');
    m += QStringLiteral(".SH \"EXIT STATUS\"\n");
    for (const ExitCodeMeaning& e : ExitCodeTable())
        m += QStringLiteral(".TP\n.B %1\n").arg(e.code) + Roff(e.meaning) + QLatin1Char('\n');
    m += QStringLiteral(".SH FILES\n"
                        ".TP\n.I files/PrinterList.txt\n"
                        "the printer list that \\fB\\-\\-printer\\fR reads\n"
                        ".TP\n.I files/PortMap.ini\n"
                        "added or changed port mappings, section [Ports]\n"
                        ".SH EXAMPLES\n"
                        ".nf\n"
                        "pellumctl \\-\\-printer 1 info \\-\\-json\n"
                        "pellumctl settings show \\-\\-model \"PL\\-Nutmeg 200\" "
                        "\\-\\-port NET,127.0.0.1:9100\n"
                        "pellumctl \\-\\-printer 2 service factory\\-default \\-\\-yes\n"
                        "pellumctl \\-\\-port USB send \\-\\-hex \"1B 40 0x0A,0d\" \\-\\-read 16\n"
                        ".fi\n");
    return m;
}

// ---------------------------------------------------------- bash completion

namespace {

// Lower-case choices joined by "|": "bitmaps|fonts", "list".
bool IsChoiceWord(const QString& word) {
    static const QRegularExpression choice(
        QStringLiteral("^[a-z0-9][a-z0-9._-]*(\\|[a-z0-9][a-z0-9._-]*)*$"));
    return choice.match(word).hasMatch();
}

// What a value is completed with: its choices, "@dir", "@file", or nothing.
QString ValueCompletion(const QString& value) {
    if (IsChoiceWord(value))
        return QString(value).replace(QLatin1Char('|'), QLatin1Char(' '));
    if (value == QLatin1String("DIR"))
        return QStringLiteral("@dir");
    static const QRegularExpression file(
        QStringLiteral("FILE|PICTURE|PACKAGE|RECORD|PROFILE|FONT|\\.[A-Za-z]+$"));
    if (file.match(value).hasMatch())
        return QStringLiteral("@file");
    return QString();
}

QString Quoted(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

void AddWords(QMap<QString, QStringList>* map, const QString& key, const QStringList& words) {
    QStringList& list = (*map)[key];
    for (const QString& w : words) {
        if (!list.contains(w))
            list.append(w);
    }
}

} // namespace

QString BashCompletion(const QList<Command>& commands) {
    QStringList names;
    QStringList globals;
    QMap<QString, QString> values;    // "--lib" or "cmd --opt" -> completion of its value
    QMap<QString, QStringList> subs;  // cmd -> its sub-commands
    QMap<QString, QStringList> opts;  // "cmd sub" -> options
    QMap<QString, QStringList> words; // "cmd sub" -> choices after the sub-command
    QMap<QString, QString> files;     // "cmd sub" -> "@file" when it takes a file argument
    for (const GlobalOption& g : GlobalOptionTable()) {
        globals << g.name;
        if (!g.value.isEmpty())
            values[g.name] = ValueCompletion(g.value);
    }
    for (const Command& c : commands) {
        names << c.name;
        for (const UsageForm& form : UsageForms(c)) {
            QStringList formSubs{QString()};
            if (form.words.size() > 1) {
                const QString second = form.words[1];
                if (IsChoiceWord(second)) {
                    formSubs = second.split(QLatin1Char('|'));
                    AddWords(&subs, c.name, formSubs);
                }
            }
            QStringList formOpts;
            QStringList optionValues;
            for (const CommandOption& o : FormOptions(form)) {
                formOpts << o.name;
                optionValues << o.value;
                if (!o.value.isEmpty())
                    values[c.name + QLatin1Char(' ') + o.name] = ValueCompletion(o.value);
            }
            // Choices and file placeholders among the positional words.
            QStringList formWords;
            bool takesFile = false;
            const int first = formSubs.first().isEmpty() ? 1 : 2;
            for (qsizetype i = first; i < form.words.size(); ++i) {
                const QString raw = form.words[i];
                QString w = raw;
                while (!w.isEmpty() && (w.front() == QLatin1Char('[')))
                    w.remove(0, 1);
                while (!w.isEmpty() && (w.back() == QLatin1Char(']')))
                    w.chop(1);
                if (w.startsWith(QLatin1Char('-')) || w == QLatin1String("|") || w == c.name)
                    continue;
                if (i > 0 && form.words[i - 1].contains(QLatin1String("--")) &&
                    !form.words[i - 1].endsWith(QLatin1Char(']')))
                    continue; // an option's value
                if (IsChoiceWord(w))
                    formWords << w.split(QLatin1Char('|'));
                else if (ValueCompletion(w) == QLatin1String("@file"))
                    takesFile = true;
            }
            for (const QString& sub : formSubs) {
                const QString key = c.name + QLatin1Char(' ') + sub;
                AddWords(&opts, key, formOpts);
                AddWords(&words, key, formWords);
                if (takesFile)
                    files[key] = QStringLiteral("@file");
            }
        }
    }

    QString s;
    s += QStringLiteral(
        "# bash completion for pellumctl, made by \"pellumctl --print-completion\" from its\n"
        "# command list. Load it with: source pellumctl-completion.bash\n"
        "_pellumctl() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
        "    local prev=\n"
        "    [ \"$COMP_CWORD\" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD-1]}\n");
    s += QStringLiteral("    local commands=%1\n").arg(Quoted(names.join(QLatin1Char(' '))));
    s += QStringLiteral("    local globals=%1\n").arg(Quoted(globals.join(QLatin1Char(' '))));
    const auto emitMap = [&s](const char* name, const auto& map, auto toText) {
        s += QStringLiteral("    local -A %1=(").arg(QLatin1String(name));
        for (auto it = map.begin(); it != map.end(); ++it)
            s += QStringLiteral(" [%1]=%2").arg(Quoted(it.key()), Quoted(toText(it.value())));
        s += QStringLiteral(" )\n");
    };
    const auto joined = [](const QStringList& l) { return l.join(QLatin1Char(' ')); };
    const auto same = [](const QString& v) { return v; };
    emitMap("values", values, same);
    emitMap("subs", subs, joined);
    emitMap("opts", opts, joined);
    emitMap("words", words, joined);
    emitMap("files", files, same);
    s += QStringLiteral(
        // Find the command and its sub-command in the words before the cursor,
        // stepping over the values of options.
        "    local cmd= sub= npos=0 skip= i w\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        w=${COMP_WORDS[i]}\n"
        "        if [ -n \"$skip\" ]; then skip=; continue; fi\n"
        "        if [ \"$w\" = -- ] && [ -n \"$cmd\" ]; then return 0; fi\n"
        "        if [ -n \"$cmd\" ] && [ -n \"${values[$cmd $w]+x}\" ]; then skip=1; continue; fi\n"
        "        if [ -n \"${values[$w]+x}\" ]; then skip=1; continue; fi\n"
        "        case \"$w\" in -*) continue ;; esac\n"
        "        if [ -z \"$cmd\" ]; then cmd=$w; continue; fi\n"
        "        if [ \"$npos\" -eq 0 ] && [ -n \"${subs[$cmd]}\" ]; then sub=$w; fi\n"
        "        npos=$((npos + 1))\n"
        "    done\n"
        "    local complete=\n"
        "    if [ -n \"$cmd\" ] && [ -n \"${values[$cmd $prev]+x}\" ]; then\n"
        "        complete=${values[$cmd $prev]}\n"
        "    elif [ -n \"${values[$prev]+x}\" ]; then\n"
        "        complete=${values[$prev]}\n"
        "    elif [[ $cur == -* ]]; then\n"
        "        complete=\"$globals ${opts[$cmd $sub]}\"\n"
        "    elif [ -z \"$cmd\" ]; then\n"
        "        complete=$commands\n"
        "    elif [ \"$npos\" -eq 0 ] && [ -n \"${subs[$cmd]}\" ]; then\n"
        "        complete=${subs[$cmd]}\n"
        "    else\n"
        "        complete=\"${words[$cmd $sub]} ${files[$cmd $sub]}\"\n"
        "    fi\n"
        "    case \" $complete \" in\n"
        "    *' @dir '*) compopt -o filenames 2>/dev/null\n"
        "        mapfile -t COMPREPLY < <(compgen -d -- \"$cur\") ;;\n"
        "    *' @file '*) compopt -o filenames 2>/dev/null\n"
        "        complete=${complete//@file/}\n"
        "        mapfile -t COMPREPLY < <(compgen -W \"$complete\" -- \"$cur\"; compgen -f -- "
        "\"$cur\") ;;\n"
        "    *) mapfile -t COMPREPLY < <(compgen -W \"$complete\" -- \"$cur\") ;;\n"
        "    esac\n"
        "    return 0\n"
        "}\n"
        "complete -F _pellumctl pellumctl\n");
    return s;
}

} // namespace pellumctl
