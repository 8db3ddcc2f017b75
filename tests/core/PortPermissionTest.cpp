// The message for a port refused for lack of permission: the device, the
// group that owns it and the command that adds the user, in every language.
#include "core/PortPermission.h"

#include "TestSupport.h"

#include "core/Localization.h"
#include "core/ProgramFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>

namespace {

TEST(PortPermission, EveryLanguageNamesDeviceGroupAndCommand) {
    pellum::test::TempProgramFolder folder;
    folder.makeCurrent();
    for (const char* id : {"1033", "2052", "1028", "1041", "1049", "1046", "1034"}) {
        pellum::lang::LanguageId = QString::fromLatin1(id);
        const QString text = pellum::PortPermissionText("/dev/usb/lp0", "lp", "anna");
        EXPECT_TRUE(text.contains("/dev/usb/lp0")) << id << ": " << text.toStdString();
        EXPECT_TRUE(text.contains("sudo usermod -aG lp anna")) << id << ": " << text.toStdString();
        EXPECT_FALSE(text.contains('{')) << id << ": " << text.toStdString();
    }
    pellum::lang::LanguageId = QStringLiteral("1033");
    EXPECT_EQ(pellum::PortPermissionText("/dev/usb/lp0", "lp", "anna"),
              "No permission to open /dev/usb/lp0. The device belongs to the group \"lp\"; add "
              "your user to it with \"sudo usermod -aG lp anna\", then log out and in again.");
}

TEST(PortPermission, TheDeviceOfAPortIsFoundAsTheLibrariesFindIt) {
    pellum::test::TempProgramFolder folder;
    folder.makeCurrent();
    pellum::lang::LanguageId = QStringLiteral("1033");
    qunsetenv("PELLUM_PORTMAP");
    QTemporaryDir devices;
    const QString serial = devices.filePath("ttyFAKE");
    const QString usb = devices.filePath("lpFAKE");
    for (const QString& path : {serial, usb}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(serial).constData(), &st), 0);
    const group* owner = getgrgid(st.st_gid);
    const QString groupName =
        owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(st.st_gid);
    folder.writeFile(pellum::files::kPortMapFile,
                     QStringLiteral("[Ports]\nCOM9=%1\nUSB=%2\n").arg(serial, usb).toUtf8());
    struct Case {
        const char* port;
        QString device; // "" when no text is expected
    } cases[] = {
        {"COM9", serial}, {"COM9,BAUDRATE_115200", serial},  {" com9: ", serial},
        {"USB", usb},     {"NET,127.0.0.1:9100", QString()}, {"nonsense", QString()},
    };
    for (const Case& c : cases) {
        const QString text = pellum::PermissionTextForPort(QString::fromLatin1(c.port));
        if (c.device.isEmpty()) {
            EXPECT_TRUE(text.isEmpty()) << c.port << ": " << text.toStdString();
        } else {
            EXPECT_TRUE(text.contains(c.device)) << c.port << ": " << text.toStdString();
            EXPECT_TRUE(text.contains("sudo usermod -aG " + groupName + " "))
                << c.port << ": " << text.toStdString();
        }
    }
}

} // namespace
