// The packet stream, its acknowledgements and the two download threads.
#include "downloads/PacketDownload.h"

#include "core/Localization.h"
#include "core/PrinterSession.h"
#include "downloads/ImageConversion.h"
#include "platform/Delay.h"
#include "settings/ParameterBlock.h"
#include "settings/PrinterCMD.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace PacketDownload {

namespace {

using ParameterBlockProtocol::Checksum16;

const std::uint8_t* Bytes(const QByteArray& b) {
    return reinterpret_cast<const std::uint8_t*>(b.constData());
}

QString Text(const char* key) {
    return pellum::lang::LangText(QLatin1String(key));
}

void PutU16(QByteArray& b, qsizetype at, std::uint32_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

QString PacketText(const char* key, std::int32_t index, std::int32_t count) {
    return Text(key)
        .replace(QLatin1String("{0}"), QString::number(index + 1))
        .replace(QLatin1String("{1}"), QString::number(count));
}

} // namespace

void Download::Prepare(QByteArray bytes, std::int32_t packetBytes) {
    data = std::move(bytes);
    packetSize = packetBytes;
    kbPerPacket = std::max(1, packetBytes / 1024);
    packetCount = PacketCountFor(data.size(), packetBytes);
    packetIndex = 0;
    cancelled = false;
}

bool Download::Running() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running > 0;
}

void Download::ThreadStarted(int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running += count;
}

void Download::ThreadEnded() {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_running;
    m_done.notify_all();
}

void Download::Wait() {
    QCoreApplication* app = QCoreApplication::instance();
    const bool onAppThread = app && QThread::currentThread() == app->thread();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_running > 0) {
        if (onAppThread) {
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            lock.lock();
        }
        m_done.wait_for(lock, std::chrono::milliseconds(onAppThread ? 2 : 50));
    }
}

pellum::Result<QString> AskValue(pellum::PrinterSession& session, const QString& key) {
    // A silent printer or a cut reply is a failure that names the key; an
    // empty answer that ends as its format says is a value.
    return PrinterCMD::CmdGetVal(session, key);
}

pellum::Result<int> AskResolution(pellum::PrinterSession& session) {
    const QString key = QStringLiteral("dpi");
    const pellum::Result<QString> reply = AskValue(session, key);
    if (!reply)
        return reply.Error();
    bool ok = false;
    const int dpi = reply->trimmed().toInt(&ok);
    if (!ok || dpi <= 0)
        return pellum::Fail(QStringLiteral("_Err_ReadData"),
                            reply->isEmpty() ? key : QStringLiteral("%1 \"%2\"").arg(key, *reply));
    return dpi;
}

pellum::Result<int> PictureWidthLimit(pellum::PrinterSession& session) {
    const pellum::Result<int> dpi = AskResolution(session);
    if (!dpi)
        return dpi.Error();
    return ImageConversion::MaxImageWidth(*dpi);
}

void WaitBeforeReply(pellum::PrinterSession& session, int ms) {
    if (session.Timing() == pellum::TimingPolicy::Fixed)
        pellum::Delay(ms);
}

QString MemoryPrefix(bool ram) {
    return ram ? QStringLiteral("R_") : QStringLiteral("E_");
}

std::int32_t PacketCountFor(qsizetype length, std::int32_t packetSize) {
    if (packetSize <= 0)
        return 0;
    return std::int32_t(length / packetSize + 1);
}

QByteArray BuildDownloadPacket(const QByteArray& data, qsizetype offset, std::uint32_t index,
                               PacketFill fill, std::int32_t packetSize) {
    QByteArray p(packetSize + kPacketOverhead, fill == PacketFill::UserFont ? char(0xFF) : '\0');
    p.replace(0, 4, kPacketMarker);
    PutU16(p, 4, index & 0xFFFF);
    PutU16(p, 6, index >> 16);
    const qsizetype left = offset < data.size() ? data.size() - offset : 0;
    const int n = int(std::min<qsizetype>(left, packetSize));
    PutU16(p, 8, std::uint32_t(n));
    if (n > 0)
        p.replace(10, n, data.constData() + offset, n);
    const int summed = fill == PacketFill::UserFont ? packetSize + 10 : n + 10;
    PutU16(p, 10 + packetSize, Checksum16(Bytes(p), summed));
    return p;
}

AckResult CheckPacketAck(const QByteArray& packet, const QByteArray& reply) {
    if (reply.size() != kAckSize || packet.size() < 8 || reply.left(8) != packet.left(8))
        return AckResult::Bad;
    if (reply[8] != 0 || reply[9] != 0)
        return AckResult::Bad;
    const std::uint16_t sum = Checksum16(Bytes(reply), 10);
    if (std::uint8_t(reply[10]) != (sum & 0xFF) || std::uint8_t(reply[11]) != (sum >> 8))
        return AckResult::BadChecksum;
    return AckResult::Accepted;
}

