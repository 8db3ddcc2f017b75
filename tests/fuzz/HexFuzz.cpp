// The command console's reading of hexadecimal pages (the same reading
// pellumctl send --hex uses), on arbitrary text: it either gives one byte per
// piece or names a piece that is no hexadecimal number, and the bytes it
// gives, written out as the console shows them, read back to the same bytes.
//
// fuzz-sources: src/diagnostics/ConsoleCommands.cpp src/diagnostics/HexText.cpp
// fuzz-sources: src/platform/AnsiCodec.cpp
// fuzz-pkg: Qt6Core
#include "diagnostics/ConsoleCommands.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    using namespace ConsoleCommands;

    QByteArray bytes;
    int badIndex = -1;
    QString badPiece;
    if (CreateSendByteArray(PageText(text), &bytes, &badIndex, &badPiece)) {
        // Every byte shown as the console shows it reads back to itself.
        QByteArray again;
        int index = -1;
        QString piece;
        if (!CreateSendByteArray(TextToHexText(bytes), &again, &index, &piece) || again != bytes)
            __builtin_trap();
    } else {
        std::uint8_t ignored = 0;
        if (badIndex < 0 || badPiece.isEmpty() || ParseHexByte(badPiece, &ignored))
            __builtin_trap();
    }

    // The other readings of a page never fail in any other way than saying so.
    QByteArray asText;
    QString bad;
    (void)HexTextToText(text, &asText, &bad);
    (void)HexTokenValue(text);
    return 0;
}
