#include "platform/SystemPorts.h"

#ifdef PELLUM_HAVE_PORTNAMES
#include "ports/PortNames.h"
#endif

#include <QFile>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace pellum {

QList<SystemPort> EnumerateSystemPorts(const QString& kind, const QString& portMapPath) {
    QList<SystemPort> result;
#ifdef PELLUM_HAVE_PORTNAMES
    for (const auto& entry :
         pellum::ports::EnumeratePorts(kind.toStdString(), portMapPath.toStdString()))
        result.append({QString::fromStdString(entry.name), QString::fromStdString(entry.device)});
#else
    (void)kind;
    (void)portMapPath;
#endif
    return result;
}

QString DeviceForPortString(const QString& port, const QString& portMapPath) {
#ifdef PELLUM_HAVE_PORTNAMES
    return QString::fromStdString(
        pellum::ports::DeviceForPortString(port.toStdString(), portMapPath.toStdString()));
#else
    (void)port;
    (void)portMapPath;
    return QString();
#endif
}

QString DeviceGroup(const QString& device) {
    struct stat st {};
    if (device.isEmpty() || ::stat(QFile::encodeName(device).constData(), &st) != 0)
        return QString();
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(st.st_gid);
}

QString CurrentUserName() {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace pellum