QString CheckDownloadFileName(const QString& name) {
    if (name.size() > kMaxStoredNameLength)
        return Text("_Err_FileNameLength")
            .replace(QLatin1String("%1"), QString::number(kMaxStoredNameLength));
    if (name.contains(QLatin1Char(' ')))
        return Text("msgASCIIFileName");
    for (const QChar c : name)
        if (c.unicode() > 0xFF)
            return Text("msgASCIIFileName");
    return QString();
}

QString FormatCapacity(const QString& reply) {
    bool ok = false;
    const double value = QLocale::c().toDouble(reply + QStringLiteral(".10"), &ok);
    if (!ok)
        return QString();
    const QString text = QLocale().toString(value, 'f', 2);
    return text.left(text.size() - 3);
}

QList<StoredFile> ParseStoredFileList(const QString& reply) {
    QList<StoredFile> files;
    for (const QString& entry : reply.split(QLatin1Char(','))) {
        if (entry.isEmpty())
            continue; // the list may end with a separator
        files.append({entry.startsWith(QLatin1Char('R')), entry.mid(2)});
    }
    return files;
}

pellum::Result<CapacityInfo> QueryCapacity(pellum::PrinterSession& session, bool ram) {
    const QString usedKey =
        ram ? QStringLiteral("use_capacity_ram") : QStringLiteral("use_capacity");
    const QString freeKey =
        ram ? QStringLiteral("remain_capacity_ram") : QStringLiteral("remain_capacity");
    CapacityInfo got;
    for (const auto& [key, value] : {std::pair{usedKey, &got.used}, {freeKey, &got.remaining}}) {
        const pellum::Result<QString> reply = AskValue(session, key);
        if (!reply)
            return reply.Error();
        if (reply->isEmpty())
            return pellum::Fail(QStringLiteral("_Err_ReadData"), key);
        *value = *reply;
    }
    bool ok = false;
    got.free = got.remaining.trimmed().toLongLong(&ok);
    if (!ok)
        return pellum::Fail(QStringLiteral("_Err_ReadData"),
                            QStringLiteral("%1 \"%2\"").arg(freeKey, got.remaining));
    return got;
}

QString CapacityText(const CapacityInfo& info) {
    return Text("FormDLF_SpaceInfo")
        .replace(QLatin1String("{0}"), FormatCapacity(info.remaining))
        .replace(QLatin1String("{1}"), FormatCapacity(info.used));
}

pellum::Result<void> HoldForCapacity(pellum::PrinterSession& session) {
    if (session.portHeld)
        return {};
    const std::int32_t rc = session.Tspl().Open(session.Port());
    session.SetLastResult(rc);
    if (rc != 0 && rc != 5)
        return pellum::Fail(rc, QStringLiteral("_Err_OpenPort"));
    session.portHeld = true;
    return {};
}

pellum::Result<void> ReadAnnouncementReply(pellum::PrinterSession& session,
                                           const QString& announced, const QString& failKey) {
    WaitBeforeReply(session, kAnnounceWait);
    std::uint8_t reply[2] = {0, 0};
    std::int32_t count = 0;
    const std::int32_t rc =
        session.Tspl().ReadRetry(reply, 2, &count, kAnnounceReadAttempts, kAnnounceReadPause);
    session.SetLastResult(rc);
    if (count == 2 && reply[0] == 'O' && reply[1] == 'K')
        return {};
    return pellum::Fail(rc, failKey, announced);
}

pellum::Result<void> AnnounceDownload(pellum::PrinterSession& session, const QString& storageClass,
                                      const QString& storedName) {
    (void)PrinterCMD::CmdDoArgs(session, QStringLiteral("download"), storageClass, storedName);
    if (session.LastResult() != 0)
        return pellum::Fail(session.LastResult(), QStringLiteral("FormGDL_ErrIO"), storedName);
    return ReadAnnouncementReply(session, storedName, QStringLiteral("FormGDL_ErrIO"));
}

