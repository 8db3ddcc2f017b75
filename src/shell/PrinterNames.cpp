#include "shell/PrinterNames.h"

#include "core/ProgramFiles.h"

#include <QStringList>

#include <algorithm>

namespace PrinterNames {

namespace {

// A names file is a few lines per printer; anything far larger is not ours.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

const QString kFileName = QStringLiteral("PrinterNames.txt");

} // namespace

QString FilePath() {
    return pellum::files::ReadPath(kFileName);
}

QHash<QString, QString> ReadNames(const QString& path) {
    QHash<QString, QString> names;
    // Only a regular file of a sensible size: a FIFO or device is not read.
    const pellum::Result<QByteArray> bytes = pellum::files::ReadUserFile(path, kMaxFileSize);
    if (!bytes)
        return names;
    const QString text = QString::fromUtf8(*bytes);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0)
            continue;
        const QString name = line.mid(tab + 1).trimmed();
        if (!name.isEmpty())
            names.insert(line.left(tab), name);
    }
    return names;
}

QString NameOf(const QHash<QString, QString>& names, const PrinterList::Entry& entry) {
    return names.value(PrinterList::EntryLine(entry));
}

bool SetName(const QString& line, const QString& name, const QString& previousLine,
             QString* error) {
    QHash<QString, QString> names = ReadNames(FilePath());
    QString clean = name;
    clean.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    clean = clean.trimmed();
    const QHash<QString, QString> before = names;
    if (!previousLine.isEmpty() && previousLine != line)
        names.remove(previousLine);
    if (clean.isEmpty())
        names.remove(line);
    else
        names.insert(line, clean);
    if (names == before)
        return true;
    QStringList keys = names.keys();
    std::sort(keys.begin(), keys.end());
    QByteArray bytes;
    for (const QString& key : keys)
        bytes += (key + QLatin1Char('\t') + names.value(key) + QStringLiteral("\r\n")).toUtf8();
    // Written beside the program, or in the user's folder when the program
    // folder cannot be written.
    return PrinterList::WriteFileAtomically(pellum::files::WritePath(kFileName), bytes, error);
}

} // namespace PrinterNames
