// The man page and bash completion built beside pellumctl name every command
// and every global option that the program's own --help names, so neither
// can fall behind a command added to the lists.
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QString Output(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString ReadBinFile(const QString& name) {
    QFile f(QStringLiteral(PELLUMCTL_PATH).section(QLatin1Char('/'), 0, -2) + QLatin1Char('/') +
            name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The first words of the lines of one --help section ("global options",
// "commands"), as listed there with two blanks in front.
QStringList SectionWords(const QString& help, const QString& section) {
    QStringList words;
    bool inside = false;
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char(' '))) {
            inside = line.startsWith(section);
            continue;
        }
        if (inside && line.size() > 2 && line[2] != QLatin1Char(' ')) {
            const QString word = line.mid(2).section(QLatin1Char(' '), 0, 0);
            if (!words.contains(word))
                words << word;
        }
    }
    return words;
}

// Sorted and joined, so that a difference shows as words.
std::string Completion(const QString& script, const QString& words, int cword) {
    const QString program =
        QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _pellumctl; "
                       "printf '%s\\n' \"${COMPREPLY[@]}\"")
            .arg(script, words)
            .arg(cword);
    QStringList offered = Output(QStringLiteral("bash"), {QStringLiteral("-c"), program})
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered.join(QLatin1Char(' ')).toStdString();
}

TEST(PellumctlHelpFiles, ManPageAndCompletionListEveryCommandAndGlobalOption) {
    const QString help = Output(QStringLiteral(PELLUMCTL_PATH), {QStringLiteral("--help")});
    QStringList commands = SectionWords(help, QStringLiteral("commands"));
    QStringList options = SectionWords(help, QStringLiteral("global options"));
    ASSERT_TRUE(commands.contains(QStringLiteral("send"))) << help.toStdString();
    ASSERT_TRUE(commands.contains(QStringLiteral("files")));
    ASSERT_TRUE(options.contains(QStringLiteral("--json"))) << help.toStdString();
    ASSERT_TRUE(options.contains(QStringLiteral("--port")));

    const QString man = ReadBinFile(QStringLiteral("pellumctl.1"));
    ASSERT_FALSE(man.isEmpty());
    // The page in the build folder is the one the program makes now.
    EXPECT_EQ(man, Output(QStringLiteral(PELLUMCTL_PATH), {QStringLiteral("--print-man")}));
    const auto roff = [](QString s) { return s.replace(QLatin1Char('-'), QStringLiteral("\\-")); };
    for (const QString& c : commands)
        EXPECT_TRUE(man.contains(QStringLiteral(".TP\n\\fB") + roff(c) + QLatin1Char(' ')) ||
                    man.contains(QStringLiteral(".TP\n\\fB") + roff(c) + QStringLiteral("\\fR")))
            << c.toStdString();
    for (const QString& o : options)
        EXPECT_TRUE(man.contains(QStringLiteral(".TP\n\\fB") + roff(o) + QStringLiteral("\\fR")))
            << o.toStdString();

    const QString script = QStringLiteral(PELLUMCTL_PATH) + QStringLiteral("-completion.bash");
    ASSERT_TRUE(QFile::exists(script));
    commands.sort();
    options.sort();
    EXPECT_EQ(Completion(script, QStringLiteral("pellumctl ''"), 1),
              commands.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(Completion(script, QStringLiteral("pellumctl --"), 1),
              options.join(QLatin1Char(' ')).toStdString());
    // After a command, too: global options are taken anywhere.
    const std::string afterCommand = Completion(script, QStringLiteral("pellumctl info --"), 2);
    for (const QString& o : options)
        EXPECT_NE(afterCommand.find(o.toStdString()), std::string::npos) << o.toStdString();
}

} // namespace
