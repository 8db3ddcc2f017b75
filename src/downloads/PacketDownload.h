// The packet download of files and fonts into a key-value printer's memory.
//
// A download is announced with the key-value action
//   do "download" "CLASS" "PREFIX+NAME"
// which the printer answers with "OK". The bytes then travel in numbered
// packets of kPacketSize payload bytes, one in flight at a time:
//
//   DownloadPacket (kPacketSize + 12 bytes, little-endian)
//     0  4  marker DD CC BB AA
//     4  4  PacketIndex, first packet 0
//     8  2  n, data bytes in this packet (0..kPacketSize)
//    10  .. the n data bytes, then fill up to kPacketSize
//    10+kPacketSize  2  Checksum16 of bytes 0..n+9 (files) or of every byte
//                       before it (user fonts, filled with FF)
//
//   PacketAck (12 bytes): bytes 0-7 of the packet, status 00 00, Checksum16
//   of bytes 0-9.
//
// Every download ends with a packet of fewer than kPacketSize data bytes, so
// a length that is a multiple of kPacketSize gets a last packet with n = 0.
//
// The sender (TDLThread) and the progress display (TDLInfoThread) run on
// their own threads and share the Download they were given; both poll its
// cancel flag. They reach the window only through the callbacks they are
// given, which the window hands to its own thread. Each download has its own
// Download object, so downloads on different sessions run side by side.
//
// Nothing here shows a dialog: failures come back as pellum::Failure for the
// window or pellumctl to show.
#pragma once

#include "core/PrinterSession.h"
#include "core/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace PacketDownload {

constexpr std::int32_t kPacketSize = 1024;
constexpr int kPacketOverhead = 12; // marker, index, n, checksum
constexpr int kAckSize = 12;
inline const QByteArray kPacketMarker = QByteArray::fromHex("DDCCBBAA");

// Waits and read settings of the exchange, in milliseconds.
constexpr int kAnnounceWait = 100;
constexpr int kAnnounceReadAttempts = 2;
constexpr int kAnnounceReadPause = 100;
constexpr int kWaitAfterPacket = 20;
constexpr int kAckReadAttempts = 5;
constexpr int kAckReadPause = 150;
constexpr int kWaitAfterLastPacket = 1000;
constexpr int kProgressInterval = 20;

// Storage classes (sub-keys of "download", "delete" and "print").
inline const QString kClassBitmaps = QStringLiteral("bitmaps");
inline const QString kClassLabels = QStringLiteral("labels");
inline const QString kClassAutoform = QStringLiteral("autoform");
inline const QString kClassFonts = QStringLiteral("fonts");

// File names in printer memory carry "R_" (RAM) or "E_" (storage memory).
QString MemoryPrefix(bool ram);

class TDLThread;
class TDLInfoThread;

// One download: what it sends, how far it got, whether it was cancelled,
// and the threads that carry it. The window or command that starts a
// download owns it and outlives its threads (Wait() before it goes).
class Download {
public:
    Download() = default;
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // A new transfer of `bytes`: the count of packets, nothing sent yet, not
    // cancelled. Only while no thread of this download runs.
    void Prepare(QByteArray bytes, std::int32_t packetBytes = kPacketSize);

    QString fileName; // the stored name; the owner's thread only
    QByteArray data;  // set before the threads start, then only read
    std::int32_t packetSize = kPacketSize;
    std::int32_t kbPerPacket = 1;
    std::int32_t packetCount = 0;
    std::atomic<std::int32_t> packetIndex{0}; // packets sent so far
    std::atomic<bool> cancelled{false};

    void Cancel() { cancelled = true; }
    // True while a thread of this download still runs.
    bool Running() const;
    // Waits until this download's threads have ended. On the application's
    // thread it keeps handling events meanwhile (the threads hand their
    // updates to it).
    void Wait();

    // Kept by StartDownloadThreads.
    void ThreadStarted(int count);
    void ThreadEnded();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    int m_running = 0;
};

// The one place downloads ask the printer a key-value question: the reply,
// or why there is none (the key is named in the failure).
pellum::Result<QString> AskValue(pellum::PrinterSession& session, const QString& key);

// The printer's resolution, asked with the "dpi" question: a failure naming
// "dpi" when it gives no answer or one that is not a positive whole number.
pellum::Result<int> AskResolution(pellum::PrinterSession& session);
// The widest picture the printer takes, from its resolution.
pellum::Result<int> PictureWidthLimit(pellum::PrinterSession& session);

// The wait before an acknowledgement, announcement reply or status byte is
// read: the whole wait under the fixed timing; under the reply timing none,
// since the read returns as soon as the reply is complete and the library's
// own read time-out bounds it.
void WaitBeforeReply(pellum::PrinterSession& session, int ms);

// Packets for `length` bytes: length div packetSize + 1 (an empty file is
// sent as one packet with n = 0, which tells the printer it is complete).
std::int32_t PacketCountFor(qsizetype length, std::int32_t packetSize = kPacketSize);

