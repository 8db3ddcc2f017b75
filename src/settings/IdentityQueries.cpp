// The identity queries. Key-value models (list "GDS") answer through the
// key-value protocol; the others get short fixed commands on the TSPL
// connection and answer with a few raw bytes.
#include "settings/IdentityQueries.h"

#include "core/Family.h"
#include "core/ModelLists.h"
#include "core/PrinterSession.h"
#include "core/TextTools.h"
#include "platform/Delay.h"
#include "settings/PrinterCMD.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <array>

namespace IdentityQueries {

namespace {

const QByteArray kEmulationCommand = QByteArray::fromHex("1B1B08");
const QByteArray kVersionCommand = QByteArrayLiteral("ZZZGETVERSION\r\n");
const QByteArray kJourneyCommand = QByteArrayLiteral("ZZZGETJOURNEY\r\n");
constexpr int kEmulationWaitMs = 100;
constexpr int kVersionWaitMs = 100;
constexpr int kJourneyWaitMs = 600;

bool IsKeyValueModel(pellum::PrinterSession& session) {
    return pellum::models::ModelIn(QStringLiteral("GDS"), session.Model());
}

pellum::Result<void> Write(pellum::PrinterSession& session, const QByteArray& bytes,
                           const QString& what) {
    const std::int32_t code = session.Tspl().Write(bytes);
    session.SetLastResult(code);
    if (code != pellum::code::Ok)
        return pellum::Fail(code, QStringLiteral("_Err_WriteData"), what);
    return {};
}

// One plain read of up to `size` bytes into `buffer` (zero-filled by the
// caller). The count of bytes that arrived, or a failure when the read
// reports a code, nothing came, or fewer than `minimum` bytes came.
pellum::Result<std::int32_t> Read(pellum::PrinterSession& session, std::uint8_t* buffer,
                                  std::int32_t size, std::int32_t minimum, const QString& what) {
    std::int32_t count = 0;
    const std::int32_t code = session.Tspl().Read(buffer, size, &count);
    session.SetLastResult(code);
    count = std::clamp(count, 0, size);
    if (code != pellum::code::Ok)
        return pellum::Fail(code, QStringLiteral("_Err_ReadData"), what);
    if (count == 0)
        return pellum::Fail(QStringLiteral("_Err_NoReply"), what);
    if (count < minimum)
        return pellum::Fail(QStringLiteral("_Err_CutReply"), what);
    return count;
}

// A command and the read of its reply, with the wait between them.
pellum::Result<std::int32_t> Ask(pellum::PrinterSession& session, const QByteArray& command,
                                 int waitMs, std::uint8_t* buffer, std::int32_t size,
                                 std::int32_t minimum, const QString& what) {
    if (auto written = Write(session, command, what); !written)
        return written.Error();
    session.WaitBeforeReply(waitMs);
    return Read(session, buffer, size, minimum, what);
}

const QString kWhatEmulation = QStringLiteral("emulation");
const QString kWhatVersion = QStringLiteral("version");
const QString kWhatLength = QStringLiteral("printed length");
const QString kWhatSerial = QStringLiteral("serial number");

} // namespace

std::int32_t FallbackEmulation(pellum::PrinterSession& session) {
    return IsKeyValueModel(session) ? pellum::FamilyZPL : 0;
}

pellum::Result<std::int32_t> QueryEmulation(pellum::PrinterSession& session) {
    if (IsKeyValueModel(session)) {
        const auto reply = PrinterCMD::CmdGetVal(session, QStringLiteral("ppl"));
        if (!reply)
            return reply.Error();
        const QString name = reply->toUpper();
        if (name == QLatin1String("TSC"))
            return pellum::FamilyTSPL;
        if (name == QLatin1String("EPL"))
            return pellum::FamilyEPL;
        // "ZPL", and anything the printer does not name, is ZPL.
        return pellum::FamilyZPL;
    }
    std::array<std::uint8_t, 1> reply{};
    const auto count =
        Ask(session, kEmulationCommand, kEmulationWaitMs, reply.data(), 1, 1, kWhatEmulation);
    if (!count)
        return count.Error();
    return static_cast<std::int32_t>(reply[0]);
}

// The printer's firmware version is compared with the required one as three
// numbers, major first: the check passes when the printer's version is at
// least the required one ("1.3.0" passes "1.03.0", "1.2.9" does not). Missing
// parts of the required version count as 0; parts beyond the third are
// compared with 0.
pellum::Result<bool> CheckFirmwareVersion(pellum::PrinterSession& session,
                                          const QString& requiredVersion) {
    const std::int32_t openCode = session.Tspl().Open(session.Port());
    session.SetLastResult(openCode);
    if (openCode != pellum::code::Ok && openCode != pellum::code::AlreadyOpen)
        return pellum::Fail(openCode, QStringLiteral("_Err_OpenPort"));
    const QStringList parts = requiredVersion.split(QLatin1Char('.'));

    std::array<std::uint8_t, 3> reply{};
    const auto count =
        Ask(session, kVersionCommand, kVersionWaitMs, reply.data(), 3, 3, kWhatVersion);
    session.Tspl().Close();
    if (!count)
        return count.Error();

    const int compared = std::max<int>(3, static_cast<int>(parts.size()));
    for (int i = 0; i < compared; ++i) {
        const int have = i < 3 ? reply[static_cast<std::size_t>(i)] : 0;
        const int need = parts.value(i).trimmed().toInt();
        if (have != need)
            return have > need;
    }
    return true;
}

pellum::Result<QString> ReadFirmwareVersion(pellum::PrinterSession& session) {
    if (IsKeyValueModel(session))
        return PrinterCMD::CmdGetVal(session, QStringLiteral("version"));
    const bool withBeta =
        pellum::models::ModelIn(QStringLiteral("VersionLength4"), session.Model());
    std::array<std::uint8_t, 4> reply{};
    const auto count = Ask(session, kVersionCommand, kVersionWaitMs, reply.data(), withBeta ? 4 : 3,
                           3, kWhatVersion);
    if (!count)
        return count.Error();
    QString text = QStringLiteral("V %1.%2.%3").arg(reply[0]).arg(reply[1]).arg(reply[2]);
    if (*count == 4 && reply[3] != 0)
        text += QStringLiteral(".Beta") + QString::number(reply[3]);
    return text;
}

QString FormatPrintedLength(std::int32_t count) {
    const double metres = static_cast<double>(count) / 10.0 * 3.0 / 100.0;
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(metres, 'g', 15) + QStringLiteral(" (m)");
}

pellum::Result<QString> ReadPrintedLength(pellum::PrinterSession& session) {
    if (IsKeyValueModel(session)) {
        const auto mileage = PrinterCMD::CmdGetVal(session, QStringLiteral("mileage"));
        if (!mileage)
            return mileage.Error();
        // An empty value is no length, not a length of "m".
        if (mileage->isEmpty())
            return pellum::Fail(QStringLiteral("_Err_NoReply"), QStringLiteral("mileage"));
        return *mileage + QLatin1Char('m');
    }
    // The count is four big-endian bytes: a shorter reply would be read as a
    // wrong length.
    std::array<std::uint8_t, 4> reply{};
    const auto count =
        Ask(session, kJourneyCommand, kJourneyWaitMs, reply.data(), 4, 4, kWhatLength);
    if (!count)
        return count.Error();
    const auto value = static_cast<std::int32_t>((static_cast<std::uint32_t>(reply[0]) << 24) |
                                                 (static_cast<std::uint32_t>(reply[1]) << 16) |
                                                 (static_cast<std::uint32_t>(reply[2]) << 8) |
                                                 static_cast<std::uint32_t>(reply[3]));
    return FormatPrintedLength(value);
}

pellum::Result<QString> ReadSerialNumber(pellum::PrinterSession& session) {
    if (IsKeyValueModel(session))
        return PrinterCMD::CmdGetVal(session, QStringLiteral("serial_no"));
    std::array<std::uint8_t, 32> buffer{};
    const std::int32_t code = session.Tspl().GetSN(buffer.data());
    session.SetLastResult(code);
    // The library reports a read that got nothing as its time-out.
    if (code == pellum::code::Timeout)
        return pellum::Fail(QStringLiteral("_Err_NoReply"), kWhatSerial);
    if (code != pellum::code::Ok)
        return pellum::Fail(code, QStringLiteral("_Err_ReadData"), kWhatSerial);
    const QString serial =
        pellum::text::BytesToText(buffer.data(), static_cast<int>(buffer.size()) - 1);
    if (serial.isEmpty())
        return pellum::Fail(QStringLiteral("_Err_NoReply"), kWhatSerial);
    return serial;
}

} // namespace IdentityQueries
