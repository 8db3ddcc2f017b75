// What to tell a user whose port could not be opened for lack of permission:
// which device it is, which group owns it, and the command that adds the user
// to that group.
#pragma once

#include <QString>

namespace pellum {

// The text for `device` owned by `group`, for `user`, in the language in use
// ("_Err_PortPermission": {1} the device, {2} the group, {3} the command).
QString PortPermissionText(const QString& device, const QString& group, const QString& user);

// The text for a port string ("USB", "COM1,BAUDRATE_9600", "LPT1"), with the
// device found by the libraries' own mapping (the port map of
// PELLUM_PORTMAP, else files/PortMap.ini) and its group looked up; "" when
// the port has no device (a network port) or the device cannot be found.
QString PermissionTextForPort(const QString& port);

// PermissionTextForPort for the port that the printer libraries refused most
// recently for lack of permission (see connection::LastPermissionDeniedPort);
// "" when none was.
QString PermissionHint();

} // namespace pellum
