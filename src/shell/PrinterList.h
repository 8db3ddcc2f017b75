// The user's printer list, "PrinterList.txt": one printer per non-blank
// line, three fields separated by '|': model, port type, port string.
#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace PrinterList {

struct Entry {
    QString model;
    QString portType; // "USB", "COM", "LPT" or "NET"
    QString port;     // the port string handed to the printer library
};

// The list file the program reads: "PrinterList.txt" in the user's folder
// when the program keeps its files there and it has one, else the one of
// FilesFolder (see ProgramFiles.h).
QString FilePath();

// The list file the program writes: "PrinterList.txt" of FilesFolder, or of
// the user's folder when FilesFolder cannot be written.
QString WritePath();

// The entries of the file as it is (blank lines skipped, fields past the
// third ignored, missing fields read as empty). No default entry is made. A
// missing file is an empty list; a file that is no regular file, is larger
// than kMaxPrinterListBytes or cannot be read is a failure.
pellum::Result<QList<Entry>> ReadPrinterList(const QString& path);

// The entries of the bytes of a list file, by the rules of ReadPrinterList.
QList<Entry> ParseEntries(const QByteArray& bytes);

// The bytes SavePrinterList writes: an empty first line, then one line per
// entry (ANSI code page, CR LF).
QByteArray FileBytes(const QList<Entry>& entries);

// ReadPrinterList with every failure read as an empty list.
QList<Entry> ReadEntries(const QString& path);

// The line of an entry: model|portType|port.
QString EntryLine(const Entry& entry);

// The entries of "PrinterList.txt". When the file holds none (missing, empty
// or only blank lines) it is first written with the single entry
// ModelList[0]|USB|USB. When ModelList is empty as well nothing is written
// (a line without a model would only fail later) and the list is empty.
// A file that exists but cannot be read is left alone: the list is empty and
// `problem` (when given) says why.
QList<Entry> LoadPrinterList(QString* problem = nullptr);

// Rewrites the file after a deletion: an empty first line, then one line per
// entry in order. False with the text of the failure (the file and the
// system's text) in `error` when the file could not be read or written; the
// old file is then left as it was.
bool SavePrinterList(const QList<Entry>& entries, QString* error);

// Appends one line to the end of the file (the editor's "Add").
bool AppendEntryLine(const QString& line, QString* error);

// Replaces the entry at `index` (position among the non-blank lines) with
// `line` and rewrites the whole file, one entry per line (the editor's
// "Modify"). An index past the end appends the line.
bool ReplaceEntryLine(int index, const QString& line, QString* error);

// Replaces `path` with `bytes` through the program's one checked write
// (pellum::files::WriteFile). On any failure the old file is untouched and
// `error` holds the failure's text (the file and the system's text).
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

// The serial ("COM") or parallel ("LPT") ports of this machine as the editor
// offers them ("COM1:"), including those that files/PortMap.ini adds.
QStringList EnumSystemPorts(const QString& kind);

} // namespace PrinterList
