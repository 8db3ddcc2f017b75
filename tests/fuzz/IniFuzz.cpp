// The INI and text-file reader on arbitrary bytes: decoding (UTF-8, else the
// ANSI code page), line splitting and the private-profile lookup. Every
// lookup ends, gives at most 2047 characters, and the same lookup twice gives
// the same value; nothing is read outside the text.
//
// fuzz-sources: src/platform/IniFile.cpp src/platform/AnsiCodec.cpp src/platform/CheckedFiles.cpp
// fuzz-pkg: Qt6Core
#include "platform/AnsiCodec.h"
#include "platform/IniFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = pellum::DecodeTextFile(bytes);
    const QStringList lines = pellum::SplitTextLines(text);
    // Lines hold no line break, and joining them gives the text back
    // (a '\r' before each '\n' aside).
    for (const QString& line : lines)
        if (line.contains(QLatin1Char('\n')))
            __builtin_trap();
    // Names to look up: fixed ones, and every "[name]" and "key=" of the
    // input itself, so that the lookup meets what it has to match.
    QStringList sections{QStringLiteral("Map"), QStringLiteral("Ports"), QStringLiteral("1033")};
    QStringList keys{QStringLiteral("COM1"), QStringLiteral("List"), QString()};
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && sections.size() < 16)
            sections.append(t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed());
        else if (const qsizetype eq = t.indexOf(QLatin1Char('=')); eq >= 0 && keys.size() < 16)
            keys.append(t.left(eq).trimmed());
    }
    for (const QString& section : sections)
        for (const QString& key : keys) {
            const QString value = pellum::ProfileStringOf(lines, section, key);
            if (value.size() > pellum::kIniValueMaxLength)
                __builtin_trap();
            if (pellum::ProfileStringOf(lines, section.toLower(), key.toUpper()) != value &&
                section.toLower().compare(section, Qt::CaseInsensitive) == 0 &&
                key.toUpper().compare(key, Qt::CaseInsensitive) == 0)
                __builtin_trap(); // ASCII case must not matter
        }
    (void)pellum::ToAnsi(text);
    return 0;
}
