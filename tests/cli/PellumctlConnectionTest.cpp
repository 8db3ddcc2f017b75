// pellumctl send and ports, run as a user would run them, against a reply
// server on 127.0.0.1.
#include "TestSupport.h"

#include "diagnostics/ConsoleCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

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
    p.waitForFinished(20000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Accepts one connection at a time on 127.0.0.1, records what arrives and
// answers every received chunk with `reply`.
class ReplyServer {
public:
    explicit ReplyServer(QByteArray reply) : m_reply(std::move(reply)) {
        m_thread = std::thread([this] {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost, 0);
            m_port = server.serverPort();
            while (!m_stop) {
                if (!server.waitForNewConnection(50))
                    continue;
                QTcpSocket* s = server.nextPendingConnection();
                while (s->state() == QAbstractSocket::ConnectedState && !m_stop) {
                    if (s->waitForReadyRead(50)) {
                        QByteArray got = s->readAll();
                        {
                            std::lock_guard<std::mutex> lock(m_mutex);
                            m_received += got;
                        }
                        s->write(m_reply);
                        s->waitForBytesWritten(1000);
                    }
                }
                delete s;
            }
        });
        while (m_port == 0)
            std::this_thread::yield();
    }
    ~ReplyServer() {
        m_stop = true;
        m_thread.join();
    }
    int port() const { return m_port; }
    QByteArray received() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    QByteArray m_reply;
    std::atomic<int> m_port{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_received;
    std::thread m_thread;
};

TEST(Pellumctl, SendWritesTheBytesAndPrintsTheReplyInHex) {
    ReplyServer server(QByteArray("\x01\xAB", 2));
    const QString port = QStringLiteral("NET,127.0.0.1:%1").arg(server.port());
    CliRun r =
        Pellumctl({QStringLiteral("--port"), port, QStringLiteral("send"), QStringLiteral("--hex"),
                   QStringLiteral("1B 1B 08"), QStringLiteral("--read"), QStringLiteral("2")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("01 AB"));
    EXPECT_EQ(server.received(), QByteArray("\x1B\x1B\x08", 3));

    for (const char* lib : {"esc", "tspl"}) {
        CliRun t = Pellumctl({QStringLiteral("--lib"), QString::fromLatin1(lib),
                              QStringLiteral("--port"), port, QStringLiteral("send"),
                              QStringLiteral("--text"), QStringLiteral("ZZZGETVERSION\\r\\n"),
                              QStringLiteral("--read"), QStringLiteral("2")});
        EXPECT_EQ(t.exitCode, 0) << lib << t.err.toStdString();
        EXPECT_EQ(t.out.trimmed(), QStringLiteral("01 AB")) << lib;
    }
    EXPECT_TRUE(server.received().endsWith("ZZZGETVERSION\r\n"));
}

TEST(Pellumctl, PrinterEntryGivesModelAndPort) {
    ReplyServer server(QByteArray("\x07", 1));
    pellum::test::TempProgramFolder folder;
    folder.writeFile(
        QStringLiteral("PrinterList.txt"),
        QStringLiteral("\r\nPL-Nutmeg 200|USB|USB\r\n\r\nPL-Oak 50|NET|NET,127.0.0.1:%1\r\n")
            .arg(server.port())
            .toUtf8());
    CliRun r = Pellumctl({QStringLiteral("--printer"), QStringLiteral("2"), QStringLiteral("send"),
                          QStringLiteral("--hex"), QStringLiteral("1B 1B 08"),
                          QStringLiteral("--read"), QStringLiteral("1")},
                         folder.filesFolder());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("07"));
    CliRun missing =
        Pellumctl({QStringLiteral("--printer"), QStringLiteral("3"), QStringLiteral("ports")},
                  folder.filesFolder());
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("has no entry 3")))
        << missing.err.toStdString();
}

