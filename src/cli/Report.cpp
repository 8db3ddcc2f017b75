#include "cli/Report.h"

#include "cli/CliCommon.h"

#include <QJsonDocument>

#include <cstdio>

namespace pellumctl {

Report::Report() : Report(Options().json) {}

Report::Report(bool json) : m_json(json) {}

void Report::Fact(const QString& key, const QString& label, const QString& text) {
    Fact(key, label, QJsonValue(text), text);
}

void Report::Fact(const QString& key, const QString& label, const QJsonValue& value,
                  const QString& text) {
    if (m_json)
        m_object.insert(key, value);
    else
        Print(label + QStringLiteral(": ") + text);
}

void Report::Line(const QString& text) {
    if (!m_json)
        Print(text);
}

void Report::Set(const QString& key, const QJsonValue& value) {
    if (m_json)
        m_object.insert(key, value);
}

void Report::Append(const QString& key, const QJsonValue& value) {
    if (!m_json)
        return;
    QJsonArray array = m_object.value(key).toArray();
    array.append(value);
    m_object.insert(key, array);
}

int Report::Finish(int exitCode) {
    if (m_json && exitCode == kExitOk) {
        const QByteArray bytes = QJsonDocument(m_object).toJson(QJsonDocument::Compact);
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return exitCode;
}

QJsonValue NumberOrText(const QString& text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok, 10);
    // Beyond 2^53 a JSON number loses digits; the text keeps them.
    if (ok && n > -(1LL << 53) && n < (1LL << 53))
        return QJsonValue(qint64(n));
    return QJsonValue(text);
}

} // namespace pellumctl
