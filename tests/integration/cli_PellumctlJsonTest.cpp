// pellumctl against the virtual printer: each command's --json object, parsed,
// says exactly what its text form says; a failing command prints no object;
// global options after the command reach the printer as before it.
#include "TestSupport.h"
#include "VirtualPrinterProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>

namespace {

using pellum::testing::VirtualPrinterProcess;

struct CliRun {
    int exitCode = -1;
    QString out;
    QByteArray outBytes;
    QString err;
};

CliRun Pellumctl(const QStringList& args) {
    QProcess p;
    p.start(pellum::test::BuildBinFolder() + QStringLiteral("pellumctl"), args);
    CliRun r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.outBytes = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.outBytes);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

std::unique_ptr<VirtualPrinterProcess> StartPrinter(const std::string& model) {
    auto vp = std::make_unique<VirtualPrinterProcess>(
        (pellum::test::BuildBinFolder() + QStringLiteral("pellum-virtual-printer")).toStdString(),
        std::vector<std::string>{"--model", model, "--listen", "127.0.0.1:0"});
    EXPECT_TRUE(vp->start()) << vp->error();
    return vp;
}

QString PortOf(const VirtualPrinterProcess& vp) {
    return QStringLiteral("NET,127.0.0.1:%1").arg(vp.port());
}

// A JSON value as the text form writes it.
QString AsText(const QJsonValue& v) {
    if (v.isDouble())
        return QString::number(v.toInteger());
    return v.toString();
}

// The text lines a JSON object stands for, by the keys the README lists.
using ToLines = QStringList (*)(const QJsonObject&);

QStringList Facts(const QJsonObject& o, const QList<std::pair<const char*, const char*>>& keys) {
    QStringList lines;
    for (const auto& [key, label] : keys)
        lines << QLatin1String(label) + QStringLiteral(": ") + AsText(o.value(QLatin1String(key)));
    return lines;
}

QStringList InfoLines(const QJsonObject& o) {
    return Facts(o, {{"firmwareVersion", "firmware version"},
                     {"serialNumber", "serial number"},
                     {"printedLength", "printed length"},
                     {"productionDate", "production date"}});
}

QStringList IdentityLines(const QJsonObject& o) {
    return Facts(o, {{"emulationCode", "emulation code"},
                     {"firmwareVersion", "firmware version"},
                     {"printedLength", "printed length"},
                     {"serialNumber", "serial number"}});
}

QStringList SpaceLines(const QJsonObject& o) {
    return Facts(o, {{"used", "used"}, {"remaining", "remaining"}});
}

QStringList FileLines(const QJsonObject& o) {
    QStringList lines;
    for (const char* storageClass : {"bitmaps", "fonts", "labels", "autoform"}) {
        for (const QJsonValue& name : o.value(QLatin1String(storageClass)).toArray())
            lines << QLatin1String(storageClass) + QLatin1Char(' ') + name.toString();
    }
    return lines;
}

TEST(PellumctlAgainstVirtualPrinter, JsonSaysWhatTheTextSays) {
    auto vp = StartPrinter("PL-Kapok 420");
    const QStringList printer = {QStringLiteral("--model"), QStringLiteral("PL-Kapok 420"),
                                 QStringLiteral("--port"), PortOf(*vp)};
    const struct {
        QStringList command;
        QStringList keys; // every member of the object
        ToLines toLines;
        bool numbers; // used/remaining are JSON numbers
    } cases[] = {
        {{"info"},
         {"firmwareVersion", "printedLength", "productionDate", "serialNumber"},
         InfoLines,
         false},
        {{"identity"},
         {"emulationCode", "firmwareVersion", "printedLength", "serialNumber"},
         IdentityLines,
         false},
        {{"files", "list"}, {"autoform", "bitmaps", "fonts", "labels"}, FileLines, false},
        {{"files", "list", "bitmaps"}, {"bitmaps"}, FileLines, false},
        {{"files", "space"}, {"remaining", "used"}, SpaceLines, true},
        {{"files", "space", "--ram"}, {"remaining", "used"}, SpaceLines, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        const CliRun text = Pellumctl(printer + c.command);
        ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
        // --json after the command, as a script would add it.
        const CliRun json = Pellumctl(printer + c.command + QStringList{QStringLiteral("--json")});
        ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
        EXPECT_EQ(json.outBytes.count('\n'), 1) << json.out.toStdString();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json.outBytes, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError)
            << error.errorString().toStdString() << ": " << json.out.toStdString();
        ASSERT_TRUE(doc.isObject());
        const QJsonObject o = doc.object();
        EXPECT_EQ(o.keys(), c.keys);
        EXPECT_EQ(c.toLines(o), text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
        if (c.numbers) {
            EXPECT_TRUE(o.value(QStringLiteral("used")).isDouble());
            EXPECT_TRUE(o.value(QStringLiteral("remaining")).isDouble());
        }
    }
    // The stored picture the printer starts with, and a value the text form
    // shows as a number.
    const QJsonObject files =
        QJsonDocument::fromJson(
            Pellumctl(printer + QStringList{"--json", "files", "list"}).outBytes)
            .object();
    EXPECT_EQ(files.value(QStringLiteral("bitmaps")).toArray(),
              QJsonArray{QStringLiteral("E_LOGO.GRF")});
    const QJsonObject identity =
        QJsonDocument::fromJson(Pellumctl(printer + QStringList{"identity", "--json"}).outBytes)
            .object();
    EXPECT_TRUE(identity.value(QStringLiteral("emulationCode")).isDouble());
}

TEST(PellumctlAgainstVirtualPrinter, FailingJsonCommandPrintsNoObject) {
    // Nothing listens on port 1 of the loopback address.
    const CliRun r = Pellumctl({QStringLiteral("--json"), QStringLiteral("--model"),
                                QStringLiteral("PL-Kapok 420"), QStringLiteral("--port"),
                                QStringLiteral("NET,127.0.0.1:1"), QStringLiteral("identity")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_FALSE(r.err.isEmpty());
    // A form without JSON is refused before anything is sent.
    auto vp = StartPrinter("PL-Kapok 420");
    const CliRun refused = Pellumctl(
        {QStringLiteral("--model"), QStringLiteral("PL-Kapok 420"), QStringLiteral("--port"),
         PortOf(*vp), QStringLiteral("files"), QStringLiteral("delete"), QStringLiteral("bitmaps"),
         QStringLiteral("LOGO.GRF"), QStringLiteral("--json")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--json works with")))
        << refused.err.toStdString();
    for (const std::string& line : vp->journalLines())
        EXPECT_NE(VirtualPrinterProcess::field(line, "kind"), "connect") << line;
}

TEST(PellumctlAgainstVirtualPrinter, GlobalOptionsAfterTheCommand) {
    auto vp = StartPrinter("PL-Nutmeg 200");
    const QStringList where = {QStringLiteral("--model"), QStringLiteral("PL-Nutmeg 200"),
                               QStringLiteral("--port"), PortOf(*vp)};
    const CliRun before = Pellumctl(where + QStringList{"settings", "show"});
    ASSERT_EQ(before.exitCode, 0) << before.err.toStdString();
    EXPECT_TRUE(before.out.contains(QStringLiteral("cmbDensity="))) << before.out.toStdString();
    const CliRun after = Pellumctl(QStringList{"settings", "show"} + where);
    ASSERT_EQ(after.exitCode, 0) << after.err.toStdString();
    EXPECT_EQ(after.out, before.out);

    // The confirmation of a service function, given after it.
    auto kv = StartPrinter("PL-Kapok 420");
    const QStringList kvWhere = {QStringLiteral("--model"), QStringLiteral("PL-Kapok 420"),
                                 QStringLiteral("--port"), PortOf(*kv)};
    const CliRun unconfirmed = Pellumctl(QStringList{"service", "factory-default"} + kvWhere);
    EXPECT_EQ(unconfirmed.exitCode, 1);
    EXPECT_FALSE(kv->waitForKind("do", 300));
    const CliRun confirmed =
        Pellumctl(QStringList{"service", "factory-default", "--yes"} + kvWhere);
    EXPECT_EQ(confirmed.exitCode, 0) << confirmed.err.toStdString();
    std::string line;
    ASSERT_TRUE(kv->waitForKind("do", 3000, &line));
    EXPECT_EQ(VirtualPrinterProcess::field(line, "key"), "factory_default");
}

} // namespace
