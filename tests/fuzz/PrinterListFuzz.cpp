// The printer list on arbitrary bytes: reading never fails or reads outside
// the text, and a list read and written again reads back the same. For text
// in ASCII the entries themselves survive the round trip; beyond ASCII the
// file's UTF-8-else-ANSI rule may read the written ANSI bytes differently,
// so there only the number of entries and the second round trip must hold.
//
// fuzz-sources: src/shell/PrinterList.cpp src/platform/*.cpp src/core/*.cpp src/connection/*.cpp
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
    if (!Same(PrinterList::ParseEntries(PrinterList::FileBytes(back)), back))
        __builtin_trap();
    return 0;
}
