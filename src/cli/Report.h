// What a command reports on standard output, in the form the command line
// asks for: the text lines the command has always printed, or under --json
// one JSON object (UTF-8, one line) printed when the command ends well.
//
//   Report report;
//   report.Fact("serialNumber", "serial number", serial); // "serial number: K42..."
//   ...
//   return report.Finish();                                 // {"serialNumber":"K42...",...}
//
// In the text form each line is printed as it comes, so a command that fails
// half-way shows what it had; in the JSON form a failing command prints no
// object at all (its message goes to standard error as always).
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace pellumctl {

class Report {
public:
    Report(); // the form --json chose
    explicit Report(bool json);

    bool json() const { return m_json; }

    // A fact: the text line "label: text", the JSON member key: value.
    void Fact(const QString& key, const QString& label, const QString& text);
    void Fact(const QString& key, const QString& label, const QJsonValue& value,
              const QString& text);
    // A line of the text form only.
    void Line(const QString& text);
    // A member of the JSON form only.
    void Set(const QString& key, const QJsonValue& value);
    // Appends to the array member `key` (created on first use), JSON form only.
    void Append(const QString& key, const QJsonValue& value);

    // Prints the JSON object when `exitCode` is 0; returns `exitCode`.
    int Finish(int exitCode = 0);

private:
    bool m_json;
    QJsonObject m_object;
};

// A number of bytes or a count as a JSON number when the text is a whole
// number, else the text itself.
QJsonValue NumberOrText(const QString& text);

} // namespace pellumctl
