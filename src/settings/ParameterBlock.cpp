#include "settings/ParameterBlock.h"

#include "core/Family.h"
#include "core/PrinterSession.h"
#include "platform/Delay.h"

#include <algorithm>
#include <cstring>

namespace ParameterBlockProtocol {

namespace {

bool Opened(std::int32_t result) {
    return result == pellum::code::Ok || result == pellum::code::AlreadyOpen;
}

std::int32_t OpenSelectedPort(pellum::PrinterSession& session) {
    const std::int32_t rc = session.Tspl().Open(session.Port());
    session.SetLastResult(rc);
    return rc;
}

std::int32_t Write(pellum::PrinterSession& session, const QByteArray& bytes) {
    const std::int32_t rc = session.Tspl().Write(bytes);
    session.SetLastResult(rc);
    return rc;
}

// Reads up to `size` bytes into `buffer`: the count of bytes received and the
// read's code.
std::int32_t ReadInto(pellum::PrinterSession& session, std::uint8_t* buffer, std::int32_t size,
                      std::int32_t* code) {
    std::int32_t count = 0;
    *code = session.Tspl().ReadRetry(buffer, size, &count, kReadAttempts, kReadRetryPause);
    session.SetLastResult(*code);
    return std::clamp(count, 0, size);
}

} // namespace

QByteArray ReadCommand(std::int32_t family) {
    return family == pellum::FamilyTSPL ? kReadCommandTspl : kReadCommandOther;
}

QByteArray WriteCommand(std::int32_t family) {
    return family == pellum::FamilyTSPL ? kWriteCommandTspl : kWriteCommandOther;
}

std::uint16_t Checksum16(const std::uint8_t* bytes, int count) {
    std::uint16_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum = std::uint16_t(sum + bytes[i]);
    return sum;
}

void SealBlock(ParameterBlock& block) {
    const std::uint16_t sum = Checksum16(block.data(), kChecksumOffset);
    block[kChecksumOffset] = std::uint8_t(sum & 0xFF);
    block[kChecksumOffset + 1] = std::uint8_t(sum >> 8);
}

bool BlockIsValid(const ParameterBlock& block) {
    const std::uint16_t sum = Checksum16(block.data(), kChecksumOffset);
    return block[0] == kMarker && block[kChecksumOffset] == (sum & 0xFF) &&
           block[kChecksumOffset + 1] == (sum >> 8);
}

pellum::Result<ParameterBlock> ReadParameterBlock(pellum::PrinterSession& session) {
    const std::int32_t opened = OpenSelectedPort(session);
    if (!Opened(opened))
        return pellum::Fail(opened, QStringLiteral("_Err_OpenPort"));
    auto fail = [&](pellum::Failure failure) {
        session.Tspl().Close();
        return failure;
    };
    if (const std::int32_t rc = Write(session, ReadCommand(session.Family()));
        rc != pellum::code::Ok)
        return fail(pellum::Fail(rc, QStringLiteral("_Err_WriteData")));
    ParameterBlock buffer{};
    session.WaitBeforeReply(kWaitBeforeRead);
    std::int32_t code = 0;
    std::int32_t n = ReadInto(session, buffer.data(), kBlockSize, &code);
    // Under the reply policy a complete block needs no further wait.
    if (session.Timing() == pellum::TimingPolicy::Fixed || n < kBlockSize)
        pellum::Delay(kWaitAfterRead);
    // A reply that arrived in two parts is completed by asking for exactly
    // what is missing (any short reply, also one missing only its last byte).
    if (code == pellum::code::Ok && n < kBlockSize)
        n += ReadInto(session, buffer.data() + n, kBlockSize - n, &code);
    if (code != pellum::code::Ok)
        return fail(pellum::Fail(code, QStringLiteral("_Err_ReadData")));
    if (n == 0)
        return fail(pellum::Fail(QStringLiteral("_Err_NoReply")));
    if (n < kBlockSize)
        return fail(pellum::Fail(QStringLiteral("_Err_CutReply")));
    if (buffer[0] != kMarker)
        return fail(pellum::Fail(QStringLiteral("_Err_ReadData")));
    if (!BlockIsValid(buffer))
        return fail(pellum::Fail(QStringLiteral("_Err_CheckSum")));
    session.Tspl().Close();
    return buffer;
}

pellum::Result<void> WriteParameterBlock(pellum::PrinterSession& session,
                                         const ParameterBlock& block) {
    const std::int32_t rc = OpenSelectedPort(session);
    if (!Opened(rc))
        return pellum::Fail(rc, QStringLiteral("_Err_OpenPort"));
    ParameterBlock copy = block;
    SealBlock(copy);
    std::int32_t written = Write(session, WriteCommand(session.Family()));
    if (written == pellum::code::Ok) {
        pellum::Delay(kWaitBeforeBlock);
        written = Write(session, ToBytes(copy));
    }
    session.Tspl().Close();
    if (written != pellum::code::Ok)
        return pellum::Fail(written, QStringLiteral("_Err_WriteData"));
    return {};
}

QByteArray ToBytes(const ParameterBlock& block) {
    return QByteArray(reinterpret_cast<const char*>(block.data()), kBlockSize);
}

bool FromBytes(const QByteArray& bytes, ParameterBlock& block) {
    if (bytes.size() != kBlockSize)
        return false;
    std::memcpy(block.data(), bytes.constData(), kBlockSize);
    return true;
}

} // namespace ParameterBlockProtocol
