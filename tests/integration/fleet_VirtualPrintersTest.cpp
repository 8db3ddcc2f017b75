// Many printers at once: the identity probe of one printer-list entry, the
// status of a fleet, commands on each printer of a fleet and the search for
// printers, against virtual printers on loopback addresses only.
#include "fleet/Discovery.h"
#include "fleet/PrinterProbe.h"

#include "TestSupport.h"
#include "VirtualPrinterProcess.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using pellum::testing::VirtualPrinterProcess;

namespace {

std::string VirtualPrinterPath() {
    return (pellum::test::BuildBinFolder() + QStringLiteral("pellum-virtual-printer"))
        .toStdString();
}

std::unique_ptr<VirtualPrinterProcess> StartPrinter(const std::string& model,
                                                    const std::string& listen = "127.0.0.1:0",
                                                    std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--model", model, "--listen", listen};
    args.insert(args.end(), extra.begin(), extra.end());
    auto vp = std::make_unique<VirtualPrinterProcess>(VirtualPrinterPath(), args);
    EXPECT_TRUE(vp->start()) << vp->error();
    return vp;
}

QString PortOf(const VirtualPrinterProcess& vp) {
    return QStringLiteral("NET,127.0.0.1:%1").arg(vp.port());
}

// A loopback port nothing listens on: bound, then closed again.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The first of `count` consecutive loopback ports that are all free now.
int FreePortRun(int count) {
    for (int base = 20000 + (::getpid() % 200) * 50; base < 60000; base += count + 7) {
        bool free = true;
        for (int p = base; p < base + count && free; ++p) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(p));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
        }
        if (free)
            return base;
    }
    return 0;
}

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

CliRun Pellumctl(const QStringList& args, const QString& filesFolder = QString()) {
    QProcess p;
    QStringList all;
    if (!filesFolder.isEmpty())
        all << QStringLiteral("--files") << filesFolder;
    all += args;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLUM_READ_TIMEOUT_MS"), QStringLiteral("300"));
    env.insert(QStringLiteral("PELLUM_LANGID"), QStringLiteral("1033"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PELLUMCTL_PATH), all);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

class Fleet : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("PELLUM_READ_TIMEOUT_MS", "300");
        ASSERT_TRUE(pellum::test::UseBuiltProgram());
    }
    void TearDown() override { qunsetenv("PELLUM_READ_TIMEOUT_MS"); }
};

TEST_F(Fleet, ProbeTellsOnlineSilentAndRefusedPrinters) {
    auto block = StartPrinter("PL-Nutmeg 200");
    auto keyValue = StartPrinter("PL-Kapok 420");
    auto silent = StartPrinter("PL-Nutmeg 200", "127.0.0.1:0", {"--no-reply"});
    const int closed = ClosedPort();

    using pellum::fleet::ProbePrinter;
    const auto b = ProbePrinter({QStringLiteral("PL-Nutmeg 200"), {}, PortOf(*block)});
    EXPECT_TRUE(b.online) << b.error.Text().toStdString();
    EXPECT_TRUE(b.firmware.startsWith(QStringLiteral("V "))) << b.firmware.toStdString();
    EXPECT_FALSE(b.serial.isEmpty());
    EXPECT_EQ(pellum::fleet::EmulationName(b.emulation), QStringLiteral("TSPL"));
    EXPECT_TRUE(b.seenAt.isValid());

    const auto k = ProbePrinter({QStringLiteral("PL-Kapok 420"), {}, PortOf(*keyValue)});
    EXPECT_TRUE(k.online) << k.error.Text().toStdString();
    EXPECT_EQ(k.firmware, QStringLiteral("1.00.12"));
    EXPECT_EQ(k.serial, QStringLiteral("K420A6160031"));
    EXPECT_FALSE(k.modelAnswer.isEmpty());

    const auto s = ProbePrinter({QStringLiteral("PL-Nutmeg 200"), {}, PortOf(*silent)});
    EXPECT_FALSE(s.online);
    EXPECT_EQ(s.error.messageKey, QStringLiteral("_Fleet_NoReply"));
    EXPECT_FALSE(s.seenAt.isValid());
    EXPECT_EQ(s.emulation, -1);

    const auto r = ProbePrinter(
        {QStringLiteral("PL-Nutmeg 200"), {}, QStringLiteral("NET,127.0.0.1:%1").arg(closed)});
    EXPECT_FALSE(r.online);
    EXPECT_EQ(r.error.messageKey, QStringLiteral("_Err_OpenPort"));
    EXPECT_EQ(r.error.code, 11); // refused

    // Without a model the probe finds out which questions the printer answers.
    const auto unknownKv = ProbePrinter({QString(), {}, PortOf(*keyValue)});
    EXPECT_TRUE(unknownKv.online);
    EXPECT_EQ(unknownKv.serial, QStringLiteral("K420A6160031"));
    const auto unknownBlock = ProbePrinter({QString(), {}, PortOf(*block)});
    EXPECT_TRUE(unknownBlock.online);
    EXPECT_EQ(unknownBlock.serial, b.serial);
}

