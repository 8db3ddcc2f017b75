// The command console's reply box: every reply on a line of its own, led by
// the time it arrived, then its bytes in HexText form ("1B 40 ").
#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

namespace ConsoleCommands {

// "hh:mm:ss.zzz  " followed by the HexText of `bytes`.
QString ReplyLine(const QTime& arrived, const QByteArray& bytes);

// What to add to a reply box that holds `boxText` for a reply: the reply's
// line, on a new line unless the box is empty or already ends with one.
QString ReplyAppendix(const QString& boxText, const QTime& arrived, const QByteArray& bytes);

} // namespace ConsoleCommands
