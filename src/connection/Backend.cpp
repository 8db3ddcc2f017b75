#include "connection/Backend.h"

#include "platform/Delay.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace pellum::connection {
namespace {
const PellumChar* Utf16(const QString& text) {
    return reinterpret_cast<const PellumChar*>(text.utf16());
}

std::mutex g_deniedMutex;
QString g_deniedPort;

void NotePermissionDenied(const QString& port) {
    std::lock_guard<std::mutex> lock(g_deniedMutex);
    g_deniedPort = port;
}
} // namespace

QString LastPermissionDeniedPort() {
    std::lock_guard<std::mutex> lock(g_deniedMutex);
    return g_deniedPort;
}

Backend::~Backend() {
    Destroy();
}

std::int32_t Backend::Create(const QString& libraryModel) {
    Destroy();
    PellumHandle handle = nullptr;
    std::int32_t result = Lib().create(&handle, Utf16(libraryModel));
    m_handle.store(handle);
    return result;
}

std::int32_t Backend::Destroy() {
    m_replyOutstanding = false;
    PellumHandle handle = m_handle.exchange(nullptr);
    if (!handle)
        return PELLUM_OK;
    return Lib().destroy(&handle);
}

std::int32_t Backend::Open(const QString& port) {
    if (!m_handle.load() && !m_modelForOpen.isEmpty()) {
        const std::int32_t created = Create(m_modelForOpen);
        if (created != PELLUM_OK)
            return created;
    }
    PellumHandle handle = m_handle.load();
    if (!handle)
        return kResultNoPrinter;
    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        m_port = port;
    }
    std::int32_t result = Lib().open(handle, Utf16(port));
    if (result == PELLUM_ERR_ALREADY_OPEN && m_reopenWhenAlreadyOpen) {
        Close();
        result = Lib().open(handle, Utf16(port));
    }
    if (result == PELLUM_ERR_PERMISSION)
        NotePermissionDenied(port);
    return result;
}

std::int32_t Backend::Close() {
    // Closing drops unread input; no reply of this connection can follow.
    m_replyOutstanding = false;
    return Lib().close(m_handle.load());
}

QString Backend::PortName() const {
    std::lock_guard<std::mutex> lock(m_portMutex);
    return m_port;
}

void Backend::ReportSent(const std::uint8_t* bytes, std::int32_t count) {
    if (ExchangeObserver* observer = m_observer.load(); observer && count > 0)
        observer->Sent(PortName(), QByteArray(reinterpret_cast<const char*>(bytes), count));
}

void Backend::ReportReceived(const std::uint8_t* bytes, std::int32_t count) {
    if (ExchangeObserver* observer = m_observer.load(); observer && count > 0)
        observer->Received(PortName(), QByteArray(reinterpret_cast<const char*>(bytes), count));
}

void Backend::DiscardStale() {
    PellumHandle handle = m_handle.load();
    if (!handle)
        return;
    // -1: the library's read timeout.
    std::int32_t wait = m_replyOutstanding.exchange(false) ? -1 : 0;
    // Bounded: a printer that keeps talking costs at most these reads.
    constexpr int kMaxReads = 16;
    std::uint8_t scratch[4096];
    for (int i = 0; i < kMaxReads; ++i) {
        std::int32_t got = 0;
        const std::int32_t code = Lib().readWithin(
            handle, scratch, static_cast<std::int32_t>(sizeof scratch), wait, &got);
        got = std::clamp(got, 0, static_cast<std::int32_t>(sizeof scratch));
        ReportReceived(scratch, got);
        if (code != PELLUM_OK || got == 0)
            return;
        wait = 0;
    }
}

std::int32_t Backend::Write(const std::uint8_t* bytes, std::int32_t count) {
    DiscardStale();
    ReportSent(bytes, count);
    return Lib().write(m_handle.load(), bytes, count);
}

