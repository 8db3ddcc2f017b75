// Who the printer is: its emulation (command language), firmware version,
// printed length and serial number. Key-value models are asked through the
// key-value protocol, the others with short fixed commands on the TSPL
// connection.
#pragma once

#include "core/PrinterSession.h"
#include "core/Result.h"

#include <QString>

#include <cstdint>

namespace IdentityQueries {

// Every query fails, never gives a made-up value, when the printer does not
// answer ("_Err_NoReply"), answers short ("_Err_CutReply") or the read
// reports a code ("_Err_ReadData" with the code). The detail names what was
// asked.

// The emulation code in the coding of the session's family (key-value
// models: from "ppl", where anything but TSC and EPL is ZPL; the others: the
// one byte answered to 1B 1B 08). Expects the TSPL connection to be open;
// leaves it open.
pellum::Result<std::int32_t> QueryEmulation(pellum::PrinterSession& session);
// The family a function goes on with when the emulation could not be asked:
// ZPL for key-value models, ESC (0) for the others.
std::int32_t FallbackEmulation(pellum::PrinterSession& session);

// Opens and closes the TSPL connection itself; true when the printer's
// firmware is at least `requiredVersion` (dotted decimal, "1.03.0"). A
// failure when the port does not open ("_Err_OpenPort" with its code) or the
// printer does not give all three version bytes.
pellum::Result<bool> CheckFirmwareVersion(pellum::PrinterSession& session,
                                          const QString& requiredVersion);

// Expect an open connection.
pellum::Result<QString> ReadFirmwareVersion(pellum::PrinterSession& session);
pellum::Result<QString> ReadPrintedLength(pellum::PrinterSession& session);
pellum::Result<QString> ReadSerialNumber(pellum::PrinterSession& session);

// The printed-length text of a count of the printer's length unit:
// count / 10 * 3 / 100 metres, shortest form (up to 15 significant digits,
// the system's decimal separator), then " (m)". 12345 gives "37.035 (m)".
QString FormatPrintedLength(std::int32_t count);

} // namespace IdentityQueries
