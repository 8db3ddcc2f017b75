#include "fleet/Discovery.h"

#include "fleet/PrinterSelection.h"
#include "fleet/ParallelRun.h"

#include <QFileInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace pellum::fleet {

bool TcpPortAccepts(std::uint32_t address, std::uint16_t port, int timeoutMs) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    bool accepted = false;
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    if (rc == 0) {
        accepted = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        do {
            rc = ::poll(&p, 1, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        if (rc == 1) {
            int error = 0;
            socklen_t size = sizeof error;
            accepted = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
    ::close(fd);
    return accepted;
}

QList<FoundPrinter> DiscoverNetwork(const NetworkScan& scan) {
    struct Candidate {
        std::uint32_t host;
        std::uint16_t port;
    };
    std::vector<Candidate> candidates;
    for (std::uint32_t host : scan.hosts)
        for (std::uint32_t port = scan.firstPort; port <= scan.lastPort; ++port)
            candidates.push_back({host, static_cast<std::uint16_t>(port)});

    // One slot per candidate keeps the order without sorting afterwards.
    std::vector<std::optional<FoundPrinter>> results(candidates.size());
    RunParallel(static_cast<int>(candidates.size()), scan.jobs, [&](int i) {
        const Candidate& c = candidates[static_cast<std::size_t>(i)];
        if (!TcpPortAccepts(c.host, c.port, scan.timeoutMs))
            return;
        FoundPrinter found;
        found.address = AddressText(c.host);
        found.tcpPort = c.port;
        found.portType = QStringLiteral("NET");
        found.portString = c.port == 9100
                               ? QStringLiteral("NET,%1").arg(found.address)
                               : QStringLiteral("NET,%1:%2").arg(found.address).arg(c.port);
        PrinterTarget target;
        target.port = found.portString;
        found.identity = ProbePrinter(target);
        if (found.identity.online)
            results[static_cast<std::size_t>(i)] = std::move(found);
    });
    QList<FoundPrinter> printers;
    for (auto& slot : results)
        if (slot)
            printers.append(std::move(*slot));
    return printers;
}

QStringList LocalPortStrings(const QStringList& serialPorts) {
    QStringList ports;
    for (int i = 0; i < 16; ++i)
        if (QFileInfo::exists(QStringLiteral("/dev/usb/lp%1").arg(i))) {
            ports.append(QStringLiteral("USB"));
            break;
        }
    // Printers leave the factory at 9600 baud; a printer set to another rate
    // is found by adding it with the editor.
    for (QString name : serialPorts) {
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
        ports.append(name + QStringLiteral(",BAUDRATE_9600"));
    }
    return ports;
}

QList<FoundPrinter> DiscoverLocal(const QStringList& portStrings, int jobs) {
    std::vector<std::optional<FoundPrinter>> results(static_cast<std::size_t>(portStrings.size()));
    RunParallel(static_cast<int>(portStrings.size()), jobs, [&](int i) {
        FoundPrinter found;
        found.portString = portStrings[i];
        found.address = found.portString.section(QLatin1Char(','), 0, 0);
        found.portType = found.address.left(3) == QLatin1String("COM") ? QStringLiteral("COM")
                                                                       : QStringLiteral("USB");
        PrinterTarget target;
        target.port = found.portString;
        found.identity = ProbePrinter(target);
        if (found.identity.online)
            results[static_cast<std::size_t>(i)] = std::move(found);
    });
    QList<FoundPrinter> printers;
    for (auto& slot : results)
        if (slot)
            printers.append(std::move(*slot));
    return printers;
}

} // namespace pellum::fleet
