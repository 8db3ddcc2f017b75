// Names of printer-list entries (a location, a line number), kept in their
// own file "PrinterNames.txt" beside "PrinterList.txt" so that the list keeps
// its three-field format. One name per line: the entry's line
// (model|portType|port), a tab, the name; UTF-8. Entries with the same line
// share a name.
#pragma once

#include "shell/PrinterList.h"

#include <QHash>
#include <QString>

namespace PrinterNames {

// "PrinterNames.txt" as read: in the user's folder when the program keeps its
// files there and it has one, else in FilesFolder (see ProgramFiles.h). It is
// written to pellum::files::WritePath("PrinterNames.txt").
QString FilePath();

// Every name of the file by entry line; an absent or unreadable file gives
// none.
QHash<QString, QString> ReadNames(const QString& path);

// The name of an entry, empty when it has none.
QString NameOf(const QHash<QString, QString>& names, const PrinterList::Entry& entry);

// Gives the entry `line` the name (an empty name removes it); when
// `previousLine` differs from `line` (the entry was changed), the previous
// line's name goes. Tabs and line breaks in the name become blanks. False with
// the system's text in `error` when the file could not be written; the old
// file then stays.
bool SetName(const QString& line, const QString& name, const QString& previousLine, QString* error);

} // namespace PrinterNames
