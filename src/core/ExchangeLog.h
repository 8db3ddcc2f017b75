// The exchange log: one line per write or read of a session.
//
//   2026-12-13T04:30:12.123456Z NET,127.0.0.1:9100 > 1B 1C 26 20 |..& |
//   2026-12-13T04:30:12.175012Z NET,127.0.0.1:9100 < 32 30 33 00 |203.|
//
// TIME is ISO 8601 in UTC with microseconds, ">" marks bytes sent and "<"
// bytes received, HEX is two-digit pairs separated by blanks and TEXT holds
// the printable ASCII characters with a dot for every other byte. The first
// line names the timing policy of the sessions that write to the log.
#pragma once

#include "core/PrinterSession.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>

namespace pellum {

// One log line (without its line break).
QString ExchangeLogLine(std::chrono::system_clock::time_point time, const QString& port, bool sent,
                        const QByteArray& bytes);
// The first line of a log.
QString ExchangeLogHeader(TimingPolicy timing);

// An observer that turns every write and read into a line and hands it to
// `sink`. Safe to use from several sessions and threads at once: lines are
// handed over one at a time, in the order they are made.
class ExchangeLogWriter : public ExchangeObserver {
public:
    using Sink = std::function<void(const QString& line)>;
    explicit ExchangeLogWriter(Sink sink) : m_sink(std::move(sink)) {}

    // Writes the first line.
    void Begin(TimingPolicy timing);
    void Sent(const QString& port, const QByteArray& bytes) override;
    void Received(const QString& port, const QByteArray& bytes) override;

private:
    void Add(const QString& port, bool sent, const QByteArray& bytes);
    std::mutex m_mutex;
    Sink m_sink;
};

// What a new session starts with, for the whole program: the timing policy
// of the program's setting (or pellumctl's --timing) and the observer of the
// exchange log, when one is open. Windows and commands that make a session
// get these, so one setting serves every window.
struct SessionDefaults {
    TimingPolicy timing = TimingPolicy::Fixed;
    ExchangeObserver* observer = nullptr;
};
SessionDefaults DefaultsForNewSessions();
void SetDefaultsForNewSessions(const SessionDefaults& defaults);

// The program's timing setting: key Timing ("fixed" or "reply") of section
// [Exchange] in files/PellumSettings.ini; fixed when missing or unknown.
inline const QString kSettingsFile = QStringLiteral("PellumSettings.ini");
TimingPolicy ReadTimingSetting();
// Writes the setting (the file holds nothing else); false with `error` set
// when the file cannot be written.
bool WriteTimingSetting(TimingPolicy timing, QString* error);

} // namespace pellum