// A printer list with an online, a silent and a refused printer.
class FleetList : public Fleet {
protected:
    void SetUp() override {
        Fleet::SetUp();
        online = StartPrinter("PL-Nutmeg 200");
        onlineKv = StartPrinter("PL-Kapok 420");
        silent = StartPrinter("PL-Birch 220", "127.0.0.1:0", {"--no-reply"});
        closed = ClosedPort();
        folder.writeFile(QStringLiteral("PrinterList.txt"),
                         QStringLiteral("PL-Nutmeg 200|NET|%1\r\n\r\nPL-Birch 220|NET|%2\r\n"
                                        "PL-Nutmeg 200|NET|NET,127.0.0.1:%3\r\n"
                                        "PL-Kapok 420|NET|%4\r\n")
                             .arg(PortOf(*online), PortOf(*silent))
                             .arg(closed)
                             .arg(PortOf(*onlineKv))
                             .toUtf8());
    }
    pellum::test::TempProgramFolder folder;
    std::unique_ptr<VirtualPrinterProcess> online, onlineKv, silent;
    int closed = 0;
};

TEST_F(FleetList, StatusRowsAndJson) {
    CliRun r =
        Pellumctl({QStringLiteral("fleet"), QStringLiteral("status"), QStringLiteral("--json")},
                  folder.filesFolder());
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString(); // not every printer answered
    const QString json = r.out.trimmed();
    EXPECT_TRUE(json.startsWith(QStringLiteral("{\"printers\":[{\"entry\":1,\"model\":\"PL-Nutmeg "
                                               "200\",\"port\":\"%1\",\"online\":true,"
                                               "\"emulation\":\"TSPL\",\"firmware\":\"V ")
                                    .arg(PortOf(*online))))
        << json.toStdString();
    EXPECT_TRUE(
        json.contains(QStringLiteral("{\"entry\":2,\"model\":\"PL-Birch 220\",\"port\":\"%1\","
                                     "\"online\":false,\"emulation\":null,\"firmware\":"
                                     "null,\"serial\":null,\"error\":\"The printer did "
                                     "not answer")
                          .arg(PortOf(*silent))))
        << json.toStdString();
    EXPECT_TRUE(json.contains(QStringLiteral("\"entry\":3,")));
    EXPECT_TRUE(json.contains(
        QRegularExpression(QStringLiteral("\"entry\":3,[^}]*\"online\":false,[^}]*\"error\":"
                                          "\"Could not open the printer port[^\"]*:11 "))))
        << json.toStdString();
    EXPECT_TRUE(json.contains(QStringLiteral("\"serial\":\"K420A6160031\",\"error\":null}")));
    EXPECT_TRUE(
        json.endsWith(QStringLiteral("],\"summary\":{\"total\":4,\"online\":2,\"offline\":2}}")))
        << json.toStdString();

    // The table: one row per printer, a summary; only answering printers chosen exits 0.
    CliRun t =
        Pellumctl({QStringLiteral("fleet"), QStringLiteral("status"), QStringLiteral("--printers"),
                   QStringLiteral("1,4"), QStringLiteral("--jobs"), QStringLiteral("1")},
                  folder.filesFolder());
    EXPECT_EQ(t.exitCode, 0) << t.out.toStdString() << t.err.toStdString();
    const QStringList lines = t.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << t.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1 ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("4 ")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("online")));
    EXPECT_EQ(lines[3], QStringLiteral("2 printers: 2 online, 0 offline"));

    for (const QStringList& bad : {QStringList{QStringLiteral("--printers"), QStringLiteral("5")},
                                   QStringList{QStringLiteral("--printers"), QStringLiteral("2-1")},
                                   QStringList{QStringLiteral("--jobs"), QStringLiteral("0")},
                                   QStringList{QStringLiteral("--bogus")}}) {
        CliRun b = Pellumctl(QStringList{QStringLiteral("fleet"), QStringLiteral("status")} + bad,
                             folder.filesFolder());
        EXPECT_EQ(b.exitCode, 2) << bad.join(' ').toStdString();
    }
}

