// Where the program writes and reads its files: beside itself when its folder
// can be written, in the user's folder when not; and what a user is told when
// a file cannot be read or written.
#include "core/ProgramFiles.h"

#include "TestSupport.h"

#include "core/Localization.h"
#include "core/TextTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace files = pellum::files;

namespace {

// Sets an environment variable for the test's time and restores it after.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentValue() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

class ProgramFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder.makeCurrent();
        pellum::lang::LanguageId = QStringLiteral("1033");
        xdg = std::make_unique<EnvironmentValue>("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    }
    void TearDown() override {
        // A folder made read-only by a test is made writable again, so that
        // the temporary folders can be removed.
        chmod(QFile::encodeName(folder.filesFolder()).constData(), 0755);
        chmod(QFile::encodeName(folder.programFolder()).constData(), 0755);
    }
    void MakeProgramFolderReadOnly() {
        ASSERT_EQ(chmod(QFile::encodeName(folder.filesFolder()).constData(), 0555), 0);
        ASSERT_EQ(chmod(QFile::encodeName(folder.programFolder()).constData(), 0555), 0);
        files::SetProgramFolder(folder.programFolder());
    }
    QString UserFolder() const { return home.path() + QStringLiteral("/pellum-printer-utility/"); }

    pellum::test::TempProgramFolder folder;
    QTemporaryDir home;
    std::unique_ptr<EnvironmentValue> xdg;
};

TEST_F(ProgramFiles, AWritableProgramFolderKeepsEveryFileBesideTheProgram) {
    files::SetProgramFolder(folder.programFolder());
    EXPECT_EQ(files::WritePath(files::kPrinterListFile),
              folder.filesFolder() + files::kPrinterListFile);
    EXPECT_EQ(files::ReadPath(files::kPortMapFile), folder.filesFolder() + files::kPortMapFile);
    EXPECT_EQ(files::ConvertedBitmapPath, folder.programFolder() + QStringLiteral("CBT.bmp"));
    ASSERT_TRUE(files::WriteFile(files::WritePath(files::kPrinterListFile), "Alder|USB|USB\r\n"));
    EXPECT_EQ(folder.readFile(files::kPrinterListFile), QByteArray("Alder|USB|USB\r\n"));
    EXPECT_FALSE(QFileInfo::exists(UserFolder()));
}

TEST_F(ProgramFiles, AReadOnlyProgramFolderSendsWritesToTheUserFolderAndReadsItFirst) {
    MakeProgramFolderReadOnly();
    EXPECT_EQ(files::WritePath(files::kPrinterListFile), UserFolder() + files::kPrinterListFile);
    EXPECT_EQ(files::ConvertedBitmapPath, UserFolder() + QStringLiteral("CBT.bmp"));
    // Nothing of the user's yet: the shipped files are read.
    EXPECT_EQ(files::ReadPath(files::kPortMapFile), folder.filesFolder() + files::kPortMapFile);
    EXPECT_FALSE(QFileInfo::exists(UserFolder()));

    // The first write makes the user's folder, private to the user.
    ASSERT_TRUE(files::WriteFile(files::WritePath(files::kPortMapFile), "[Ports]\nCOM9=/x\n"));
    EXPECT_EQ(ModeOf(UserFolder()) & 0777, 0700u);
    EXPECT_EQ(files::ReadPath(files::kPortMapFile), UserFolder() + files::kPortMapFile);
    EXPECT_EQ(files::ReadPath(files::kModelFile), folder.filesFolder() + files::kModelFile);
    // Lookups by name read the user's file.
    EXPECT_EQ(pellum::text::ReadIniString(files::kPortMapFile, "Ports", "COM9"), "/x");
    ASSERT_TRUE(files::WriteFile(files::ConvertedBitmapPath, "BM"));
    EXPECT_TRUE(QFileInfo(UserFolder() + QStringLiteral("CBT.bmp")).isFile());
}

TEST_F(ProgramFiles, TheUserFolderFollowsTheBaseDirectoryRules) {
    QTemporaryDir otherHome;
    EnvironmentValue homeValue("HOME", QFile::encodeName(otherHome.path()));
    const QString fromHome = otherHome.path() + QStringLiteral("/.config/pellum-printer-utility/");
    struct Case {
        const char* what;
        QByteArray xdgValue; // null: unset
        QString expected;
    } cases[] = {
        {"absolute", QByteArray("/srv/conf/"), QStringLiteral("/srv/conf/pellum-printer-utility/")},
        {"unset", QByteArray(), fromHome},
        {"empty", QByteArray(""), fromHome},
        {"relative is ignored", QByteArray("conf"), fromHome},
    };
    for (const Case& c : cases) {
        EnvironmentValue value("XDG_CONFIG_HOME", c.xdgValue);
        EXPECT_EQ(files::UserFolder(), c.expected) << c.what;
    }
}

TEST_F(ProgramFiles, FailuresNameTheFileAndTheReason) {
    const QString fifo = home.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = home.filePath("big.bin");
    ASSERT_TRUE(files::WriteFile(big, QByteArray(2048, 'x')));
    const QString missing = home.filePath("missing.bin");
    const QString enoent = QString::fromLocal8Bit(std::strerror(ENOENT));
    struct Case {
        const char* what;
        pellum::Failure failure;
        QString text;
    } cases[] = {
        {"read a fifo", files::ReadUserFile(fifo, 1024).Error(),
         QStringLiteral("Not a regular file (folders, devices and pipes are neither read nor "
                        "written): ") +
             fifo},
        {"read past the cap", files::ReadUserFile(big, 1024).Error(),
         QStringLiteral("The file is larger than a file of this kind may be: ") + big +
             QStringLiteral(" (> 1 KiB)")},
        {"read a missing file", files::ReadUserFile(missing, 1024).Error(),
         QStringLiteral("Could not read the file: ") + missing + QStringLiteral(": ") + enoent},
        {"write over a fifo", files::WriteFile(fifo, "x").Error(),
         QStringLiteral("Not a regular file (folders, devices and pipes are neither read nor "
                        "written): ") +
             fifo},
        {"write into a missing folder", files::WriteFile(missing + "/x", "x").Error(),
         QStringLiteral("Could not write the file: ") + missing + QStringLiteral("/x: ") + enoent},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.failure.Text(), c.text) << c.what;
    EXPECT_EQ(files::ReadUserFile(big, 2048).ValueOr({}), QByteArray(2048, 'x'));
}

} // namespace
