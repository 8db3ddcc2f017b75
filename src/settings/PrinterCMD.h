// The key-value command protocol of the key-value printer models.
//
// Every command is one line: the prefix 1B 1C 26 20 56 31 20, a verb ("do ",
// "setval ", "getval "), a quoted key, optional quoted arguments, CR LF.
// The operations here build and send those lines through the connection
// layer's dispatcher, read replies, and keep track of a connection that is
// held open for a series of commands (the session's portHeld).
#pragma once

#include "core/PrinterSession.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

namespace PrinterCMD {

// A connection opened by CmdHoldOpen is held until CmdRelease.

// The protocol's keys, in their defined order, each with its double quotes
// ("\"density\"").
const QStringList& Keys();

// The bytes of the line forms (pieces after the prefix as documented above).
QByteArray LineDo(const QString& key);
QByteArray LineDoArg(const QString& key, const QString& argument);
QByteArray LineDoArgs(const QString& key, const QString& subKey, const QString& argument);
QByteArray LineSetVal(const QString& key, const QString& value); // value as given
QByteArray LineGetVal(const QString& key);

// Opens the key-value connection; 5 (still open from an earlier step) is
// usable. A failure carries the open's code under "_Err_OpenPort".
pellum::Result<void> CmdOpen(pellum::PrinterSession& session);
void CmdClose(pellum::PrinterSession& session);
// Holds the connection open until CmdRelease; a held connection must be one
// this call opened, so 5 is a failure here.
pellum::Result<void> CmdHoldOpen(pellum::PrinterSession& session);
void CmdRelease(pellum::PrinterSession& session);
// The writes: a failure carries the write's code under "_Err_WriteData".
// CmdDo opens and closes the connection itself; CmdDoArg and CmdDoArgs open
// it (an open failure is reported as by CmdOpen) and leave it open.
pellum::Result<void> CmdDo(pellum::PrinterSession& session, const QString& key);
pellum::Result<void> CmdDoArg(pellum::PrinterSession& session, const QString& key,
                              const QString& argument);
pellum::Result<void> CmdDoArgs(pellum::PrinterSession& session, const QString& key,
                               const QString& subKey, const QString& argument);
pellum::Result<void> CmdSetVal(pellum::PrinterSession& session, const QString& key,
                               const QString& value); // ASCII capitals lowered
pellum::Result<void> CmdSetValExact(pellum::PrinterSession& session, const QString& key,
                                    const QString& value); // value unchanged
// The value of a key: the reply up to its terminating 0x00 (at most 128
// bytes are kept; the rest of a longer reply is read away). A reply that
// does not end with 0x00 is a failure, never a value: no byte at all
// ("_Err_NoReply"), or bytes without their end ("_Err_CutReply"); the detail
// names the key. An empty key sends nothing and only reads.
pellum::Result<QString> CmdGetVal(pellum::PrinterSession& session, const QString& key);

} // namespace PrinterCMD
