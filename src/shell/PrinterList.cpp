#include "shell/PrinterList.h"

#include "core/ProgramFiles.h"
#include "core/TextTools.h"
#include "platform/AnsiCodec.h"
#include "platform/SystemPorts.h"

#include <QFileInfo>

namespace PrinterList {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

QByteArray LineBytes(const QString& line) {
    return pellum::ToAnsi(line) + kLineEnd;
}

// The bytes of the list file as it is now: empty when there is none yet.
pellum::Result<QByteArray> ReadListBytes(const QString& path) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return QByteArray();
    return pellum::files::ReadUserFile(path, pellum::files::kMaxPrinterListBytes);
}

bool Report(const pellum::Failure& failure, QString* error) {
    if (error)
        *error = failure.Text();
    return false;
}

} // namespace

QString FilePath() {
    return pellum::files::ReadPath(pellum::files::kPrinterListFile);
}

QString WritePath() {
    return pellum::files::WritePath(pellum::files::kPrinterListFile);
}

QList<Entry> ParseEntries(const QByteArray& bytes) {
    QList<Entry> entries;
    for (const QString& line : pellum::text::NonBlankLines(pellum::DecodeTextFile(bytes))) {
        const QStringList fields = pellum::text::SplitText(line, QLatin1Char('|'));
        Entry e;
        e.model = fields.value(0);
        e.portType = fields.value(1);
        e.port = fields.value(2);
        entries.append(e);
    }
    return entries;
}

QByteArray FileBytes(const QList<Entry>& entries) {
    QByteArray bytes = kLineEnd;
    for (const Entry& e : entries)
        bytes += LineBytes(EntryLine(e));
    return bytes;
}

pellum::Result<QList<Entry>> ReadPrinterList(const QString& path) {
    const pellum::Result<QByteArray> bytes = ReadListBytes(path);
    if (!bytes)
        return bytes.Error();
    return ParseEntries(*bytes);
}

QList<Entry> ReadEntries(const QString& path) {
    return ReadPrinterList(path).ValueOr({});
}

QString EntryLine(const Entry& entry) {
    return entry.model + QLatin1Char('|') + entry.portType + QLatin1Char('|') + entry.port;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    const pellum::Result<> written = pellum::files::WriteFile(path, bytes);
    return written ? true : Report(written.Error(), error);
}

QList<Entry> LoadPrinterList(QString* problem) {
    const pellum::Result<QList<Entry>> read = ReadPrinterList(FilePath());
    // A list that exists but cannot be read is never replaced by the default.
    if (!read) {
        Report(read.Error(), problem);
        return {};
    }
    if (!read->isEmpty() || pellum::files::ModelList.isEmpty())
        return *read;
    const Entry first{pellum::files::ModelList.first(), QStringLiteral("USB"),
                      QStringLiteral("USB")};
    // A folder that cannot be written still gets the entry for this run.
    QString ignored;
    WriteFileAtomically(WritePath(), LineBytes(EntryLine(first)), &ignored);
    QList<Entry> entries = ReadEntries(FilePath());
    if (entries.isEmpty())
        entries.append(first);
    return entries;
}

bool SavePrinterList(const QList<Entry>& entries, QString* error) {
    return WriteFileAtomically(WritePath(), FileBytes(entries), error);
}

bool AppendEntryLine(const QString& line, QString* error) {
    pellum::Result<QByteArray> old = ReadListBytes(FilePath());
    if (!old)
        return Report(old.Error(), error);
    QByteArray bytes = *old;
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += kLineEnd;
    bytes += LineBytes(line);
    return WriteFileAtomically(WritePath(), bytes, error);
}

bool ReplaceEntryLine(int index, const QString& line, QString* error) {
    const pellum::Result<QByteArray> old = ReadListBytes(FilePath());
    if (!old)
        return Report(old.Error(), error);
    // The other entries keep their lines exactly as they were.
    QStringList lines = pellum::text::NonBlankLines(pellum::DecodeTextFile(*old));
    if (index >= 0 && index < lines.size())
        lines[index] = line;
    else
        lines.append(line);
    QByteArray bytes;
    for (const QString& l : lines)
        bytes += LineBytes(l);
    return WriteFileAtomically(WritePath(), bytes, error);
}

QStringList EnumSystemPorts(const QString& kind) {
    QStringList names;
    for (const pellum::SystemPort& port :
         pellum::EnumerateSystemPorts(kind, pellum::files::ReadPath(pellum::files::kPortMapFile)))
        if (port.name.left(3) == kind)
            names.append(port.name);
    return names;
}

} // namespace PrinterList
