// Every non-download pellumctl exchange against each reply fault of the
// virtual printer: the exit code, a message that names the reason, and the
// time it took, within the bound the README states ("Exchange time limits").
// pellumctl runs with a read timeout of 300 ms (PELLUM_READ_TIMEOUT_MS), so
// the bounds here are those of the README scaled to it, with room for a busy
// machine.
#include "TestSupport.h"
#include "VirtualPrinterProcess.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace {

using pellum::testing::VirtualPrinterProcess;

constexpr const char* kKeyValueModel = "PL-Kapok 420";
constexpr const char* kBlockModel = "PL-Dogwood 420";

std::string VirtualPrinterPath() {
    return (pellum::test::BuildBinFolder() + QStringLiteral("pellum-virtual-printer"))
        .toStdString();
}

struct CtlRun {
    int exitCode = -1;
    QString out;
    QString err;
    qint64 ms = 0;
};

struct Printer {
    std::unique_ptr<VirtualPrinterProcess> vp;
    QString model;
    QString Port() const { return QStringLiteral("NET,127.0.0.1:%1").arg(vp->port()); }
};

Printer StartPrinter(const char* model, const std::vector<std::string>& faults) {
    std::vector<std::string> args = {"--model", model, "--listen", "127.0.0.1:0"};
    args.insert(args.end(), faults.begin(), faults.end());
    Printer p{std::make_unique<VirtualPrinterProcess>(VirtualPrinterPath(), args),
              QString::fromLatin1(model)};
    EXPECT_TRUE(p.vp->start()) << p.vp->error();
    return p;
}

CtlRun Pellumctl(const Printer& printer, const QStringList& command,
                 const QStringList& extra = {}) {
    QProcess p;
    QStringList args = extra;
    args += {QStringLiteral("--model"), printer.model, QStringLiteral("--port"), printer.Port(),
             QStringLiteral("--yes")};
    args += command;
    // The bounds below are for this read timeout, whatever the caller's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PELLUM_READ_TIMEOUT_MS"), QStringLiteral("300"));
    p.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    p.start(pellum::test::BuildBinFolder() + QStringLiteral("pellumctl"), args);
    CtlRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.ms = clock.elapsed();
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

struct Fault {
    const char* name;
    std::vector<std::string> options;
    const char* reason; // a pattern the message must hold when the command fails
    // The block read waits longer for its one reply than this fault delays
    // it: the block exchanges succeed.
    bool blockReadWaitsLongEnough;
};

// The faults. "one late reply" is a reply that comes after the program
// stopped waiting and lies in the line when the next command goes out; the
// replies after it come in time.
const Fault kFaults[] = {
    {"no reply", {"--no-reply"}, "did not answer", false},
    {"cut reply", {"--short-reply", "1"}, "cut short", false},
    {"all replies late", {"--delay", "1200"}, "did not answer", true},
    {"one late reply", {"--delay", "500", "--fault-times", "1"}, "did not answer", true},
    {"dropped", {"--drop-reply"}, "disconnected|not open", false},
};

struct Command {
    const char* model;
    QStringList args;
    bool needsReply; // a command whose printer sends no reply succeeds under every fault
    bool blockRead;  // one question, the block, with the block read's long patience
    qint64 boundMs;  // the README's bound at a 300 ms read timeout, with room
};

const Command kCommands[] = {
    {kKeyValueModel, {"getval", "dpi"}, true, false, 3000},
    {kKeyValueModel, {"setval", "density", "10"}, false, false, 3000},
    {kKeyValueModel, {"do", "calibrate_sensor"}, false, false, 3000},
    {kKeyValueModel, {"identity"}, true, false, 6000},
    {kBlockModel, {"identity"}, true, false, 6000},
    {kBlockModel, {"info"}, true, false, 6000},
    {kBlockModel, {"block", "read"}, true, true, 4000},
    {kBlockModel, {"settings", "show"}, true, true, 6000},
    {kBlockModel, {"service", "learn"}, false, false, 4000},
    {kKeyValueModel, {"files", "list"}, true, false, 6000},
    {kKeyValueModel, {"files", "space"}, true, false, 6000},
};

TEST(ExchangeFaults, EveryExchangeCommandUnderEveryReplyFault) {
    for (const Fault& fault : kFaults) {
        for (const Command& command : kCommands) {
            const std::string what = std::string(fault.name) + ": " +
                                     command.args.join(QLatin1Char(' ')).toStdString() + " (" +
                                     command.model + ")";
            SCOPED_TRACE(what);
            Printer printer = StartPrinter(command.model, fault.options);
            const CtlRun r = Pellumctl(printer, command.args);
            EXPECT_LT(r.ms, command.boundMs);
            // "one late reply" lets the first reply come late and the rest in
            // time: the commands that ask several questions fail on the
            // first and must not take the late answer for the next.
            if (!command.needsReply || (command.blockRead && fault.blockReadWaitsLongEnough)) {
                EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
                continue;
            }
            EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QRegularExpression(QLatin1String(fault.reason))))
                << r.err.toStdString();
            EXPECT_FALSE(r.err.contains(QLatin1String(":0 (success)"))) << r.err.toStdString();
            EXPECT_FALSE(r.err.trimmed().isEmpty());
        }
    }
}

