#include "diagnostics/ConsoleReplyLines.h"

#include "diagnostics/HexText.h"

namespace ConsoleCommands {

QString ReplyLine(const QTime& arrived, const QByteArray& bytes) {
    return arrived.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  ") + HexText(bytes);
}

QString ReplyAppendix(const QString& boxText, const QTime& arrived, const QByteArray& bytes) {
    const bool freshLine = boxText.isEmpty() || boxText.endsWith(QLatin1Char('\n'));
    return (freshLine ? QString() : QStringLiteral("\n")) + ReplyLine(arrived, bytes);
}

} // namespace ConsoleCommands
