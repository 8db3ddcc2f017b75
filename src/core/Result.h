// The outcome of a protocol function: a value, or a failure that says why.
//
// A failure carries a named code (a result code of the connection layer or a
// printer library, or one of the program's own codes below), the key of the
// message that names what went wrong, and a detail (the key that was asked,
// the bytes that came, a file name). Protocol functions return a Result and
// never show a dialog; windows turn a failure into a message box, pellumctl
// into a line on standard error and an exit code.
#pragma once

#include "connection/PrinterLibraries.h"
#include "core/Localization.h"
#include "core/PortPermission.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace pellum {

// Result codes. 0..14 are the printer libraries' (PellumSdk.h); the negative
// ones are the connection layer's and the program's own.
namespace code {
constexpr std::int32_t Ok = 0;
constexpr std::int32_t BadHandle = 1;
constexpr std::int32_t BadPort = 2;
constexpr std::int32_t NoDevice = 3;
constexpr std::int32_t Permission = 4;
constexpr std::int32_t AlreadyOpen = 5;
constexpr std::int32_t Busy = 6;
constexpr std::int32_t Timeout = 7;
constexpr std::int32_t Disconnected = 8;
constexpr std::int32_t NotOpen = 9;
constexpr std::int32_t Io = 10;
constexpr std::int32_t Refused = 11;
constexpr std::int32_t HostNotFound = 12;
constexpr std::int32_t BadSettings = 13;
constexpr std::int32_t Unreachable = 14;
// The connection layer has no printer object to talk through.
constexpr std::int32_t NoPrinterObject = -6;
// The printer library or one of its functions is missing.
constexpr std::int32_t LibraryMissing = -7;
} // namespace code

// Why a function did not give its value. `code` is 0 when no result code
// applies (a reply that came but is wrong, a file that cannot be read).
struct Failure {
    std::int32_t code = code::Ok;
    QString messageKey; // a key of the message table, or of the window texts
    QString detail;     // what was asked or what came, for the reader

    // "message: detail:code (meaning)", with each part only when present.
    // The message comes from the message table, then the window texts; a key
    // found in neither is shown as it is, so a text is never blank.
    QString Text() const {
        QString text = lang::Msg(messageKey);
        if (text.isEmpty())
            text = lang::LangText(messageKey);
        if (text.isEmpty())
            text = messageKey;
        if (!detail.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral(": ")) + detail;
        if (code != code::Ok)
            text += QStringLiteral(":%1 (%2)").arg(code).arg(connection::ResultMeaning(code));
        // A port refused for lack of permission: the device, its group and
        // the command that lets this user in.
        if (code == code::Permission)
            if (const QString hint = PermissionHint(); !hint.isEmpty())
                text += QLatin1Char('\n') + hint;
        return text;
    }
};

template <class T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_failure(std::move(failure)) {}

    bool Ok() const { return m_value.has_value(); }
    explicit operator bool() const { return Ok(); }
    const T& Value() const { return *m_value; }
    T& Value() { return *m_value; }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }
    T ValueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    const Failure& Error() const { return m_failure; }

private:
    std::optional<T> m_value;
    Failure m_failure;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_failed(true), m_failure(std::move(failure)) {}

    bool Ok() const { return !m_failed; }
    explicit operator bool() const { return Ok(); }
    const Failure& Error() const { return m_failure; }

private:
    bool m_failed = false;
    Failure m_failure;
};

inline Failure Fail(std::int32_t code, QString messageKey, QString detail = {}) {
    return Failure{code, std::move(messageKey), std::move(detail)};
}
inline Failure Fail(QString messageKey, QString detail = {}) {
    return Failure{code::Ok, std::move(messageKey), std::move(detail)};
}

} // namespace pellum