enum class PacketFill {
    File,     // zero fill, checksum over the header and the n data bytes
    UserFont, // FF fill, checksum over the header and the whole payload
};

// The packet `index` carrying data[offset, offset + packetSize).
QByteArray BuildDownloadPacket(const QByteArray& data, qsizetype offset, std::uint32_t index,
                               PacketFill fill = PacketFill::File,
                               std::int32_t packetSize = kPacketSize);

enum class AckResult { Accepted, Bad, BadChecksum };

// Checks a reply of `count` bytes to `packet`: 12 bytes, the packet's first 8
// bytes echoed, status 00 00 and the checksum of bytes 0-9.
AckResult CheckPacketAck(const QByteArray& packet, const QByteArray& reply);

// Empty when `name` (without folder) may be stored, else the message: at
// most 10 characters, no space, no character above U+00FF.
QString CheckDownloadFileName(const QString& name);
constexpr int kMaxStoredNameLength = 10;

// A capacity reply with the locale's thousands separator ("1048576" ->
// "1,048,576"); "" when the reply is not a number.
QString FormatCapacity(const QString& reply);

// One entry of a stored-file list ("R_A.GRF,E_LOGO.GRF").
struct StoredFile {
    bool ram = false;
    QString name; // without the prefix
};
QList<StoredFile> ParseStoredFileList(const QString& reply);

// The capacity of the chosen memory.
struct CapacityInfo {
    QString used;
    QString remaining;
    std::int64_t free = 0; // `remaining` as a number of bytes
};
// Reads the used and remaining capacity over the open connection. A failure
// when a reply is missing or empty or the remaining capacity is not a whole
// number (no download may start on a capacity nobody knows).
pellum::Result<CapacityInfo> QueryCapacity(pellum::PrinterSession& session, bool ram);
// The capacity line (FormDLF_SpaceInfo with {0} remaining, {1} used).
QString CapacityText(const CapacityInfo& info);

// Opens the connection for the capacity query unless one is held, and marks
// it held. Fails with _Err_OpenPort and the library's code.
pellum::Result<void> HoldForCapacity(pellum::PrinterSession& session);

// Announces `storedName` in `storageClass` and waits for the printer's "OK".
// Fails with FormGDL_ErrIO naming the stored name.
pellum::Result<void> AnnounceDownload(pellum::PrinterSession& session, const QString& storageClass,
                                      const QString& storedName);
// Reads the two-byte "OK" that answers an announcement.
pellum::Result<void> ReadAnnouncementReply(pellum::PrinterSession& session,
                                           const QString& announced, const QString& failKey);

// Sends `packet` (number `index` of `count`, counted from 0) and checks its
// acknowledgement. `waitMs` is the fixed wait before the acknowledgement is
// read; `ioKey` names the transfer in a failure; `written` is called once
// the packet is on its way, before the wait.
pellum::Result<void> SendPacket(pellum::PrinterSession& session, const QByteArray& packet,
                                std::int32_t index, std::int32_t count, int waitMs,
                                const QString& ioKey, const std::function<void()>& written = {});

enum class SendOutcome { Completed, Failed, Cancelled };

// Sends a download's data as its packetCount packets and, after the last
// one, refreshes the stored-file list and the capacity.
class TDLThread {
public:
    struct Options {
        QString listClass = kClassBitmaps; // list read after the last packet
        bool ram = false;                  // memory of the capacity refresh
    };
    // Called on the sender's thread.
    struct Events {
        std::function<void(const QString& storedList)> storedList;
        std::function<void(const CapacityInfo&)> capacity;
        // Last of all, however the download ended; the failure is set only
        // for Failed.
        std::function<void(SendOutcome, const pellum::Failure&)> finished;
    };
    TDLThread(pellum::PrinterSession& session, Download& download, Options options, Events events);
    // Runs the download on the calling thread.
    SendOutcome Execute();
    // Why the download failed (after Execute() gave Failed).
    const pellum::Failure& failure() const { return m_failure; }

private:
    SendOutcome Run();
    SendOutcome Fail(pellum::Failure failure);
    pellum::PrinterSession& m_session;
    Download& m_download;
    Options m_options;
    Events m_events;
    pellum::Failure m_failure;
};

// Shows packetIndex x kbPerPacket every kProgressInterval ms until the last
// packet is sent or the download is cancelled.
class TDLInfoThread {
public:
    TDLInfoThread(const Download& download, std::function<void(int kilobytes)> show);
    void Execute();

private:
    const Download& m_download;
    std::function<void(int)> m_show;
};

// Starts both threads of `download`; each frees itself when it ends.
void StartDownloadThreads(Download& download, std::unique_ptr<TDLInfoThread> info,
                          std::unique_ptr<TDLThread> sender);

// Runs the preparation and start of a download. A file or conversion error
// that it throws does not escape: its text goes to `error`, which stays
// empty otherwise. Returns whether
// the download threads were started.
bool TryStartDownload(const std::function<bool()>& prepareAndStart, std::optional<QString>* error);

} // namespace PacketDownload