pellum::Result<void> SendPacket(pellum::PrinterSession& session, const QByteArray& packet,
                                std::int32_t index, std::int32_t count, int waitMs,
                                const QString& ioKey, const std::function<void()>& onWritten) {
    const std::int32_t rcWrite = session.Tspl().Write(packet);
    session.SetLastResult(rcWrite);
    if (rcWrite != 0)
        return pellum::Fail(rcWrite, ioKey, PacketText("FormDL_Packet", index, count));
    if (onWritten)
        onWritten();
    WaitBeforeReply(session, waitMs);
    QByteArray reply(kAckSize, '\0');
    std::int32_t got = 0;
    const std::int32_t rc =
        session.Tspl().ReadRetry(reinterpret_cast<std::uint8_t*>(reply.data()), kAckSize, &got,
                                 kAckReadAttempts, kAckReadPause);
    session.SetLastResult(rc);
    got = std::max(0, std::min<int>(got, kAckSize));
    reply.truncate(got);
    switch (CheckPacketAck(packet, reply)) {
    case AckResult::Accepted:
        return {};
    case AckResult::BadChecksum:
        return pellum::Fail(QStringLiteral("_Err_CheckSum"),
                            PacketText("FormDL_Packet", index, count));
    case AckResult::Bad:
        break;
    }
    if (got < kAckSize)
        return pellum::Fail(rc, ioKey,
                            PacketText("FormDL_PacketAckShort", index, count)
                                .replace(QLatin1String("{2}"), QString::number(got)));
    return pellum::Fail(ioKey, PacketText("FormDL_PacketRefused", index, count));
}

TDLThread::TDLThread(pellum::PrinterSession& session, Download& download, Options options,
                     Events events)
    : m_session(session), m_download(download), m_options(std::move(options)),
      m_events(std::move(events)) {}

SendOutcome TDLThread::Fail(pellum::Failure failure) {
    m_failure = std::move(failure);
    PrinterCMD::CmdRelease(m_session);
    // Stops the progress display.
    m_download.cancelled = true;
    return SendOutcome::Failed;
}

SendOutcome TDLThread::Execute() {
    m_failure = {};
    const SendOutcome outcome = Run();
    if (m_events.finished)
        m_events.finished(outcome, m_failure);
    return outcome;
}

SendOutcome TDLThread::Run() {
    Download& d = m_download;
    qsizetype offset = 0;
    d.packetIndex = 0;
    while (d.packetIndex < d.packetCount) {
        if (d.cancelled) {
            // The printer drops a file whose packets stop coming; the mark of
            // a held connection goes with the connection.
            PrinterCMD::CmdClose(m_session);
            m_session.portHeld = false;
            return SendOutcome::Cancelled;
        }
        const std::int32_t index = d.packetIndex;
        const QByteArray packet = BuildDownloadPacket(d.data, offset, std::uint32_t(index),
                                                      PacketFill::File, d.packetSize);
        offset += d.packetSize;
        // Counted once the packet is on its way, as the progress shows it.
        const pellum::Result<void> sent =
            SendPacket(m_session, packet, index, d.packetCount, kWaitAfterPacket,
                       QStringLiteral("FormGDL_ErrIO"), [&d] { ++d.packetIndex; });
        if (!sent)
            return Fail(sent.Error());
    }
    pellum::Delay(kWaitAfterLastPacket);
    const pellum::Result<QString> list = AskValue(m_session, m_options.listClass);
    if (list && !list->isEmpty() && m_events.storedList)
        m_events.storedList(*list);
    const pellum::Result<CapacityInfo> capacity = QueryCapacity(m_session, m_options.ram);
    if (capacity && m_events.capacity)
        m_events.capacity(*capacity);
    PrinterCMD::CmdRelease(m_session);
    return SendOutcome::Completed;
}

TDLInfoThread::TDLInfoThread(const Download& download, std::function<void(int)> show)
    : m_download(download), m_show(std::move(show)) {}

void TDLInfoThread::Execute() {
    const Download& d = m_download;
    while (d.packetIndex < d.packetCount) {
        if (d.cancelled)
            return;
        if (m_show)
            m_show(d.packetIndex * d.kbPerPacket);
        pellum::Delay(kProgressInterval);
    }
    if (m_show)
        m_show(d.packetIndex * d.kbPerPacket);
}

void StartDownloadThreads(Download& download, std::unique_ptr<TDLInfoThread> info,
                          std::unique_ptr<TDLThread> sender) {
    download.ThreadStarted(2);
    std::thread([&download, i = std::move(info)] {
        i->Execute();
        download.ThreadEnded();
    }).detach();
    std::thread([&download, s = std::move(sender)] {
        s->Execute();
        download.ThreadEnded();
    }).detach();
}

bool TryStartDownload(const std::function<bool()>& prepareAndStart, std::optional<QString>* error) {
    error->reset();
    try {
        return prepareAndStart();
    } catch (const std::exception& e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
}

} // namespace PacketDownload
