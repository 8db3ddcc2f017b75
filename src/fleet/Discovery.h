// Finding printers: raw TCP ports on a network (connect only, bounded by a
// time-out), then the identity probe on every port that accepted; and the
// machine's own printer ports (USB printer, serial ports) with the same probe.
#pragma once

#include "fleet/PrinterProbe.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace pellum::fleet {

struct FoundPrinter {
    QString address;    // dotted address, or the local port's name ("USB", "COM1")
    int tcpPort = 0;    // 0 for a local port
    QString portType;   // "NET", "USB", "COM"
    QString portString; // what a printer-list entry takes ("NET,127.0.0.1:9100")
    PrinterIdentity identity;
};

// Whether a TCP connect to address:port succeeds within `timeoutMs`. Nothing
// is sent; the connection is closed at once.
bool TcpPortAccepts(std::uint32_t address, std::uint16_t port, int timeoutMs);

struct NetworkScan {
    QList<std::uint32_t> hosts;
    std::uint16_t firstPort = 9100;
    std::uint16_t lastPort = 9100;
    int timeoutMs = 500;
    int jobs = 32;
};

// Every host:port of the scan that accepts a connection and answers the
// identity questions, in address and port order.
QList<FoundPrinter> DiscoverNetwork(const NetworkScan& scan);

// The port strings of this machine's printer ports: "USB" when a USB printer
// device exists, then each serial port ("COM1,BAUDRATE_9600") of `serialPorts`
// (names as the editor lists them, "COM1:").
QStringList LocalPortStrings(const QStringList& serialPorts);

// The local ports whose printer answers the identity questions.
QList<FoundPrinter> DiscoverLocal(const QStringList& portStrings, int jobs);

} // namespace pellum::fleet