std::int32_t Backend::Write(const QByteArray& bytes) {
    return Write(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                 static_cast<std::int32_t>(bytes.size()));
}

std::int32_t Backend::Read(std::uint8_t* buffer, std::int32_t size, std::int32_t* count) {
    std::int32_t got = 0;
    const std::int32_t result = Lib().read(m_handle.load(), buffer, size, &got);
    got = std::clamp(got, 0, std::max(size, 0));
    ReportReceived(buffer, got);
    // Nothing came: the reply may still be on its way.
    m_replyOutstanding = result == PELLUM_OK && size > 0 && got == 0;
    if (count)
        *count = got;
    return result;
}

std::int32_t Backend::ReadRetry(std::uint8_t* buffer, std::int32_t size, std::int32_t* count,
                                std::int32_t attempts, std::int32_t intervalMs) {
    std::int32_t total = 0;
    std::int32_t result = 0;
    if (size < 0)
        size = 0;
    std::vector<std::uint8_t> scratch(static_cast<size_t>(std::max(size, 1)));
    for (std::int32_t pass = 0; pass < attempts; ++pass) {
        const std::int32_t wanted = size - total;
        std::int32_t got = 0;
        result = Lib().read(m_handle.load(), scratch.data(), wanted, &got);
        got = std::clamp(got, 0, wanted);
        ReportReceived(scratch.data(), got);
        std::copy(scratch.begin(), scratch.begin() + got, buffer + total);
        total += got;
        if (total == size)
            break;
        Delay(intervalMs);
    }
    m_replyOutstanding = result == PELLUM_OK && size > 0 && total == 0;
    if (count)
        *count = total;
    return result;
}

std::int32_t Backend::ReadEof(std::uint8_t* buffer, std::int32_t value32, std::int32_t capacity,
                              std::int32_t value8, std::int32_t endByte, std::int32_t* count) {
    std::int32_t got = 0;
    const std::int32_t result = Lib().readEof(m_handle.load(), buffer, value32, capacity,
                                              static_cast<std::uint8_t>(value8 & 0xFF),
                                              static_cast<std::uint8_t>(endByte & 0xFF), &got);
    got = std::clamp(got, 0, std::max(capacity, 0));
    ReportReceived(buffer, got);
    // A reply that did not reach its end byte may have the rest on its way
    // (or not have started yet).
    const bool ended = got > 0 && buffer[got - 1] == static_cast<std::uint8_t>(endByte & 0xFF);
    m_replyOutstanding = result == PELLUM_OK && capacity > 0 && got < capacity && !ended;
    if (count)
        *count = got;
    return result;
}

// The libraries' own commands (sdk/README.md) are reported with their bytes.
std::int32_t Backend::SelfTest() {
    DiscardStale();
    static const QByteArray kSelfTest = QByteArrayLiteral("SELFTEST\r\n");
    ReportSent(reinterpret_cast<const std::uint8_t*>(kSelfTest.constData()),
               static_cast<std::int32_t>(kSelfTest.size()));
    return Lib().selfTest(m_handle.load());
}

std::int32_t Backend::GetSN(std::uint8_t* buffer32) {
    DiscardStale();
    static const QByteArray kGetSn = QByteArrayLiteral("ZZZGETSN\r\n");
    ReportSent(reinterpret_cast<const std::uint8_t*>(kGetSn.constData()),
               static_cast<std::int32_t>(kGetSn.size()));
    const std::int32_t result = Lib().getSn(m_handle.load(), buffer32);
    // The library reports a serial number that did not come as its time-out.
    m_replyOutstanding = result == PELLUM_ERR_TIMEOUT;
    if (buffer32) {
        // The library zero-fills after the reply; the reply is what precedes that.
        std::int32_t got = 32;
        while (got > 0 && buffer32[got - 1] == 0)
            --got;
        ReportReceived(buffer32, got);
    }
    return result;
}

} // namespace pellum::connection
