// The printer list on arbitrary bytes: reading never fails or reads outside
// the text, and a list read and written again keeps its number of entries.
// For text in ASCII the entries themselves survive the round trip. Beyond
// ASCII they need not: the list is written in the ANSI code page, which
// cannot hold every character read from a UTF-8 file, and ANSI bytes that
// happen to form valid UTF-8 are read back as UTF-8.
//
// fuzz-sources: src/shell/PrinterList.cpp src/platform/*.cpp
// fuzz-sources: src/core/*.cpp src/connection/*.cpp
// fuzz-pkg: Qt6Core
// fuzz-libs: -ldl
#include "shell/PrinterList.h"

#include <cstddef>
#include <cstdint>

namespace {

bool Same(const QList<PrinterList::Entry>& a, const QList<PrinterList::Entry>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].model != b[i].model || a[i].portType != b[i].portType || a[i].port != b[i].port)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<PrinterList::Entry> entries = PrinterList::ParseEntries(bytes);
    const QByteArray written = PrinterList::FileBytes(entries);
    const QList<PrinterList::Entry> back = PrinterList::ParseEntries(written);
    if (back.size() != entries.size())
        __builtin_trap();
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
    if (ascii && !Same(back, entries))
        __builtin_trap();
    if (PrinterList::ParseEntries(PrinterList::FileBytes(back)).size() != back.size())
        __builtin_trap();
    return 0;
}