// The late answer to one question is read away, never shown as the answer
// to the next: each line holds its own value or says it has none.
TEST(ExchangeFaults, ALateReplyIsNeverTheAnswerToTheNextQuestion) {
    {
        Printer printer = StartPrinter(kKeyValueModel, {"--delay", "500", "--fault-times", "1"});
        const CtlRun r = Pellumctl(printer, {QStringLiteral("identity")});
        EXPECT_EQ(r.exitCode, 1);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String("did not answer"))) << lines[0].toStdString();
        // The virtual printer's Kapok keys: the answers stay in their places.
        const CtlRun version =
            Pellumctl(printer, {QStringLiteral("getval"), QStringLiteral("version")});
        const CtlRun serial =
            Pellumctl(printer, {QStringLiteral("getval"), QStringLiteral("serial_no")});
        ASSERT_EQ(version.exitCode, 0) << version.err.toStdString();
        ASSERT_EQ(serial.exitCode, 0) << serial.err.toStdString();
        EXPECT_EQ(lines[1], QStringLiteral("firmware version: ") + version.out.trimmed());
        EXPECT_EQ(lines[3], QStringLiteral("serial number: ") + serial.out.trimmed());
    }
    {
        Printer printer = StartPrinter(kBlockModel, {"--delay", "500", "--fault-times", "1"});
        const CtlRun r = Pellumctl(printer, {QStringLiteral("info")});
        EXPECT_EQ(r.exitCode, 1);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("firmware version: V 3.0.1"));
        EXPECT_TRUE(lines[1].contains(QLatin1String("did not answer"))) << lines[1].toStdString();
        EXPECT_TRUE(lines[2].startsWith(QLatin1String("printed length: 4210")))
            << lines[2].toStdString();
    }
}

// The exchange log holds the exact bytes of an exchange, one line per write
// or read in the documented form, after a first line naming the policy.
TEST(ExchangeLog, HoldsTheExactBytesOfAnExchange) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exchange.log"));
    Printer printer = StartPrinter(kKeyValueModel, {});
    for (const char* timing : {"fixed", "reply"}) {
        SCOPED_TRACE(timing);
        const CtlRun r = Pellumctl(
            printer, {QStringLiteral("getval"), QStringLiteral("dpi")},
            {QStringLiteral("--log"), path, QStringLiteral("--timing"), QLatin1String(timing)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("timing policy ") + QLatin1String(timing)));
        const QString time = QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)");
        const QString port = QRegularExpression::escape(printer.Port());
        const QRegularExpression sent(
            QStringLiteral("^") + time + QLatin1Char(' ') + port +
            QStringLiteral(
                R"( > 1B 1C 26 20 56 31 20 67 65 74 76 61 6C 20 22 64 70 69 22 0D 0A \|\.\.& V1 getval "dpi"\.\.\|$)"));
        EXPECT_TRUE(sent.match(lines[1]).hasMatch()) << lines[1].toStdString();
        const QString value = r.out.trimmed();
        QString hex;
        for (const QChar c : value)
            hex += QStringLiteral("%1 ").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        const QRegularExpression received(QStringLiteral("^") + time + QLatin1Char(' ') + port +
                                          QStringLiteral(" < ") + hex + QStringLiteral("00 \\|") +
                                          QRegularExpression::escape(value) +
                                          QStringLiteral("\\.\\|$"));
        EXPECT_TRUE(received.match(lines[2]).hasMatch()) << lines[2].toStdString();
    }
}

} // namespace

namespace {

// What the printer received, in order, without times: kind and bytes of
// each journal line (connections, and when one waits for the last to go,
// are no bytes).
std::vector<std::string> Received(VirtualPrinterProcess& vp) {
    std::vector<std::string> out;
    for (const std::string& l : vp.journalLines()) {
        const std::string kind = VirtualPrinterProcess::field(l, "kind");
        if (kind == "start" || kind == "control" || kind == "connect" || kind == "disconnect" ||
            kind == "connection-waiting")
            continue;
        out.push_back(kind + " " + VirtualPrinterProcess::field(l, "hex") + " " +
                      VirtualPrinterProcess::field(l, "key"));
    }
    return out;
}

} // namespace

// The timing policy changes when a read ends, never what is sent: the
// printer's journal of a block window read, a settings write and a
// key-value read is the same under both.
TEST(ExchangeTiming, BothPoliciesSendTheSameBytesInTheSameOrder) {
    std::vector<std::string> journals[2];
    int i = 0;
    for (const char* timing : {"fixed", "reply"}) {
        SCOPED_TRACE(timing);
        const QStringList policy = {QStringLiteral("--timing"), QLatin1String(timing)};
        Printer block = StartPrinter(kBlockModel, {});
        CtlRun r = Pellumctl(block, {QStringLiteral("settings"), QStringLiteral("show")}, policy);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString first = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
        ASSERT_TRUE(first.contains(QLatin1Char('='))) << r.out.toStdString();
        r = Pellumctl(block, {QStringLiteral("settings"), QStringLiteral("set"), first}, policy);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        Printer kv = StartPrinter(kKeyValueModel, {});
        r = Pellumctl(kv, {QStringLiteral("identity")}, policy);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        ASSERT_TRUE(block.vp->waitForKind("block-write", 3000));
        journals[i] = Received(*block.vp);
        const auto kvJournal = Received(*kv.vp);
        journals[i].insert(journals[i].end(), kvJournal.begin(), kvJournal.end());
        ++i;
    }
    EXPECT_FALSE(journals[0].empty());
    EXPECT_EQ(journals[0], journals[1]);
}
