#include "core/ExchangeLog.h"

#include "core/ProgramFiles.h"
#include "core/TextTools.h"

#include <QSaveFile>

#include <cstdio>
#include <ctime>

namespace pellum {

namespace {

std::mutex g_defaultsMutex;
SessionDefaults g_defaults;

QString IsoTime(std::chrono::system_clock::time_point time) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    long fraction = static_cast<long>(micros % 1000000);
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
    return QString::fromLatin1(text);
}

} // namespace

QString ExchangeLogLine(std::chrono::system_clock::time_point time, const QString& port, bool sent,
                        const QByteArray& bytes) {
    QString hex;
    QString text;
    hex.reserve(bytes.size() * 3);
    text.reserve(bytes.size());
    static const char kDigits[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            hex += QLatin1Char(' ');
        hex += QLatin1Char(kDigits[b >> 4]);
        hex += QLatin1Char(kDigits[b & 0x0F]);
        text += (b >= 0x20 && b < 0x7F) ? QLatin1Char(static_cast<char>(b)) : QLatin1Char('.');
    }
    return IsoTime(time) + QLatin1Char(' ') + port +
           (sent ? QStringLiteral(" > ") : QStringLiteral(" < ")) + hex + QStringLiteral(" |") +
           text + QLatin1Char('|');
}

QString ExchangeLogHeader(TimingPolicy timing) {
    return IsoTime(std::chrono::system_clock::now()) +
           QStringLiteral(" exchange log, timing policy ") + TimingName(timing);
}

void ExchangeLogWriter::Begin(TimingPolicy timing) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink(ExchangeLogHeader(timing));
}

void ExchangeLogWriter::Sent(const QString& port, const QByteArray& bytes) {
    Add(port, true, bytes);
}

void ExchangeLogWriter::Received(const QString& port, const QByteArray& bytes) {
    Add(port, false, bytes);
}

void ExchangeLogWriter::Add(const QString& port, bool sent, const QByteArray& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink(ExchangeLogLine(std::chrono::system_clock::now(), port, sent, bytes));
}

SessionDefaults DefaultsForNewSessions() {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    return g_defaults;
}

void SetDefaultsForNewSessions(const SessionDefaults& defaults) {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_defaults = defaults;
}

TimingPolicy ReadTimingSetting() {
    TimingPolicy timing = TimingPolicy::Fixed;
    ParseTiming(
        text::ReadIniString(kSettingsFile, QStringLiteral("Exchange"), QStringLiteral("Timing")),
        &timing);
    return timing;
}

bool WriteTimingSetting(TimingPolicy timing, QString* error) {
    QSaveFile file(files::FilesFolder + kSettingsFile);
    const QByteArray text = "[Exchange]\r\nTiming=" + TimingName(timing).toLatin1() + "\r\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace pellum
