#include "core/PortPermission.h"

#include "connection/Backend.h"
#include "core/Localization.h"
#include "core/ProgramFiles.h"
#include "platform/SystemPorts.h"

namespace pellum {

QString PortPermissionText(const QString& device, const QString& group, const QString& user) {
    QString text = lang::LangText(QStringLiteral("_Err_PortPermission"));
    if (text.isEmpty())
        text = QStringLiteral("No permission to open {1}. The device belongs to the group \"{2}\"; "
                              "add your user to it with \"{3}\", then log out and in again.");
    const QString command = QStringLiteral("sudo usermod -aG %1 %2")
                                .arg(group, user.isEmpty() ? QStringLiteral("$USER") : user);
    return text.replace(QLatin1String("{1}"), device)
        .replace(QLatin1String("{2}"), group)
        .replace(QLatin1String("{3}"), command);
}

QString PermissionTextForPort(const QString& port) {
    QString portMap = qEnvironmentVariable("PELLUM_PORTMAP");
    if (portMap.isEmpty())
        portMap = files::ReadPath(files::kPortMapFile);
    const QString device = DeviceForPortString(port, portMap);
    const QString group = DeviceGroup(device);
    if (device.isEmpty() || group.isEmpty())
        return QString();
    return PortPermissionText(device, group, CurrentUserName());
}

QString PermissionHint() {
    const QString port = connection::LastPermissionDeniedPort();
    return port.isEmpty() ? QString() : PermissionTextForPort(port);
}

} // namespace pellum
