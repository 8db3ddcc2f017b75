// pellumctl block: the parameter block of a block-protocol printer, whole.
//
//   block read [--out FILE]        the 256 bytes as hex text, or raw into FILE
//   block write FILE               a 256-byte block (raw, or hex text), checksum renewed
#include "cli/CliCommon.h"

#include "core/Localization.h"
#include "core/PrinterSession.h"
#include "core/ProgramFiles.h"
#include "diagnostics/HexText.h"
#include "settings/ParameterBlock.h"

#include <utility>

namespace pellumctl {

namespace {

using ParameterBlockProtocol::ParameterBlock;

int ReadBlock(pellum::PrinterSession& session, ParameterBlock& block) {
    const auto read = ParameterBlockProtocol::ReadParameterBlock(session);
    if (!read)
        return FailWith(read.Error());
    block = *read;
    return kExitOk;
}

int WriteBlock(pellum::PrinterSession& session, const ParameterBlock& block) {
    const auto written = ParameterBlockProtocol::WriteParameterBlock(session, block);
    if (written)
        return kExitOk;
    const pellum::Failure& failure = written.Error();
    // An open failure names itself; a failed write is the settings'.
    if (failure.messageKey == QLatin1String("_Err_OpenPort"))
        return FailWith(failure);
    return FailWith(pellum::Fail(failure.code, QStringLiteral("_Err_ParaSet")));
}

int BlockRead(pellum::PrinterSession& session, const QStringList& args) {
    QString out;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            out = args[++i];
        else
            return Fail(QStringLiteral("usage: block read [--out FILE]"), kExitUsage);
    }
    if (!CreateSelectedPrinter(session))
        return kExitFailed;
    ParameterBlock block{};
    if (int rc = ReadBlock(session, block); rc != kExitOk)
        return rc;
    const QByteArray bytes = ParameterBlockProtocol::ToBytes(block);
    if (out.isEmpty()) {
        Print(HexText(bytes).trimmed());
        return kExitOk;
    }
    if (const pellum::Result<> written = pellum::files::WriteFile(out, bytes); !written)
        return Fail(written.Error().Text());
    return kExitOk;
}

int BlockWrite(pellum::PrinterSession& session, const QStringList& args) {
    if (args.size() != 1)
        return Fail(QStringLiteral("usage: block write FILE"), kExitUsage);
    const pellum::Result<QByteArray> read =
        pellum::files::ReadUserFile(args[0], pellum::files::kMaxBlockFileBytes);
    if (!read)
        return Fail(read.Error().Text());
    QByteArray bytes = *read;
    // A file written by "block read --out" holds the raw bytes; one printed by
    // "block read" holds hex text.
    if (bytes.size() != ParameterBlockProtocol::kBlockSize) {
        QByteArray parsed;
        if (ParseHex(QString::fromLatin1(bytes), &parsed))
            bytes = parsed;
    }
    ParameterBlock block{};
    if (!ParameterBlockProtocol::FromBytes(bytes, block))
        return Fail(QStringLiteral("%1: a parameter block has 256 bytes, this file has %2")
                        .arg(args[0])
                        .arg(bytes.size()));
    // Every block a printer sends starts with the marker; a file without it
    // is no parameter block and is not sent.
    if (block[0] != ParameterBlockProtocol::kMarker)
        return Fail(QStringLiteral("%1: byte 0 is 0x%2, a parameter block starts with 0x78")
                        .arg(args[0])
                        .arg(block[0], 2, 16, QLatin1Char('0')));
    if (!CreateSelectedPrinter(session))
        return kExitFailed;
    if (int rc = WriteBlock(session, block); rc != kExitOk)
        return rc;
    Print(pellum::lang::Msg(QStringLiteral("_ParaSet_OK")));
    return kExitOk;
}

int Dispatch(
    pellum::PrinterSession& session, const QStringList& args,
    const QList<std::pair<QString, int (*)(pellum::PrinterSession&, const QStringList&)>>& verbs,
    const QString& usage) {
    if (!args.isEmpty()) {
        for (const auto& [verb, run] : verbs) {
            if (args[0] == verb)
                return run(session, args.mid(1));
        }
    }
    return Fail(usage, kExitUsage);
}

} // namespace

QList<Command> BlockCommands() {
    return {
        {QStringLiteral("block"),
         QStringLiteral("block read [--out FILE]  the parameter block as hex text, or into FILE\n"
                        "block write FILE  send a 256-byte block (raw or hex), checksum renewed"),
         [](pellum::PrinterSession& session, const QStringList& args) {
             return Dispatch(
                 session, args,
                 {{QStringLiteral("read"), BlockRead}, {QStringLiteral("write"), BlockWrite}},
                 QStringLiteral("usage: block read [--out FILE] | block write FILE"));
         }},
    };
}

} // namespace pellumctl