TEST(Pellumctl, FailedOpenPrintsMessageAndCodeAndExitsOne) {
    // A port on 127.0.0.1 that nobody listens on: the connection is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 unused = probe.serverPort();
    probe.close();
    CliRun r = Pellumctl({QStringLiteral("--port"), QStringLiteral("NET,127.0.0.1:%1").arg(unused),
                          QStringLiteral("send"), QStringLiteral("--hex"), QStringLiteral("00")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral(":11"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("refused"))) << r.err.toStdString();
}

TEST(Pellumctl, UsageErrorsExitTwo) {
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("--bogus"), QStringLiteral("send")},
        {QStringLiteral("nosuchcommand")},
        {QStringLiteral("send")},
        {QStringLiteral("send"), QStringLiteral("--hex"), QStringLiteral("1G")},
        {QStringLiteral("send"), QStringLiteral("--hex"), QStringLiteral("1B 0X1B")},
        // An empty text sends nothing: it is a wrong command line.
        {QStringLiteral("send"), QStringLiteral("--hex"), QString()},
        {QStringLiteral("send"), QStringLiteral("--hex"), QStringLiteral(" ,\n0x ")},
        {QStringLiteral("send"), QStringLiteral("--text"), QString()},
        {QStringLiteral("--json"), QStringLiteral("send"), QStringLiteral("--hex"),
         QStringLiteral("00")},
        {QStringLiteral("--family"), QStringLiteral("2"), QStringLiteral("ports")},
        {QStringLiteral("nosuchcommand"), QStringLiteral("--help")},
        {QStringLiteral("--lib"), QStringLiteral("zpl"), QStringLiteral("send"),
         QStringLiteral("--hex"), QStringLiteral("00")},
        {QStringLiteral("--printer"), QStringLiteral("x"), QStringLiteral("ports")},
    };
    for (const QStringList& args : cases) {
        CliRun r = Pellumctl(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
}

TEST(Pellumctl, SendHexReadsBytesAsTheConsoleDoes) {
    const struct {
        const char* text;
        QByteArray bytes;
    } cases[] = {
        {"1 2", QByteArray("\x01\x02", 2)},
        {"1FF", QByteArray("\xFF", 1)},
        {"A 1 b", QByteArray("\x0A\x01\x0B", 3)},
        {"0x1b 0x1b 0x08", QByteArray("\x1B\x1B\x08", 3)},
        {"1B 40 0x0A,0d\nff", QByteArray("\x1B\x40\x0A\x0D\xFF", 5)},
        {"1B 40 0x0A,0d\r\nff", QByteArray("\x1B\x40\x0A\x0D\xFF", 5)},
        {"  00,,00  ", QByteArray("\x00\x00", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        // The console window's own reading of the same page.
        QByteArray console;
        int badIndex = 0;
        QString badPiece;
        ASSERT_TRUE(ConsoleCommands::CreateSendByteArray(ConsoleCommands::PageText(text), &console,
                                                         &badIndex, &badPiece));
        EXPECT_EQ(console, c.bytes);
        ReplyServer server(QByteArray("\x06", 1));
        CliRun r = Pellumctl({QStringLiteral("send"), QStringLiteral("--hex"), text,
                              QStringLiteral("--port"),
                              QStringLiteral("NET,127.0.0.1:%1").arg(server.port()),
                              QStringLiteral("--read"), QStringLiteral("1")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(server.received(), c.bytes);
    }
    // A bad piece is named, and nothing reaches the printer.
    ReplyServer server(QByteArray("\x06", 1));
    CliRun bad =
        Pellumctl({QStringLiteral("--port"), QStringLiteral("NET,127.0.0.1:%1").arg(server.port()),
                   QStringLiteral("send"), QStringLiteral("--hex"), QStringLiteral("1B 4G 00")});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("piece 2 \"4G\""))) << bad.err.toStdString();
    EXPECT_TRUE(server.received().isEmpty());
}

TEST(Pellumctl, GlobalOptionsAfterTheCommandAndAfterDoubleDash) {
    ReplyServer server(QByteArray("\x06", 1));
    const QString port = QStringLiteral("NET,127.0.0.1:%1").arg(server.port());
    // The port after the command; the text is a word that looks like a
    // global option, and stays the text.
    // (--read waits for the answer, so the server has the bytes when the
    // command ends.)
    CliRun r = Pellumctl({QStringLiteral("send"), QStringLiteral("--text"), QStringLiteral("--yes"),
                          QStringLiteral("--port"), port, QStringLiteral("--lib"),
                          QStringLiteral("esc"), QStringLiteral("--read"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(server.received(), QByteArray("--yes"));
    // After "--" every word is the command's.
    r = Pellumctl({QStringLiteral("--port"), port, QStringLiteral("send"), QStringLiteral("--"),
                   QStringLiteral("--text"), QStringLiteral("--port"), QStringLiteral("--read"),
                   QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(server.received(), QByteArray("--yes--port"));
    // --help after a command shows that command's forms.
    r = Pellumctl({QStringLiteral("send"), QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("send --hex"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("ports"))) << r.out.toStdString();
}

TEST(Pellumctl, PortsListsEditorNamesWithTheirDevices) {
    pellum::test::TempProgramFolder folder;
    folder.writeFile(QStringLiteral("PortMap.ini"),
                     "[Ports]\nCOM9=/tmp/pellum-test-pty\nLPT3=/tmp/lp-x\n");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PELLUM_PORTMAP"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PELLUMCTL_PATH),
            {QStringLiteral("--files"), folder.filesFolder(), QStringLiteral("ports")});
    p.waitForFinished(20000);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("COM9:\t/tmp/pellum-test-pty"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("LPT3:\t/tmp/lp-x"))) << out.toStdString();

    // The JSON form, with the files folder given after the command, holds the
    // same ports in the same order.
    p.start(QStringLiteral(PELLUMCTL_PATH), {QStringLiteral("ports"), QStringLiteral("--json"),
                                             QStringLiteral("--files"), folder.filesFolder()});
    p.waitForFinished(20000);
    EXPECT_EQ(p.exitCode(), 0);
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray ports = json.object().value(QStringLiteral("ports")).toArray();
    QStringList fromJson;
    for (const QJsonValue& port : ports)
        fromJson << port[QStringLiteral("name")].toString() + QStringLiteral(":\t") +
                        port[QStringLiteral("device")].toString();
    EXPECT_EQ(fromJson, out.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    EXPECT_EQ(json.object().keys(), QStringList{QStringLiteral("ports")});
}

} // namespace
