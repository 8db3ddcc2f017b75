// pellumctl settings for the key-value windows and settings profiles
// (export, diff, import) against virtual printers on loopback.
#include "TestSupport.h"

#include "../../tools/virtual-printer/testing/VirtualPrinterProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using pellum::testing::VirtualPrinterProcess;

namespace {

struct CtlResult {
    int exitCode = -1;
    QString out;
    QString err;
};

std::unique_ptr<VirtualPrinterProcess> StartPrinter(std::vector<std::string> args) {
    args.insert(args.end(), {"--listen", "127.0.0.1:0"});
    auto vp = std::make_unique<VirtualPrinterProcess>(
        (pellum::test::BuildBinFolder() + "pellum-virtual-printer").toStdString(), args);
    EXPECT_TRUE(vp->start()) << vp->error();
    return vp;
}

CtlResult Ctl(VirtualPrinterProcess& vp, const QString& model, const QStringList& command) {
    QProcess p;
    QStringList args{"--model", model, "--port", QStringLiteral("NET,127.0.0.1:%1").arg(vp.port())};
    args += command;
    p.start(pellum::test::BuildBinFolder() + "pellumctl", args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QMap<QString, QString> Settings(const QString& out) {
    QMap<QString, QString> m;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const auto eq = line.indexOf('=');
        m.insert(line.left(eq), line.mid(eq + 1));
    }
    return m;
}

// The journal lines of one kind since line `from`.
std::vector<std::string> Lines(VirtualPrinterProcess& vp, std::size_t from, const char* kind) {
    std::vector<std::string> out;
    const auto& lines = vp.journalLines();
    const std::string tag = std::string("\"kind\":\"") + kind + "\"";
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(tag) != std::string::npos)
            out.push_back(lines[i]);
    return out;
}

std::vector<std::string> Keys(VirtualPrinterProcess& vp, std::size_t from, const char* kind) {
    std::vector<std::string> keys;
    for (const std::string& line : Lines(vp, from, kind))
        keys.push_back(VirtualPrinterProcess::field(line, "key"));
    return keys;
}

QString Stored(VirtualPrinterProcess& vp, const char* key) {
    const std::string reply = vp.control(std::string("get ") + key);
    return QString::fromStdString(reply.size() > 3 ? reply.substr(3) : std::string());
}

QString WriteFile(QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kKapok = QStringLiteral("PL-Kapok 420");
const QString kLarch = QStringLiteral("PL-Larch 620");

} // namespace

// Show asks the window's questions in its order; set sends the window's
// setval lines in its order, lowered, then restarts the printer.
TEST(KvSettingsCli, ShowAndSetFollowTheWindow) {
    auto vp = StartPrinter({"--model", kKapok.toStdString()});
    std::size_t from = vp->journalLines().size();
    const CtlResult show = Ctl(*vp, kKapok, {"settings", "show"});
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
    const std::vector<std::string> asked = Keys(*vp, from, "getval");
    ASSERT_GE(asked.size(), 5u);
    EXPECT_EQ(asked[0], "version");
    EXPECT_EQ(asked[1], "ppl");
    EXPECT_EQ(asked[2], "bt_mac");
    EXPECT_EQ(asked.back().rfind("platenin_", 0), 0u) << asked.back();
    auto s = Settings(show.out);
    EXPECT_EQ(s.value("cmbDensity"), Stored(*vp, "density"));
    EXPECT_EQ(s.value("cmbHeatAdj"), Stored(*vp, "heat_adj"));
    EXPECT_TRUE(s.contains("txtIP4"));
    EXPECT_TRUE(s.contains("txtTearOff"));

    // --json holds the same settings.
    const CtlResult json = Ctl(*vp, kKapok, {"settings", "show", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(root.value("model").toString(), kKapok);
    EXPECT_EQ(root.value("window").toString(), "T_frmParaSet_Kapok");
    const QJsonObject values = root.value("settings").toObject();
    EXPECT_EQ(values.size(), s.size());
    for (auto it = s.cbegin(); it != s.cend(); ++it)
        EXPECT_EQ(values.value(it.key()).toString(), it.value()) << it.key().toStdString();

    from = vp->journalLines().size();
    const CtlResult set = Ctl(*vp, kKapok,
                              {"settings", "set", "cmbDensity=9", "cmbParity=ODD", "txtTearOff=-30",
                               "cmbDHCP=OFF", "txtIP1=10", "txtIP2=1", "txtIP3=2", "txtIP4=3"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    // The printer journals what it received in order and may still be at it
    // when pellumctl has gone: the closing restart comes last.
    ASSERT_TRUE(vp->waitForLine(
        [](const std::string& l) {
            return VirtualPrinterProcess::field(l, "kind") == "do" &&
                   VirtualPrinterProcess::field(l, "key") == "reset_printer";
        },
        5000));
    const std::vector<std::string> written = Keys(*vp, from, "setval");
    const std::vector<std::string> kapokOrder{
        "bt_name",    "bt_pwd",       "media_power_up", "reprint_after_error",
        "code_page",  "media_sensor", "density",        "eth_dhcp",
        "eth_ip",     "eth_mask",     "eth_gateway",    "heat_adj",
        "speed",      "ppl",          "com_baud",       "com_wordlength",
        "com_parity", "com_stopbits", "sensor_select"};
    ASSERT_GE(written.size(), kapokOrder.size());
    // The Bluetooth lines come only for a printer with Bluetooth; the rest
    // follows in the window's order.
    std::vector<std::string> tail(written.end() - 3, written.end());
    std::vector<std::string> head;
    for (const std::string& k : kapokOrder)
        if (std::find(written.begin(), written.end(), k) != written.end())
            head.push_back(k);
    EXPECT_EQ(std::vector<std::string>(written.begin(), written.begin() + long(head.size())), head);
    EXPECT_EQ(tail[1], "print_mode");
    EXPECT_EQ(tail[2], "tear_off");
    for (const std::string& line : Lines(*vp, from, "setval")) {
        if (VirtualPrinterProcess::field(line, "key") == "com_parity") {
            EXPECT_EQ(VirtualPrinterProcess::field(line, "value"), "odd"); // lowered
        }
        if (VirtualPrinterProcess::field(line, "key") == "eth_ip") {
            EXPECT_EQ(VirtualPrinterProcess::field(line, "value"), "10.1.2.3.");
        }
    }
    const auto restarts = Lines(*vp, from, "do");
    ASSERT_FALSE(restarts.empty());
    EXPECT_EQ(VirtualPrinterProcess::field(restarts.back(), "key"), "reset_printer");
    EXPECT_EQ(Stored(*vp, "density"), "9");
    EXPECT_EQ(Stored(*vp, "tear_off"), "-30");
    EXPECT_EQ(Settings(set.out).value("cmbParity"), "ODD");
}

// Every refusal of the windows sends nothing and exits 2.
TEST(KvSettingsCli, RefusedValuesSendNothing) {
    struct Case {
        const QString* model;
        QStringList args;
        const char* named;
    };
    const Case cases[] = {
        {&kKapok, {"nosuch=1"}, "nosuch"},
        {&kKapok, {"cmbDensity=99"}, "cmbDensity"},
        {&kKapok, {"txtTearOff=12-3"}, "txtTearOff"},
        {&kKapok, {"txtTearOff=abc"}, "txtTearOff"},
        {&kKapok, {"txtTearOff=121"}, "txtTearOff"},
        {&kKapok, {"cmbDHCP=OFF", "txtIP1=x"}, "txtIP1"},
        {&kKapok, {"cmbDHCP=OFF", "txtIP1=300"}, "txtIP1"},
        {&kKapok, {"cmbDHCP=ON", "txtIP1=7"}, "txtIP1"},
        {&kKapok, {"txtBTPWD=12"}, "txtBTPWD"},
        {&kKapok, {"txtBTPWD="}, "txtBTPWD"},
        {&kLarch, {"txtTearOff=-121"}, "txtTearOff"},
        {&kLarch, {"cmbProtocol=ZPL"}, "cmbProtocol"}, // disabled for this model
        {&kLarch, {"gpbPrintType=sideways"}, "gpbPrintType"},
    };
    auto kapok = StartPrinter({"--model", kKapok.toStdString()});
    auto larch = StartPrinter({"--model", kLarch.toStdString()});
    for (const Case& c : cases) {
        SCOPED_TRACE((*c.model + ' ' + c.args.join(' ')).toStdString());
        VirtualPrinterProcess& vp = *c.model == kKapok ? *kapok : *larch;
        const std::size_t from = vp.journalLines().size();
        const CtlResult r = Ctl(vp, *c.model, QStringList{"settings", "set"} + c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        if (std::string(c.named) != "txtBTPWD") { // the PIN message is the window's own text
            EXPECT_TRUE(r.err.contains(QLatin1String(c.named))) << r.err.toStdString();
        }
        EXPECT_TRUE(Lines(vp, from, "setval").empty());
        EXPECT_TRUE(Lines(vp, from, "do").empty());
    }
}

// A printer that accepts the connection and never answers: exit 1 naming the
// settings not read, nothing written.
TEST(KvSettingsCli, SilentPrinterIsNoValue) {
    auto vp = StartPrinter({"--model", kKapok.toStdString(), "--no-reply"});
    const std::size_t from = vp->journalLines().size();
    const CtlResult r = Ctl(*vp, kKapok, {"settings", "set", "cmbDensity=3"});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("cmbDensity")) << r.err.toStdString();
    EXPECT_TRUE(Lines(*vp, from, "setval").empty());
}

// A profile from one printer applied to a second of the same model: equal
// settings except identity, which stays; diff before and after.
TEST(Profiles, ExportImportClonesAllButIdentity) {
    struct Model {
        QString name;
        std::vector<std::string> first, second;
        QString staticAddress; // the DHCP entry that enables the fixed address
    };
    const Model models[] = {
        {QStringLiteral("PL-Nutmeg 200"), {}, {}, QStringLiteral("cmbDHCP=Static address")},
        {kLarch, {}, {}, QStringLiteral("cmbDHCP=OFF")},
    };
    for (const Model& m : models) {
        SCOPED_TRACE(m.name.toStdString());
        QTemporaryDir dir;
        std::vector<std::string> a{"--model", m.name.toStdString()};
        a.insert(a.end(), m.first.begin(), m.first.end());
        std::vector<std::string> b{"--model", m.name.toStdString()};
        b.insert(b.end(), m.second.begin(), m.second.end());
        auto one = StartPrinter(a);
        auto two = StartPrinter(b);
        // Make the two differ in ordinary and identity settings.
        ASSERT_EQ(Ctl(*one, m.name,
                      {"settings", "set", "cmbDensity=5", m.staticAddress, "txtIP1=10", "txtIP2=0",
                       "txtIP3=0", "txtIP4=7"})
                      .exitCode,
                  0);
        ASSERT_EQ(Ctl(*two, m.name,
                      {"settings", "set", "cmbDensity=2", m.staticAddress, "txtIP1=10", "txtIP2=0",
                       "txtIP3=0", "txtIP4=8"})
                      .exitCode,
                  0);
        const QString file = dir.filePath("one.profile");
        const CtlResult exported = Ctl(*one, m.name, {"settings", "export", "--out", file});
        ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        const QByteArray text = ReadFile(file);
        EXPECT_TRUE(text.contains("format=1\n"));
        EXPECT_TRUE(text.contains("\n[identity]\ntxtIP1=10\n") ||
                    text.contains("\n[identity]\ntxtBTName="))
            << text.toStdString();

        const CtlResult before = Ctl(*two, m.name, {"settings", "diff", file});
        EXPECT_EQ(before.exitCode, 3);
        EXPECT_TRUE(before.out.contains("cmbDensity: 2 -> 5")) << before.out.toStdString();
        EXPECT_TRUE(before.out.contains("txtIP4: 8 -> 7  (identity)")) << before.out.toStdString();

        // --dry-run prints the changes and writes nothing.
        std::size_t from = two->journalLines().size();
        const CtlResult dry = Ctl(*two, m.name, {"settings", "import", file, "--dry-run"});
        EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
        EXPECT_TRUE(dry.out.contains("cmbDensity: 2 -> 5"));
        EXPECT_FALSE(dry.out.contains("txtIP4"));
        EXPECT_TRUE(Lines(*two, from, "setval").empty());
        EXPECT_TRUE(Lines(*two, from, "block-write").empty());

        const CtlResult imported = Ctl(*two, m.name, {"settings", "import", file});
        ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString() << imported.out.toStdString();
        EXPECT_TRUE(imported.out.contains("written and verified"));
        const CtlResult after = Ctl(*two, m.name, {"settings", "diff", file});
        EXPECT_EQ(after.exitCode, 3) << after.out.toStdString();
        // Only identity lines are left.
        for (const QString& line : after.out.split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.endsWith("(identity)")) << line.toStdString();
        EXPECT_EQ(Settings(Ctl(*two, m.name, {"settings", "show"}).out).value("txtIP4"), "8");

        // With --include-identity the printers agree entirely.
        EXPECT_EQ(Ctl(*two, m.name, {"settings", "import", file, "--include-identity"}).exitCode,
                  0);
        EXPECT_EQ(Ctl(*two, m.name, {"settings", "diff", file}).exitCode, 0);
    }
}

// Files that do not fit are refused before anything is sent.
TEST(Profiles, IncompatibleOrDamagedFilesSendNothing) {
    QTemporaryDir dir;
    const QString nutmeg = QStringLiteral("PL-Nutmeg 200");
    auto vp = StartPrinter({"--model", nutmeg.toStdString(), "--random-block", "21"});
    const QString good = dir.filePath("good.profile");
    ASSERT_EQ(Ctl(*vp, nutmeg, {"settings", "export", "--out", good}).exitCode, 0);
    const QByteArray text = ReadFile(good);

    QByteArray otherWindow = text;
    otherWindow.replace("window=T_frmParaSet_Nutmeg", "window=T_frmParaSet_Birch");
    QByteArray otherModel = text;
    otherModel.replace("model=PL-Nutmeg 200", "model=PL-Nutmeg 200W");
    QByteArray otherFormat = text;
    otherFormat.replace("format=1", "format=2");
    const QByteArray cut = text.left(text.size() * 2 / 3);
    QByteArray badBlock = text;
    const int at = badBlock.indexOf("block=") + 10;
    badBlock[at] = badBlock[at] == '0' ? '1' : '0';
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList extra;
        int exitCode;
        const char* says;
    } cases[] = {
        {"window", otherWindow, {}, 1, "T_frmParaSet_Birch"},
        {"model", otherModel, {}, 1, "--force"},
        {"format", otherFormat, {}, 1, "2"},
        {"cut", cut, {}, 1, ""},
        {"block", badBlock, {}, 1, "checksum"},
        {"garbage", QByteArray("\x01\x02 not a profile"), {}, 1, ""},
        {"unknown-name", text, {"--only", "cmbNoSuch"}, 2, "cmbNoSuch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteFile(dir, c.name, c.bytes);
        const std::size_t from = vp->journalLines().size();
        const CtlResult r = Ctl(*vp, nutmeg, QStringList{"settings", "import", path} + c.extra);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_TRUE(Lines(*vp, from, "block-write").empty());
    }
    // Another model of the same window goes with --force.
    const QString forced = WriteFile(dir, "forced", otherModel);
    EXPECT_EQ(Ctl(*vp, nutmeg, {"settings", "import", forced, "--force"}).exitCode, 0);
}

// A printer that takes writes but keeps its old values: import exits 1
// naming the settings that did not read back.
TEST(Profiles, IgnoredWritesAreReported) {
    QTemporaryDir dir;
    auto source = StartPrinter({"--model", kKapok.toStdString()});
    ASSERT_EQ(Ctl(*source, kKapok, {"settings", "set", "cmbDensity=12", "cmbParity=EVEN"}).exitCode,
              0);
    const QString file = dir.filePath("kapok.profile");
    ASSERT_EQ(Ctl(*source, kKapok, {"settings", "export", "--out", file}).exitCode, 0);

    auto target = StartPrinter({"--model", kKapok.toStdString(), "--ignore-writes"});
    const CtlResult r = Ctl(*target, kKapok, {"settings", "import", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cmbDensity")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("cmbParity")) << r.err.toStdString();
}
