#include "settings/Profiles.h"

#include "platform/CheckedFiles.h"
#include "settings/IdentityQueries.h"
#include "settings/PrinterCMD.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace pellum::settings {

namespace {

const QString kHeading = QStringLiteral("# Pellum settings profile");
const QString kDamaged = QStringLiteral("FormParaSet_Profile_Damaged");
const QString kOtherFormat = QStringLiteral("FormParaSet_Profile_Format");

Failure Damaged(int line, const QString& why) {
    return Fail(kDamaged, QStringLiteral("line %1: %2").arg(line).arg(why));
}

// A value is kept on one line: line breaks cannot be stored.
bool OneLine(const QString& text) {
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

} // namespace

Profile MakeProfile(const WindowSettings& settings, const QString& firmware, const QString& serial,
                    const QDateTime& when) {
    Profile p;
    p.model = settings.model();
    p.window = settings.className();
    p.firmware = firmware;
    p.serial = serial;
    p.saved = when.toUTC();
    if (const ParameterBlock* block = settings.block())
        p.block = *block;
    p.settings = settings.Values();
    return p;
}

QByteArray ProfileText(const Profile& profile) {
    QStringList lines;
    lines << kHeading;
    lines << QStringLiteral("format=%1").arg(kProfileFormat);
    auto header = [&](const char* name, const QString& value) {
        QString v = value;
        v.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        lines << QLatin1String(name) + QLatin1Char('=') + v;
    };
    header("model", profile.model);
    header("window", profile.window);
    header("firmware", profile.firmware);
    header("serial", profile.serial);
    header("saved", profile.saved.toUTC().toString(Qt::ISODate));
    if (profile.block)
        lines << QStringLiteral("block=") +
                     QString::fromLatin1(
                         QByteArray(reinterpret_cast<const char*>(profile.block->data()),
                                    int(profile.block->size()))
                             .toHex()
                             .toUpper());
    int count = 0;
    for (const bool identity : {false, true}) {
        lines << (identity ? QStringLiteral("[identity]") : QStringLiteral("[settings]"));
        for (const NamedValue& v : profile.settings) {
            if (WindowSettings::IsIdentity(v.name) != identity || !OneLine(v.value))
                continue;
            lines << v.name + QLatin1Char('=') + v.value;
            ++count;
        }
    }
    lines << QStringLiteral("end=%1").arg(count);
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

Result<Profile> ParseProfile(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return Fail(kDamaged, QStringLiteral("the file is not UTF-8 text"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Profile p;
    bool sawFormat = false;
    QString section;
    QSet<QString> names;
    QSet<QString> headers;
    std::optional<int> end;
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int number = n + 1;
        if (end)
            return Damaged(number, QStringLiteral("text after the end line"));
        if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
            continue;
        if (line == QLatin1String("[settings]") || line == QLatin1String("[identity]")) {
            if (!sawFormat)
                return Damaged(number, QStringLiteral("no format line before the settings"));
            section = line;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return Damaged(number, QStringLiteral("\"%1\" is no NAME=VALUE line").arg(line));
        const QString name = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (name == QLatin1String("end")) {
            bool ok = false;
            end = value.toInt(&ok);
            if (!ok)
                return Damaged(number, QStringLiteral("the end line holds no number"));
            continue;
        }
        if (!sawFormat) {
            if (name != QLatin1String("format"))
                return Damaged(number, QStringLiteral("the file does not start with its format"));
            bool ok = false;
            const int format = value.toInt(&ok);
            if (!ok)
                return Damaged(number, QStringLiteral("the format is no number"));
            if (format != kProfileFormat)
                return Fail(
                    kOtherFormat,
                    QStringLiteral("%1 (this program reads %2)").arg(value).arg(kProfileFormat));
            sawFormat = true;
            continue;
        }
        if (section.isEmpty()) {
            if (headers.contains(name))
                return Damaged(number, QStringLiteral("%1 is given twice").arg(name));
            headers.insert(name);
            if (name == QLatin1String("model"))
                p.model = value;
            else if (name == QLatin1String("window"))
                p.window = value;
            else if (name == QLatin1String("firmware"))
                p.firmware = value;
            else if (name == QLatin1String("serial"))
                p.serial = value;
            else if (name == QLatin1String("saved"))
                p.saved = QDateTime::fromString(value, Qt::ISODate);
            else if (name == QLatin1String("block")) {
                static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{512}$"));
                if (!hex.match(value).hasMatch())
                    return Damaged(number, QStringLiteral("the block is not 512 hex digits"));
                const QByteArray raw = QByteArray::fromHex(value.toLatin1());
                ParameterBlock block{};
                if (!ParameterBlockProtocol::FromBytes(raw, block) ||
                    !ParameterBlockProtocol::BlockIsValid(block))
                    return Damaged(number, QStringLiteral("the block's checksum is wrong"));
                p.block = block;
            }
            // Other header lines are notes for the reader.
            continue;
        }
        if ((section == QLatin1String("[identity]")) != WindowSettings::IsIdentity(name))
            return Damaged(number, QStringLiteral("%1 is in the wrong section").arg(name));
        if (names.contains(name))
            return Damaged(number, QStringLiteral("%1 is given twice").arg(name));
        names.insert(name);
        p.settings.push_back({name, value});
    }
    if (!sawFormat)
        return Fail(kDamaged, QStringLiteral("no format line; this is no settings profile"));
    if (!end)
        return Fail(kDamaged, QStringLiteral("the end line is missing (the file is cut short)"));
    if (*end != int(p.settings.size()))
        return Fail(kDamaged, QStringLiteral("the end line counts %1 settings, the file holds %2")
                                  .arg(*end)
                                  .arg(p.settings.size()));
    if (p.model.isEmpty() || p.window.isEmpty())
        return Fail(kDamaged, QStringLiteral("the model or window line is missing"));
    return p;
}

namespace {

QString FileErrorText(const FileError& error) {
    switch (error.kind) {
    case FileError::Kind::None:
        return QString();
    case FileError::Kind::System:
        return error.systemText;
    case FileError::Kind::NotRegularFile:
        return QStringLiteral("not a regular file");
    case FileError::Kind::TooLarge:
        return QStringLiteral("larger than any profile");
    }
    return QString();
}

} // namespace

Result<void> SaveProfile(const QString& path, const Profile& profile) {
    if (const FileError error = WriteFileChecked(path, ProfileText(profile)))
        return Fail(QStringLiteral("FormParaSet_Profile_WriteFailed"),
                    path + QStringLiteral(": ") + FileErrorText(error));
    return {};
}

Result<Profile> LoadProfile(const QString& path) {
    QByteArray bytes;
    if (const FileError error = ReadRegularFile(path, kProfileMaxBytes, &bytes))
        return Fail(kDamaged, path + QStringLiteral(": ") + FileErrorText(error));
    auto parsed = ParseProfile(bytes);
    if (!parsed)
        return Fail(parsed.Error().code, parsed.Error().messageKey,
                    path + QStringLiteral(": ") + parsed.Error().detail);
    return parsed;
}

bool FirmwareNewer(const QString& a, const QString& b) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    auto numbers = [](const QString& v) {
        QList<int> out;
        auto it = digits.globalMatch(v);
        while (it.hasNext())
            out << it.next().captured().toInt();
        return out;
    };
    const QList<int> x = numbers(a);
    const QList<int> y = numbers(b);
    if (x.isEmpty() || y.isEmpty())
        return false;
    for (int i = 0; i < std::max(x.size(), y.size()); ++i) {
        const int p = x.value(i);
        const int q = y.value(i);
        if (p != q)
            return p > q;
    }
    return false;
}

void ReadIdentity(PrinterSession& session, bool keyValue, QString* firmware, QString* serial) {
    firmware->clear();
    serial->clear();
    if (keyValue) {
        if (!PrinterCMD::CmdOpen(session))
            return;
        *firmware = IdentityQueries::ReadFirmwareVersion(session).ValueOr(QString());
        *serial = IdentityQueries::ReadSerialNumber(session).ValueOr(QString());
        PrinterCMD::CmdClose(session);
        return;
    }
    const std::int32_t rc = session.Tspl().Open(session.Port());
    if (rc != 0 && rc != 5)
        return;
    *firmware = IdentityQueries::ReadFirmwareVersion(session).ValueOr(QString());
    *serial = IdentityQueries::ReadSerialNumber(session).ValueOr(QString());
    session.Tspl().Close();
}

} // namespace pellum::settings
