// The checked write and the capped read: what is left on disk after a write
// that could not finish, and that nothing but a regular file is ever read or
// replaced.
#include "platform/CheckedFiles.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using pellum::FileError;
using pellum::FileRead;
using pellum::ReadRegularFile;
using pellum::WriteFileChecked;

namespace {

class CheckedFiles : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void Put(const QString& path, const QByteArray& bytes) const {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray Get(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    // Every name in the folder: a temporary file left behind shows here.
    QStringList Names() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QTemporaryDir dir;
};

TEST_F(CheckedFiles, WritesNewAndReplacesOldWithoutLeavingAnythingBeside) {
    const QString path = Path("backup.bin");
    ASSERT_FALSE(WriteFileChecked(path, QByteArray(256, 'a')));
    EXPECT_EQ(Get(path), QByteArray(256, 'a'));
    ASSERT_FALSE(WriteFileChecked(path, "short"));
    EXPECT_EQ(Get(path), QByteArray("short"));
    ASSERT_FALSE(WriteFileChecked(path, QByteArray()));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(Names(), QStringList{"backup.bin"});
}

TEST_F(CheckedFiles, AWriteCutShortKeepsTheOldFileAndSaysWhy) {
    const QString path = Path("backup.bin");
    const QByteArray good(256, '\x78');
    Put(path, good);
    FileError error;
    {
        pellum::test::FileSizeLimit limit(100); // the disk is full after 100 bytes
        error = WriteFileChecked(path, QByteArray(256, 'b'));
    }
    EXPECT_EQ(error.kind, FileError::Kind::System);
    EXPECT_EQ(error.systemText, QString::fromLocal8Bit(strerror(EFBIG)));
    EXPECT_EQ(Get(path), good);
    EXPECT_EQ(Names(), QStringList{"backup.bin"});
}

TEST_F(CheckedFiles, OnlyRegularFilesAreReplaced) {
    const QString fifo = Path("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = Path("folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    struct Case {
        const char* what;
        QString path;
        mode_t type;
    } cases[] = {
        {"fifo", fifo, S_IFIFO},
        {"folder", folder, S_IFDIR},
        {"link to a fifo", Path("link"), S_IFIFO},
    };
    ASSERT_TRUE(QFile::link(fifo, Path("link")));
    // A device node, where this user may make one (/dev/full: every write
    // fails with ENOSPC), is refused the same way.
    const QString device = Path("full");
    if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 7)) == 0) {
        const FileError error = WriteFileChecked(device, "x");
        EXPECT_EQ(error.kind, FileError::Kind::NotRegularFile);
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(device).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    for (const Case& c : cases) {
        const FileError error = WriteFileChecked(c.path, "x");
        EXPECT_EQ(error.kind, FileError::Kind::NotRegularFile) << c.what;
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(c.path).constData(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.what;
    }
}

TEST_F(CheckedFiles, ALinkIsFollowedAndThePermissionBitsStay) {
    const QString target = Path("target.txt");
    Put(target, "old");
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(target, Path("link.txt")));
    ASSERT_FALSE(WriteFileChecked(Path("link.txt"), "new"));
    EXPECT_TRUE(QFileInfo(Path("link.txt")).isSymLink());
    EXPECT_EQ(Get(target), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(CheckedFiles, AFolderThatCannotBeWrittenIsReported) {
    const FileError missing = WriteFileChecked(Path("no-such-folder/x"), "x");
    EXPECT_EQ(missing.kind, FileError::Kind::System);
    EXPECT_EQ(missing.systemText, QString::fromLocal8Bit(strerror(ENOENT)));
}

TEST_F(CheckedFiles, ReadsOnlyRegularFilesUpToTheirCap) {
    const QString fifo = Path("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Put(Path("ten"), "0123456789");
    Put(Path("empty"), QByteArray());
    using K = FileError::Kind;
    struct Case {
        const char* what;
        QString path;
        qint64 cap;
        FileRead read;
        K kind;
        QByteArray bytes;
    } cases[] = {
        {"below the cap", Path("ten"), 11, FileRead::Whole, K::None, "0123456789"},
        {"at the cap", Path("ten"), 10, FileRead::Whole, K::None, "0123456789"},
        {"past the cap", Path("ten"), 9, FileRead::Whole, K::TooLarge, {}},
        {"head of a larger file", Path("ten"), 4, FileRead::Head, K::None, "0123"},
        {"head of a smaller file", Path("ten"), 64, FileRead::Head, K::None, "0123456789"},
        {"empty", Path("empty"), 10, FileRead::Whole, K::None, {}},
        {"fifo without a writer", fifo, 1 << 20, FileRead::Whole, K::NotRegularFile, {}},
        {"/dev/zero", "/dev/zero", 1 << 20, FileRead::Whole, K::NotRegularFile, {}},
        {"/dev/zero, head", "/dev/zero", 16, FileRead::Head, K::NotRegularFile, {}},
        {"folder", dir.path(), 1 << 20, FileRead::Whole, K::NotRegularFile, {}},
        {"missing", Path("missing"), 10, FileRead::Whole, K::System, {}},
    };
    for (const Case& c : cases) {
        QByteArray bytes("stale");
        const auto start = std::chrono::steady_clock::now();
        const FileError error = ReadRegularFile(c.path, c.cap, &bytes, c.read);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
        EXPECT_EQ(error.kind, c.kind) << c.what;
        EXPECT_EQ(bytes, c.bytes) << c.what;
        EXPECT_EQ(error.kind == K::System, !error.systemText.isEmpty()) << c.what;
    }
}

TEST_F(CheckedFiles, AFolderMadeReadOnlyIsReadOnlyForRootToo) {
    EXPECT_TRUE(pellum::IsWritableFolder(dir.path()));
    const QByteArray name = QFile::encodeName(dir.path());
    ASSERT_EQ(chmod(name.constData(), 0555), 0);
    EXPECT_FALSE(pellum::IsWritableFolder(dir.path()));
    ASSERT_EQ(chmod(name.constData(), 0755), 0);
    EXPECT_FALSE(pellum::IsWritableFolder(Path("missing")));
    Put(Path("file"), "x");
    EXPECT_FALSE(pellum::IsWritableFolder(Path("file")));
}

} // namespace
