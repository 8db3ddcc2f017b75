// The serial and parallel ports of this machine, named as the printer
// editor offers them ("COM1:", "LPT1:"), each with the device it maps to.
#pragma once

#include <QList>
#include <QString>

namespace pellum {

struct SystemPort {
    QString name;   // "COM1:"
    QString device; // "/dev/ttyS0"
};

// Ports of kind "COM" or "LPT" that have hardware behind them, plus those that
// `portMapPath` (files/PortMap.ini) adds, in port-number order.
QList<SystemPort> EnumerateSystemPorts(const QString& kind, const QString& portMapPath);

// The device that a port string ("USB", "COM1,BAUDRATE_9600", "LPT1") opens,
// by the same mapping as the printer libraries; "" for a network port.
QString DeviceForPortString(const QString& port, const QString& portMapPath);

// Who may open a device: the name of the group that owns it (its number when
// the group has no name), "" when the device cannot be looked at.
QString DeviceGroup(const QString& device);

// The login name of the user running the program ("" when unknown).
QString CurrentUserName();

} // namespace pellum
