// The profile file: what is written reads back the same, and every kind of
// damage is refused with a message that says where.
#include "settings/Profiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pellum::settings;

namespace {

Profile Sample() {
    Profile p;
    p.model = QStringLiteral("PL-Nutmeg 200");
    p.window = QStringLiteral("T_frmParaSet_Nutmeg");
    p.firmware = QStringLiteral("V 1.2.5");
    p.serial = QStringLiteral("K420A6160031");
    p.saved = QDateTime::fromString(QStringLiteral("2026-12-13T04:30:00Z"), Qt::ISODate);
    ParameterBlock block{};
    block[0] = 0x78;
    block[34] = 10;
    ParameterBlockProtocol::SealBlock(block);
    p.block = block;
    p.settings = {{"cmbDensity", "10"},
                  {"txtIP1", "192"},
                  {"cmbJudgePaperMode", "Label (gap)"},
                  {"txtBTName", "Shelf = 3"}, // "=" inside a value
                  {"txtStopPrint", ""}};
    return p;
}

} // namespace

TEST(ProfileFile, WrittenTextReadsBackTheSame) {
    const Profile p = Sample();
    const QByteArray text = ProfileText(p);
    // Identity settings go to their own section; the count closes the file.
    EXPECT_TRUE(
        text.contains("[settings]\ncmbDensity=10\ncmbJudgePaperMode=Label (gap)\n"
                      "txtStopPrint=\n[identity]\ntxtIP1=192\ntxtBTName=Shelf = 3\nend=5\n"))
        << text.toStdString();
    auto back = ParseProfile(text);
    ASSERT_TRUE(back) << back.Error().Text().toStdString();
    EXPECT_EQ(back->model, p.model);
    EXPECT_EQ(back->window, p.window);
    EXPECT_EQ(back->firmware, p.firmware);
    EXPECT_EQ(back->serial, p.serial);
    EXPECT_EQ(back->saved, p.saved);
    ASSERT_TRUE(back->block);
    EXPECT_EQ(*back->block, *p.block);
    std::vector<NamedValue> expected = p.settings;
    EXPECT_EQ(Compare(back->settings, expected).size(), 0u);
    // Windows line ends and comments are taken too.
    QByteArray crlf = "# kept by hand\n" + text;
    crlf.replace("\n", "\r\n");
    EXPECT_TRUE(ParseProfile(crlf));

    QTemporaryDir dir;
    const QString path = dir.filePath("p.profile");
    ASSERT_TRUE(SaveProfile(path, p));
    auto loaded = LoadProfile(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->settings.size(), p.settings.size());
}

TEST(ProfileFile, DamageIsRefused) {
    const QByteArray good = ProfileText(Sample());
    auto edit = [&](const char* from, const char* to) {
        QByteArray t = good;
        t.replace(from, to);
        return t;
    };
    const struct {
        const char* name;
        QByteArray text;
        const char* key;
        const char* says;
    } cases[] = {
        {"other format", edit("format=1", "format=2"), "FormParaSet_Profile_Format", "2"},
        {"cut short", good.left(good.indexOf("txtIP1")), "FormParaSet_Profile_Damaged", "end"},
        {"count", edit("end=5", "end=4"), "FormParaSet_Profile_Damaged", "end"},
        {"lost line", edit("cmbDensity=10\n", ""), "FormParaSet_Profile_Damaged", "counts 5"},
        {"no format", edit("format=1\n", ""), "FormParaSet_Profile_Damaged", "format"},
        {"twice", edit("txtStopPrint=\n", "txtStopPrint=\ncmbDensity=3\n"),
         "FormParaSet_Profile_Damaged", "twice"},
        {"wrong section", edit("[identity]\ntxtIP1=192\n", "[identity]\ncmbX=1\n"),
         "FormParaSet_Profile_Damaged", "section"},
        {"no pair", edit("cmbDensity=10", "cmbDensity 10"), "FormParaSet_Profile_Damaged", "line"},
        {"block checksum", edit("block=78", "block=79"), "FormParaSet_Profile_Damaged", "checksum"},
        {"block length", edit("block=78", "block=7"), "FormParaSet_Profile_Damaged", "512"},
        {"after end", good + "cmbDensity=3\n", "FormParaSet_Profile_Damaged", "after"},
        {"not text", QByteArray("\xff\xfe\x00garbage", 10), "FormParaSet_Profile_Damaged", ""},
        {"empty", QByteArray(), "FormParaSet_Profile_Damaged", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ParseProfile(c.text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.Error().messageKey, QLatin1String(c.key));
        EXPECT_TRUE(r.Error().detail.contains(QLatin1String(c.says)))
            << r.Error().detail.toStdString();
    }
}

TEST(ProfileFile, OnlyRegularFilesOfProfileSizeAreRead) {
    QTemporaryDir dir;
    EXPECT_FALSE(LoadProfile(dir.path()));                  // a folder
    EXPECT_FALSE(LoadProfile(dir.filePath("missing")));     // nothing there
    EXPECT_FALSE(LoadProfile(QStringLiteral("/dev/zero"))); // endless
    QFile big(dir.filePath("big"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(kProfileMaxBytes + 1, 'a'));
    big.close();
    EXPECT_FALSE(LoadProfile(big.fileName()));
}

TEST(ProfileFile, FirmwareOrder) {
    EXPECT_TRUE(FirmwareNewer("V 1.2.10", "V 1.2.9"));
    EXPECT_FALSE(FirmwareNewer("V 1.2.9", "V 1.2.10"));
    EXPECT_FALSE(FirmwareNewer("1.00", "1.00.0"));
    EXPECT_TRUE(FirmwareNewer("1.01", "1.00.12"));
    EXPECT_FALSE(FirmwareNewer("", "1.0"));
    EXPECT_FALSE(FirmwareNewer("1.0", "did not answer"));
}
