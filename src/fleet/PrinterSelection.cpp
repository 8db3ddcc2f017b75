#include "fleet/PrinterSelection.h"

#include <QStringList>

#include <set>

namespace pellum::fleet {

namespace {

// A decimal number of digits only (no sign, no blanks).
bool ParseNumber(const QString& text, long long max, long long* value) {
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    *value = text.toLongLong();
    return *value <= max;
}

} // namespace

bool ParseEntrySpec(const QString& spec, int count, QList<int>* entries, QString* error) {
    entries->clear();
    const QString trimmed = spec.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        for (int i = 1; i <= count; ++i)
            entries->append(i);
        return true;
    }
    std::set<int> chosen;
    for (const QString& rawPiece : trimmed.split(QLatin1Char(','))) {
        const QString piece = rawPiece.trimmed();
        const QStringList ends = piece.split(QLatin1Char('-'));
        long long first = 0;
        long long last = 0;
        if (ends.size() > 2 || !ParseNumber(ends.first().trimmed(), 1000000, &first) ||
            !ParseNumber(ends.last().trimmed(), 1000000, &last) || first > last) {
            *error =
                QStringLiteral("bad printer selection \"%1\" (use all, N or N-M, joined by commas)")
                    .arg(piece);
            return false;
        }
        if (first < 1 || last > count) {
            *error = QStringLiteral("printer selection \"%1\" is outside the list's entries 1-%2")
                         .arg(piece)
                         .arg(count);
            return false;
        }
        for (long long i = first; i <= last; ++i)
            chosen.insert(static_cast<int>(i));
    }
    for (int i : chosen)
        entries->append(i);
    return true;
}

bool ParsePortRange(const QString& text, std::uint16_t* first, std::uint16_t* last,
                    QString* error) {
    const QStringList ends = text.trimmed().split(QLatin1Char('-'));
    long long a = 0;
    long long b = 0;
    if (ends.size() > 2 || !ParseNumber(ends.first(), 65535, &a) ||
        !ParseNumber(ends.last(), 65535, &b) || a < 1 || a > b) {
        *error = QStringLiteral("bad port range \"%1\" (use P or P-Q, 1-65535)").arg(text);
        return false;
    }
    *first = static_cast<std::uint16_t>(a);
    *last = static_cast<std::uint16_t>(b);
    return true;
}

namespace {

bool ParseAddress(const QString& text, std::uint32_t* address) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    std::uint32_t value = 0;
    for (const QString& part : parts) {
        long long n = 0;
        if (part.size() > 3 || !ParseNumber(part, 255, &n))
            return false;
        value = (value << 8) | static_cast<std::uint32_t>(n);
    }
    *address = value;
    return true;
}

} // namespace

bool IsIpv4Address(const QString& text) {
    std::uint32_t address = 0;
    return ParseAddress(text, &address);
}

bool ParseNetwork(const QString& text, QList<std::uint32_t>* hosts, QString* error) {
    hosts->clear();
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    std::uint32_t address = 0;
    long long prefix = 32;
    if (parts.size() > 2 || !ParseAddress(parts.first(), &address) ||
        (parts.size() == 2 && !ParseNumber(parts.last(), 32, &prefix))) {
        *error = QStringLiteral("bad network \"%1\" (use ADDRESS/PREFIX, e.g. 192.168.1.0/24)")
                     .arg(text);
        return false;
    }
    if (prefix < 16) {
        *error =
            QStringLiteral("network \"%1\" is larger than a /16; give a smaller one").arg(text);
        return false;
    }
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    const std::uint32_t network = address & mask;
    const std::uint32_t broadcast = network | ~mask;
    std::uint32_t first = network;
    std::uint32_t last = broadcast;
    if (prefix <= 30) {
        ++first;
        --last;
    }
    for (std::uint64_t a = first; a <= last; ++a)
        hosts->append(static_cast<std::uint32_t>(a));
    return true;
}

QString AddressText(std::uint32_t address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

bool IsHostName(const QString& text) {
    if (text.isEmpty() || text.size() > 253)
        return false;
    bool onlyDigitsAndDots = true;
    for (const QString& label : text.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
            label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label) {
            const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
            if (!digit && !letter && c != QLatin1Char('-'))
                return false;
            if (!digit)
                onlyDigitsAndDots = false;
        }
    }
    return !onlyDigitsAndDots;
}

bool IsValidNetworkAddress(const QString& text) {
    QString host = text;
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        long long port = 0;
        if (!ParseNumber(text.mid(colon + 1), 65535, &port) || port < 1)
            return false;
        host = text.left(colon);
    }
    return IsIpv4Address(host) || IsHostName(host);
}

} // namespace pellum::fleet
