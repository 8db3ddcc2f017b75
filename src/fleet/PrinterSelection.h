// The texts that choose printers and addresses for fleet work: a selection of
// printer-list entries ("all", "1,3-5"), a port range ("9100", "9100-9110")
// and a network ("192.168.1.0/24").
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace pellum::fleet {

// The entries (numbered from 1) that `spec` selects out of `count`, in
// ascending order without repeats. "all" (or an empty text) selects every
// entry. False with a reason in `error` for a malformed text or a number
// outside 1..count.
bool ParseEntrySpec(const QString& spec, int count, QList<int>* entries, QString* error);

// "P" or "P-Q" with 1 <= P <= Q <= 65535.
bool ParsePortRange(const QString& text, std::uint16_t* first, std::uint16_t* last, QString* error);

// "A.B.C.D/N" (N 16..32; a larger network is refused) or a single address.
// `hosts` receives the addresses to probe in ascending order: for prefixes up
// to /30 the network and broadcast addresses are left out.
bool ParseNetwork(const QString& text, QList<std::uint32_t>* hosts, QString* error);

// An address in dotted form.
QString AddressText(std::uint32_t address);

// True for four numbers 0-255 separated by dots ("192.168.0.33").
bool IsIpv4Address(const QString& text);
// True for a host name: labels of letters, digits and hyphens separated by
// dots, no label starting or ending with a hyphen, at most 253 characters,
// not all digits and dots (that would be a malformed address).
bool IsHostName(const QString& text);
// The editor's check of a network address: an IPv4 address or a host name,
// optionally followed by ":PORT" (1-65535).
bool IsValidNetworkAddress(const QString& text);

} // namespace pellum::fleet