TEST_F(FleetList, RunGivesEachPrinterItsOwnOutputAndGoesOnAfterAFailure) {
    CliRun r = Pellumctl({QStringLiteral("fleet"), QStringLiteral("run"), QStringLiteral("--"),
                          QStringLiteral("identity")},
                         folder.filesFolder());
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    auto rowOf = [&](int entry) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(QString::number(entry) + QLatin1Char(' ')))
                return i;
        return -1;
    };
    const int row1 = rowOf(1), row2 = rowOf(2), row3 = rowOf(3), row4 = rowOf(4);
    ASSERT_TRUE(row1 >= 0 && row2 > row1 && row3 > row2 && row4 > row3) << r.out.toStdString();
    EXPECT_TRUE(lines[row1].contains(QStringLiteral("ok (exit 0)")));
    EXPECT_TRUE(lines[row3].contains(QStringLiteral("FAILED (exit 1)")));
    EXPECT_TRUE(lines[row4].contains(QStringLiteral("ok (exit 0)")));
    // Each printer's own output sits under its row, indented.
    QString underRow4 = lines.mid(row4 + 1).join('\n');
    EXPECT_TRUE(underRow4.contains(QStringLiteral("    ")));
    EXPECT_TRUE(underRow4.contains(QStringLiteral("K420A6160031")));
    EXPECT_FALSE(lines.mid(row1 + 1, row2 - row1 - 1).join('\n').contains("K420A6160031"));
    // The summary counts the rows (whether `identity` fails on the silent
    // printer is that command's own business).
    const int failed = static_cast<int>(r.out.count(QStringLiteral("FAILED (")));
    EXPECT_GE(failed, 1);
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("4 printers: %1 succeeded, %2 failed").arg(4 - failed).arg(failed)))
        << r.out.toStdString();

    CliRun ok =
        Pellumctl({QStringLiteral("fleet"), QStringLiteral("run"), QStringLiteral("--printers"),
                   QStringLiteral("1"), QStringLiteral("--"), QStringLiteral("identity")},
                  folder.filesFolder());
    EXPECT_EQ(ok.exitCode, 0) << ok.out.toStdString();

    CliRun noCommand =
        Pellumctl({QStringLiteral("fleet"), QStringLiteral("run")}, folder.filesFolder());
    EXPECT_EQ(noCommand.exitCode, 2);
}

