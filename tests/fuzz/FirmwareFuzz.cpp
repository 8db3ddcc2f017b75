// The firmware package reader on arbitrary bytes: a package read as complete
// is exactly its records laid end to end, one cut short is never complete,
// and nothing is read outside the package.
//
// fuzz-sources: src/downloads/FirmwarePackage.cpp src/platform/*.cpp
// fuzz-sources: src/core/*.cpp src/connection/*.cpp
// fuzz-pkg: Qt6Core
// fuzz-libs: -ldl
#include "downloads/FirmwarePackage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray package(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<FirmwarePackage::Record> records;
    const bool complete = FirmwarePackage::ReadRecords(package, &records);
    qsizetype at = 0;
    for (const FirmwarePackage::Record& r : records) {
        // Records follow each other with no gap and lie inside the package.
        if (r.offset != at || r.name.size() > 32 || r.version.size() > 32)
            __builtin_trap();
        at += FirmwarePackage::kHeaderSize + qsizetype(r.bodySize);
        if (at > package.size())
            __builtin_trap();
    }
    if (complete != (!records.isEmpty() && at == package.size()))
        __builtin_trap();
    if (FirmwarePackage::TotalSteps(records) < records.size())
        __builtin_trap();
    return 0;
}
