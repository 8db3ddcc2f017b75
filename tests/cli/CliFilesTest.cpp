// pellumctl and the files a user names: a backup or picture that cannot be
// written whole leaves the old one, nothing but a regular file is replaced,
// and a FIFO, a device or an oversized file is refused at once.
#include "TestSupport.h"

#include "../../tools/virtual-printer/testing/VirtualPrinterProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using pellum::testing::VirtualPrinterProcess;

namespace {

struct CtlResult {
    int exitCode = -1;
    QString out;
    QString err;
    qint64 ms = 0;
};

// Runs pellumctl in English; `fileSizeLimit` > 0 makes every file it writes
// fail past that many bytes (EFBIG), as a full disk would.
CtlResult Ctl(const QStringList& args, rlim_t fileSizeLimit = 0) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLUM_LANGID"), QStringLiteral("1033"));
    env.insert(QStringLiteral("PELLUM_READ_TIMEOUT_MS"), QStringLiteral("300"));
    p.setProcessEnvironment(env);
    if (fileSizeLimit > 0)
        p.setChildProcessModifier([fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    QElapsedTimer timer;
    timer.start();
    p.start(pellum::test::BuildBinFolder() + QStringLiteral("pellumctl"), args);
    if (!p.waitForFinished(20000))
        p.kill();
    p.waitForFinished(2000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError()), timer.elapsed()};
}

QByteArray Get(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A 24-bit BMP of w x h pixels, alternating black and white columns.
QByteArray SmallBmp(int w, int h) {
    const int row = (w * 3 + 3) & ~3;
    QByteArray b(54 + row * h, '\0');
    auto put32 = [&b](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, quint32(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                b[54 + y * row + x * 3 + c] = (x % 2) ? char(0xFF) : char(0);
    return b;
}

bool IsFifo(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class CliFiles : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString MakeFifo(const char* name) const {
        const QString path = Path(name);
        EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }
    QTemporaryDir dir;
    const QString fileTooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
};

TEST_F(CliFiles, ABlockBackupThatCannotBeWrittenKeepsTheOldOne) {
    VirtualPrinterProcess vp(
        (pellum::test::BuildBinFolder() + "pellum-virtual-printer").toStdString(),
        {"--model", "PL-Nutmeg 200", "--random-block", "7", "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(vp.start()) << vp.error();
    const QStringList printer{"--model", "PL-Nutmeg 200", "--port",
                              QStringLiteral("NET,127.0.0.1:%1").arg(vp.port())};
    const QString backup = Path("block.bin");
    const CtlResult good = Ctl(printer + QStringList{"block", "read", "--out", backup});
    ASSERT_EQ(good.exitCode, 0) << good.err.toStdString();
    const QByteArray old = Get(backup);
    ASSERT_EQ(old.size(), 256);

    // The disk fills after 100 bytes.
    const CtlResult full = Ctl(printer + QStringList{"block", "read", "--out", backup}, 100);
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.err.contains(backup) && full.err.contains(fileTooLarge))
        << full.err.toStdString();
    EXPECT_EQ(Get(backup), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"block.bin"});

    // Nothing but a regular file is replaced.
    const QString fifo = MakeFifo("pipe");
    const CtlResult toFifo = Ctl(printer + QStringList{"block", "read", "--out", fifo});
    EXPECT_EQ(toFifo.exitCode, 1);
    EXPECT_TRUE(toFifo.err.contains("Not a regular file")) << toFifo.err.toStdString();
    EXPECT_TRUE(IsFifo(fifo));
}

TEST_F(CliFiles, AConvertedPictureThatCannotBeWrittenKeepsTheOldOne) {
    const QString picture = Path("p.bmp");
    Put(picture, SmallBmp(64, 64));
    const QString record = Path("p.grf");
    const QStringList convert{"image", "convert", picture, "--out", record};
    ASSERT_EQ(Ctl(convert).exitCode, 0);
    const QByteArray old = Get(record);
    ASSERT_GT(old.size(), 100);
    Put(picture, SmallBmp(128, 64)); // a different record
    const CtlResult full = Ctl(convert, 100);
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.err.contains(fileTooLarge)) << full.err.toStdString();
    EXPECT_EQ(Get(record), old);
}

TEST_F(CliFiles, FilesThatAreNoRegularFilesOrTooLargeAreRefusedAtOnce) {
    const QString fifo = MakeFifo("pipe");
    const QString bigBlock = Path("big.block");
    Put(bigBlock, QByteArray(64 * 1024 + 1, '7'));
    pellum::test::TempProgramFolder folder;
    const QString list = folder.filesFolder() + QStringLiteral("PrinterList.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(list).constData(), 0600), 0);
    // A closed loopback port: nothing here may get as far as the printer.
    const QStringList printer{"--model", "PL-Nutmeg 200", "--port", "NET,127.0.0.1:1"};
    const QString notRegular = QStringLiteral("Not a regular file");
    const QString tooLarge = QStringLiteral("larger than a file of this kind");
    struct Case {
        const char* what;
        QStringList args;
        QString says;
    } cases[] = {
        {"block from a fifo", printer + QStringList{"block", "write", fifo}, notRegular},
        {"block from /dev/zero", printer + QStringList{"block", "write", "/dev/zero"}, notRegular},
        {"block too large", printer + QStringList{"block", "write", bigBlock}, tooLarge},
        {"firmware from a fifo", printer + QStringList{"firmware", "download", fifo}, notRegular},
        {"firmware from /dev/zero", printer + QStringList{"firmware", "download", "/dev/zero"},
         notRegular},
        {"printer list is a fifo",
         QStringList{"--files", folder.filesFolder(), "--printer", "1", "send", "--hex", "1B"},
         notRegular},
    };
    for (const Case& c : cases) {
        const CtlResult r = Ctl(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << c.what << ": " << r.err.toStdString();
        EXPECT_LT(r.ms, 5000) << c.what;
    }
    EXPECT_TRUE(IsFifo(list));
    // A picture that is no regular file is refused too.
    const QString fifoPicture = MakeFifo("pipe.bmp");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Path("zero.bmp")));
    for (const QString& source : {fifoPicture, Path("zero.bmp")}) {
        const CtlResult r = Ctl({"image", "convert", source});
        EXPECT_EQ(r.exitCode, 1) << source.toStdString();
        EXPECT_LT(r.ms, 5000) << source.toStdString();
    }
}

TEST_F(CliFiles, APortRefusedForLackOfPermissionNamesDeviceGroupAndCommand) {
    // A program folder and a device any user can reach, the device itself
    // open to its owner and group only. Root opens anything: the command
    // then runs as "nobody"; another user finds the device closed to all.
    pellum::test::TempProgramFolder folder;
    const QString device = Path("ttyFAKE");
    Put(device, QByteArray());
    folder.writeFile(QStringLiteral("PortMap.ini"),
                     QStringLiteral("[Ports]\nCOM9=%1\n").arg(device).toUtf8());
    const bool root = geteuid() == 0;
    for (const QString& d : {dir.path(), folder.programFolder(), folder.filesFolder()})
        ASSERT_EQ(chmod(QFile::encodeName(d).constData(), 0755), 0);
    const group* lp = getgrnam("lp");
    if (root && lp) {
        ASSERT_EQ(chown(QFile::encodeName(device).constData(), 0, lp->gr_gid), 0);
    }
    ASSERT_EQ(chmod(QFile::encodeName(device).constData(), root ? 0660 : 0), 0);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(device).constData(), &st), 0);
    const group* owner = getgrgid(st.st_gid);
    ASSERT_NE(owner, nullptr);
    const QString groupName = QString::fromLocal8Bit(owner->gr_name);
    const passwd* user = root ? getpwnam("nobody") : getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    if (root) {
        // The build folder must be open to that user: every folder on its way
        // searchable by others (access() cannot tell, it answers for root).
        for (QString d = QDir(pellum::test::BuildBinFolder()).absolutePath();;
             d = QFileInfo(d).path()) {
            struct stat folderStat {};
            if (stat(QFile::encodeName(d).constData(), &folderStat) != 0 ||
                !(folderStat.st_mode & S_IXOTH))
                GTEST_SKIP() << "the build folder is closed to other users: " << d.toStdString();
            if (d == QLatin1String("/"))
                break;
        }
    }

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLUM_LANGID"), QStringLiteral("1033"));
    env.remove(QStringLiteral("PELLUM_PORTMAP"));
    p.setProcessEnvironment(env);
    if (root) {
        const uid_t uid = user->pw_uid;
        const gid_t gid = user->pw_gid;
        p.setChildProcessModifier([uid, gid] {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(99);
        });
    }
    p.start(pellum::test::BuildBinFolder() + QStringLiteral("pellumctl"),
            {"--files", folder.filesFolder(), "--model", "PL-Nutmeg 200", "--port", "COM9", "send",
             "--hex", "1B"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(":4 (")) << err.toStdString();
    const QString expected =
        QStringLiteral("No permission to open %1. The device belongs to the group \"%2\"; add "
                       "your user to it with \"sudo usermod -aG %2 %3\"")
            .arg(device, groupName, QString::fromLocal8Bit(user->pw_name));
    EXPECT_TRUE(err.contains(expected)) << err.toStdString();
}

} // namespace