// fleet apply's own part, with a stand-in for the per-printer pellumctl: the
// command each printer gets, the failing printer's row, the exit code.
TEST_F(FleetList, ApplyRunsTheProfileImportOnEachPrinter) {
    const QString standIn = folder.filesFolder() + QStringLiteral("stand-in.sh");
    folder.writeFile(
        QStringLiteral("stand-in.sh"),
        "#!/bin/sh\n"
        "echo \"args: $*\"\n"
        "case \"$*\" in *\"--printer 2 \"*) echo 'refused: no such window' >&2; exit 1;; esac\n"
        "exit 0\n");
    QFile::setPermissions(standIn, QFile::ReadOwner | QFile::ExeOwner);
    folder.writeFile(QStringLiteral("p.profile"), "profile\n");
    qputenv("PELLUMCTL_FLEET_CHILD", standIn.toLocal8Bit());
    CliRun r =
        Pellumctl({QStringLiteral("fleet"), QStringLiteral("apply"),
                   folder.filesFolder() + QStringLiteral("p.profile"), QStringLiteral("--printers"),
                   QStringLiteral("1-3"), QStringLiteral("--dry-run"), QStringLiteral("--jobs"),
                   QStringLiteral("2")},
                  folder.filesFolder());
    CliRun missing = Pellumctl({QStringLiteral("fleet"), QStringLiteral("apply"),
                                folder.filesFolder() + QStringLiteral("none.profile")},
                               folder.filesFolder());
    qunsetenv("PELLUMCTL_FLEET_CHILD");
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    const QString path =
        QFileInfo(folder.filesFolder() + QStringLiteral("p.profile")).absoluteFilePath();
    for (int entry = 1; entry <= 3; ++entry)
        EXPECT_TRUE(r.out.contains(QStringLiteral("args: --files %1 --printer %2 settings import "
                                                  "%3 --dry-run")
                                       .arg(QFileInfo(folder.filesFolder()).absoluteFilePath())
                                       .arg(entry)
                                       .arg(path)))
            << entry << r.out.toStdString();
    // Identity settings are never part of a fleet import.
    EXPECT_FALSE(r.out.contains(QStringLiteral("--include-identity")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("FAILED (exit 1)")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("    refused: no such window")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 printers: 2 succeeded, 1 failed")));
    EXPECT_EQ(missing.exitCode, 1);
}

TEST_F(FleetList, ApplyImportsTheProfileIntoEachPrinterAndNamesTheFailures) {
    // The profile import of one printer is `settings import`; without it on
    // this build there is nothing to apply.
    CliRun help = Pellumctl({QStringLiteral("--help")});
    if (!help.out.contains(QStringLiteral("settings import")))
        GTEST_SKIP() << "this pellumctl has no settings import";
    auto second = StartPrinter("PL-Nutmeg 200", "127.0.0.1:0", {"--random-block", "7"});
    folder.writeFile(QStringLiteral("PrinterList.txt"),
                     QStringLiteral("PL-Nutmeg 200|NET|%1\r\nPL-Nutmeg 200|NET|%2\r\n"
                                    "PL-Nutmeg 200|NET|NET,127.0.0.1:%3\r\n")
                         .arg(PortOf(*online), PortOf(*second))
                         .arg(closed)
                         .toUtf8());
    CliRun exported =
        Pellumctl({QStringLiteral("--printer"), QStringLiteral("1"), QStringLiteral("settings"),
                   QStringLiteral("export"), QStringLiteral("--out"),
                   folder.filesFolder() + QStringLiteral("nutmeg.profile")},
                  folder.filesFolder());
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();

    CliRun dry =
        Pellumctl({QStringLiteral("fleet"), QStringLiteral("apply"),
                   folder.filesFolder() + QStringLiteral("nutmeg.profile"),
                   QStringLiteral("--printers"), QStringLiteral("2"), QStringLiteral("--dry-run")},
                  folder.filesFolder());
    EXPECT_EQ(dry.exitCode, 0) << dry.out.toStdString();
    EXPECT_FALSE(second->waitForKind("block-write", 300));

    CliRun r = Pellumctl({QStringLiteral("fleet"), QStringLiteral("apply"),
                          folder.filesFolder() + QStringLiteral("nutmeg.profile")},
                         folder.filesFolder());
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 printers: 2 succeeded, 1 failed")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(":11 "))) << r.out.toStdString(); // why it failed
    CliRun diff =
        Pellumctl({QStringLiteral("--printer"), QStringLiteral("2"), QStringLiteral("settings"),
                   QStringLiteral("diff"), folder.filesFolder() + QStringLiteral("nutmeg.profile")},
                  folder.filesFolder());
    EXPECT_EQ(diff.exitCode, 0) << diff.out.toStdString();
}

TEST_F(Fleet, DiscoverFindsExactlyTheListeningPrintersOfARange) {
    const int base = FreePortRun(6);
    ASSERT_GT(base, 0);
    auto at = [&](const char* host, int offset) {
        return std::string(host) + ":" + std::to_string(base + offset);
    };
    auto a = StartPrinter("PL-Nutmeg 200", at("127.0.0.1", 0));
    auto b = StartPrinter("PL-Kapok 420", at("127.0.0.1", 2));
    auto c = StartPrinter("PL-Birch 220", at("127.0.0.1", 5));
    auto d = StartPrinter("PL-Nutmeg 200", at("127.0.0.2", 1));
    // Listening but silent: it accepts the connection and says nothing.
    auto mute = StartPrinter("PL-Nutmeg 200", at("127.0.0.1", 3), {"--no-reply"});
    // Outside the searched range.
    auto outside = StartPrinter("PL-Nutmeg 200", "127.0.0.1:0");

    CliRun r = Pellumctl(
        {QStringLiteral("discover"), QStringLiteral("--net"), QStringLiteral("127.0.0.0/30"),
         QStringLiteral("--port"), QStringLiteral("%1-%2").arg(base).arg(base + 5),
         QStringLiteral("--timeout"), QStringLiteral("300"), QStringLiteral("--no-local")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList found;
    for (const QString& line : r.out.trimmed().split(QLatin1Char('\n')))
        found << line.section(QLatin1Char(' '), 0, 0) + QLatin1Char(':') +
                     line.simplified().section(QLatin1Char(' '), 1, 1);
    EXPECT_EQ(found, (QStringList{QStringLiteral("127.0.0.1:%1").arg(base),
                                  QStringLiteral("127.0.0.1:%1").arg(base + 2),
                                  QStringLiteral("127.0.0.1:%1").arg(base + 5),
                                  QStringLiteral("127.0.0.2:%1").arg(base + 1)}))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("K420A6160031")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("4 printers found")));

    CliRun json = Pellumctl({QStringLiteral("discover"), QStringLiteral("--net"),
                             QStringLiteral("127.0.0.1/32"), QStringLiteral("--port"),
                             QString::number(base + 2), QStringLiteral("--json"),
                             QStringLiteral("--no-local")});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_TRUE(json.out.startsWith(
        QStringLiteral("{\"printers\":[{\"address\":\"127.0.0.1\",\"port\":%1,\"portType\":\"NET\","
                       "\"portString\":\"NET,127.0.0.1:%1\",")
            .arg(base + 2)))
        << json.out.toStdString();
    EXPECT_TRUE(json.out.trimmed().endsWith(QStringLiteral("\"summary\":{\"found\":1}}")));

    CliRun tooLarge = Pellumctl({QStringLiteral("discover"), QStringLiteral("--net"),
                                 QStringLiteral("127.0.0.0/15"), QStringLiteral("--no-local")});
    EXPECT_EQ(tooLarge.exitCode, 2);
    EXPECT_TRUE(tooLarge.err.contains(QStringLiteral("/16")));
}

TEST_F(Fleet, LocalPortsAreProbedLikeNetworkPorts) {
    auto vp = StartPrinter("PL-Nutmeg 200", "127.0.0.1:0", {"--pty"});
    pellum::test::TempProgramFolder folder;
    folder.writeFile(QStringLiteral("PortMap.ini"), QStringLiteral("[Ports]\r\nCOM40=%1\r\n")
                                                        .arg(QString::fromStdString(vp->ptyPath()))
                                                        .toUtf8());
    folder.makeCurrent();
    // The printer library reads the same map.
    qputenv("PELLUM_PORTMAP", (folder.filesFolder() + QStringLiteral("PortMap.ini")).toLocal8Bit());
    const QStringList ports = pellum::fleet::LocalPortStrings({QStringLiteral("COM40:")});
    ASSERT_TRUE(ports.contains(QStringLiteral("COM40,BAUDRATE_9600")));
    const auto found = pellum::fleet::DiscoverLocal({QStringLiteral("COM40,BAUDRATE_9600")}, 2);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].portType, QStringLiteral("COM"));
    EXPECT_EQ(found[0].address, QStringLiteral("COM40"));
    EXPECT_FALSE(found[0].identity.serial.isEmpty());
    qunsetenv("PELLUM_PORTMAP");
}

} // namespace
