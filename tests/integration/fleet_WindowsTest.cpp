// The main window's status columns and the printer editor's identity check,
// against virtual printers on 127.0.0.1 through the real printer libraries.
#include "core/Localization.h"
#include "core/ProgramFiles.h"
#include "shell/FormFindPrinters.h"
#include "shell/FormMain_Label_Dealer.h"
#include "shell/FormPrinterManage_Label.h"
#include "shell/PrinterNames.h"
#include "shell/StartUp.h"

#include "TestSupport.h"
#include "VirtualPrinterProcess.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using pellum::testing::VirtualPrinterProcess;

namespace {

std::unique_ptr<VirtualPrinterProcess> StartPrinter(const std::string& model,
                                                    std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--model", model, "--listen", "127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto vp = std::make_unique<VirtualPrinterProcess>(
        (pellum::test::BuildBinFolder() + QStringLiteral("pellum-virtual-printer")).toStdString(),
        args);
    EXPECT_TRUE(vp->start()) << vp->error();
    return vp;
}

QString PortOf(const VirtualPrinterProcess& vp) {
    return QStringLiteral("NET,127.0.0.1:%1").arg(vp.port());
}

QString Text(const char* key) {
    return pellum::lang::LangText(QString::fromLatin1(key));
}

// Runs the event loop until `done` holds or `ms` pass; true when it held.
bool Until(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class FleetWindows : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("PELLUM_READ_TIMEOUT_MS", "800");
        ASSERT_TRUE(pellum::test::UseBuiltProgram());
    }
    void TearDown() override { qunsetenv("PELLUM_READ_TIMEOUT_MS"); }
    pellum::test::TempProgramFolder folder;
    pellum::test::RecordingDialogs dialogs;
};

TEST_F(FleetWindows, StatusColumnsFillInTheBackgroundWhileTheWindowStaysResponsive) {
    auto online = StartPrinter("PL-Nutmeg 200");
    auto silent = StartPrinter("PL-Nutmeg 200", {"--no-reply"});
    const QString onlineLine = QStringLiteral("PL-Nutmeg 200|NET|") + PortOf(*online);
    folder.writeFile(QStringLiteral("PrinterList.txt"),
                     (onlineLine + QStringLiteral("\r\nPL-Nutmeg 200|NET|") + PortOf(*silent) +
                      QStringLiteral("\r\n"))
                         .toUtf8());
    folder.writeFile(QStringLiteral("PrinterNames.txt"),
                     (onlineLine + QStringLiteral("\tPacking line 2\r\n")).toUtf8());

    T_frmMain_Label_Dealer window({}, folder.programFolder());
    window.show(); // runs the start-up steps
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("lvPrinterList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // The entry's name is shown; PrinterList.txt keeps its three fields.
    EXPECT_EQ(list->topLevelItem(0)->text(T_frmMain_Label_Dealer::ColName),
              QStringLiteral("Packing line 2"));
    EXPECT_EQ(list->topLevelItem(1)->text(T_frmMain_Label_Dealer::ColName), QString());

    window.actRefreshClick();
    EXPECT_EQ(window.StatusPending(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(T_frmMain_Label_Dealer::ColStatus),
              Text("FormMain_Label_Checking"));
    // The event loop runs while the silent printer is still being waited for.
    int pendingWhenHandled = -1;
    QTimer::singleShot(0, &window, [&] { pendingWhenHandled = window.StatusPending(); });
    ASSERT_TRUE(Until([&] { return pendingWhenHandled >= 0; }, 5000));
    EXPECT_GT(pendingWhenHandled, 0);
    EXPECT_TRUE(Until([&] { return window.StatusPending() == 1; }, 15000));
    EXPECT_EQ(list->topLevelItem(1)->text(T_frmMain_Label_Dealer::ColStatus),
              Text("FormMain_Label_Checking"));

    ASSERT_TRUE(Until([&] { return window.StatusPending() == 0; }, 15000));
    const QTreeWidgetItem* a = list->topLevelItem(0);
    EXPECT_EQ(a->text(T_frmMain_Label_Dealer::ColStatus), Text("FormMain_Label_Online"));
    EXPECT_EQ(a->text(T_frmMain_Label_Dealer::ColEmulation), QStringLiteral("TSPL"));
    EXPECT_TRUE(a->text(T_frmMain_Label_Dealer::ColFirmware).startsWith(QStringLiteral("V ")));
    EXPECT_FALSE(a->text(T_frmMain_Label_Dealer::ColSerial).isEmpty());
    EXPECT_FALSE(a->text(T_frmMain_Label_Dealer::ColLastSeen).isEmpty());
    const QTreeWidgetItem* b = list->topLevelItem(1);
    EXPECT_EQ(b->text(T_frmMain_Label_Dealer::ColStatus), Text("FormMain_Label_Offline"));
    EXPECT_EQ(b->text(T_frmMain_Label_Dealer::ColLastSeen), QString());
    EXPECT_TRUE(b->toolTip(T_frmMain_Label_Dealer::ColModel).contains(Text("_Fleet_NoReply")));
    EXPECT_TRUE(a->toolTip(T_frmMain_Label_Dealer::ColModel)
                    .contains(a->text(T_frmMain_Label_Dealer::ColSerial)));
    // The mark in the port-type column: green for the one that answered, red
    // for the silent one.
    const QImage image = list->viewport()->grab().toImage();
    auto markOf = [&](const QTreeWidgetItem* item) {
        const QRect row = list->visualItemRect(item);
        return image.pixelColor(row.left() + 120 + 80 - 10, row.center().y());
    };
    const QColor green = markOf(a), red = markOf(b);
    EXPECT_TRUE(green.green() > 120 && green.red() < 60 && green.blue() < 60)
        << green.name().toStdString();
    EXPECT_TRUE(red.red() > 150 && red.green() < 60 && red.blue() < 60) << red.name().toStdString();

    // Once the printer falls silent, it keeps the time it was last seen.
    const QString seen = a->text(T_frmMain_Label_Dealer::ColLastSeen);
    online->control("no-reply on");
    window.actRefreshClick();
    ASSERT_TRUE(Until([&] { return window.StatusPending() == 0; }, 15000));
    EXPECT_EQ(list->topLevelItem(0)->text(T_frmMain_Label_Dealer::ColStatus),
              Text("FormMain_Label_Offline"));
    EXPECT_EQ(list->topLevelItem(0)->text(T_frmMain_Label_Dealer::ColLastSeen), seen);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(folder.readFile(QStringLiteral("PrinterList.txt")).count('|'), 4);
}

class EditorAgainstPrinters : public FleetWindows {
protected:
    void SetUp() override {
        FleetWindows::SetUp();
        folder.makeCurrent();
        StartUp::InitialiseFolders(folder.programFolder());
        editor = std::make_unique<T_frmPrinterManage_Label>();
        editor->mode = QStringLiteral("Add");
        editor->FormShow();
    }
    void Choose(const QString& model, const QString& address) {
        editor->findChild<QComboBox*>(QStringLiteral("cmbPrinterName"))->setCurrentText(model);
        editor->findChild<QComboBox*>(QStringLiteral("cmbPortType"))
            ->setCurrentText(QStringLiteral("NET"));
        editor->findChild<QLineEdit*>(QStringLiteral("txtIPAddress"))->setText(address);
    }
    std::unique_ptr<T_frmPrinterManage_Label> editor;
};

TEST_F(EditorAgainstPrinters, TestConnectionAsksWhoThePrinterIsAndWarnsOnAnotherModel) {
    auto block = StartPrinter("PL-Nutmeg 200");
    auto keyValue = StartPrinter("PL-Kapok 420");
    auto silent = StartPrinter("PL-Nutmeg 200", {"--no-reply"});
    auto esc = StartPrinter("PL-Nutmeg 200", {"--emulation", "0"});
    auto address = [](const VirtualPrinterProcess& vp) {
        return QStringLiteral("127.0.0.1:%1").arg(vp.port());
    };
    const QString warn = pellum::lang::Msg(QStringLiteral("_MSG_Title_Warn"));
    const QString info = pellum::lang::Msg(QStringLiteral("_MSG_Title_Message"));
    struct Case {
        QString model;
        QString address;
        QString title;
        QString startsWith;
        QString contains;
    } cases[] = {
        {QStringLiteral("PL-Nutmeg 200"), address(*block), info,
         pellum::lang::Msg(QStringLiteral("_ConnectOK")), QStringLiteral("TSPL")},
        {QStringLiteral("PL-Kapok 420"), address(*keyValue), info,
         pellum::lang::Msg(QStringLiteral("_ConnectOK")), QStringLiteral("K420A6160031")},
        // A key-value printer entered as a block model, and the other way round.
        {QStringLiteral("PL-Nutmeg 200"), address(*keyValue), warn,
         Text("FormPrinterManage_MSGModelMismatch")
             .arg(QStringLiteral("PL-Nutmeg 200"), Text("FormPrinterManage_MSGAnswersKeyValue")),
         QStringLiteral("K420A6160031")},
        {QStringLiteral("PL-Kapok 420"), address(*block), warn,
         Text("FormPrinterManage_MSGModelMismatch")
             .arg(QStringLiteral("PL-Kapok 420"), Text("FormPrinterManage_MSGAnswersBlock")),
         QString()},
        // A single-language model that reports ESC.
        {QStringLiteral("PL-Nutmeg 200"), address(*esc), warn,
         Text("FormPrinterManage_MSGModelMismatch")
             .arg(QStringLiteral("PL-Nutmeg 200"),
                  Text("FormPrinterManage_MSGOtherEmulation").arg(QStringLiteral("ESC"))),
         QString()},
        {QStringLiteral("PL-Nutmeg 200"), address(*silent), warn,
         Text("FormPrinterManage_MSGNoIdentity"), QString()},
    };
    for (const Case& c : cases) {
        dialogs.messages.clear();
        Choose(c.model, c.address);
        editor->btnConnectTestClick();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.model.toStdString() << c.address.toStdString();
        EXPECT_EQ(dialogs.messages[0].title, c.title) << c.startsWith.toStdString();
        EXPECT_TRUE(dialogs.messages[0].text.startsWith(c.startsWith))
            << dialogs.messages[0].text.toStdString();
        EXPECT_TRUE(dialogs.messages[0].text.contains(c.contains))
            << dialogs.messages[0].text.toStdString();
    }
}

TEST_F(EditorAgainstPrinters, AddressIsCheckedBeforeOkAndBeforeATest) {
    for (const char* bad : {"300.1.1.1", "192.168.0", "two words", "1.2.3.4:70000"}) {
        dialogs.messages.clear();
        Choose(QStringLiteral("PL-Nutmeg 200"), QString::fromLatin1(bad));
        editor->btnOKClick();
        EXPECT_FALSE(editor->saved) << bad;
        editor->btnConnectTestClick();
        ASSERT_EQ(dialogs.messages.size(), 2u) << bad;
        EXPECT_EQ(dialogs.messages[0].text, Text("_Err_BadAddress"));
        EXPECT_EQ(dialogs.messages[1].text, Text("_Err_BadAddress"));
    }
    EXPECT_FALSE(QFile::exists(pellum::files::FilesFolder + QStringLiteral("PrinterList.txt")));

    // A good address and a name: the list keeps its three fields, the name
    // goes to its own file; a later change of the entry keeps the name.
    Choose(QStringLiteral("PL-Nutmeg 200"), QStringLiteral("printer-7.local:9101"));
    editor->findChild<QLineEdit*>(QStringLiteral("txtEntryName"))
        ->setText(QStringLiteral("Dock 7"));
    editor->btnOKClick();
    EXPECT_TRUE(editor->saved);
    EXPECT_EQ(folder.readFile(QStringLiteral("PrinterList.txt")),
              QByteArray("PL-Nutmeg 200|NET|NET,printer-7.local:9101\r\n"));
    const auto names = PrinterNames::ReadNames(PrinterNames::FilePath());
    EXPECT_EQ(names.value(QStringLiteral("PL-Nutmeg 200|NET|NET,printer-7.local:9101")),
              QStringLiteral("Dock 7"));

    editor->mode = QStringLiteral("Modify");
    editor->entryIndex = 0;
    editor->model = QStringLiteral("PL-Nutmeg 200");
    editor->portType = QStringLiteral("NET");
    editor->portString = QStringLiteral("NET,printer-7.local:9101");
    editor->entryName = QStringLiteral("Dock 7");
    editor->FormShow();
    EXPECT_EQ(editor->findChild<QLineEdit*>(QStringLiteral("txtEntryName"))->text(),
              QStringLiteral("Dock 7"));
    Choose(QStringLiteral("PL-Nutmeg 200"), QStringLiteral("127.0.0.8"));
    editor->btnOKClick();
    const auto moved = PrinterNames::ReadNames(PrinterNames::FilePath());
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.value(QStringLiteral("PL-Nutmeg 200|NET|NET,127.0.0.8")),
              QStringLiteral("Dock 7"));
}

TEST_F(FleetWindows, FindPrintersAddsTheChosenResultsToTheList) {
    auto first = StartPrinter("PL-Nutmeg 200");
    // The second printer on the next free port, so that the searched range
    // holds these two only.
    std::unique_ptr<VirtualPrinterProcess> second;
    for (int port = first->port() + 1; port < first->port() + 20 && !second; ++port) {
        auto vp = std::make_unique<VirtualPrinterProcess>(
            (pellum::test::BuildBinFolder() + QStringLiteral("pellum-virtual-printer"))
                .toStdString(),
            std::vector<std::string>{"--model", "PL-Birch 220", "--listen",
                                     "127.0.0.1:" + std::to_string(port)});
        if (vp->start())
            second = std::move(vp);
    }
    ASSERT_TRUE(second);
    folder.makeCurrent();
    StartUp::InitialiseFolders(folder.programFolder());
    folder.writeFile(QStringLiteral("PrinterList.txt"), "PL-Nutmeg 200|USB|USB\r\n");
    const int low = first->port();
    const int high = second->port();

    T_frmFindPrinters finder;
    finder.InitLanguage();
    finder.findChild<QLineEdit*>(QStringLiteral("txtNetwork"))
        ->setText(QStringLiteral("127.0.0.1/32"));
    finder.findChild<QLineEdit*>(QStringLiteral("txtPorts"))
        ->setText(QStringLiteral("%1-%2").arg(low).arg(high));
    finder.findChild<QCheckBox*>(QStringLiteral("chkLocal"))->setChecked(false);
    finder.btnSearchClick();
    EXPECT_TRUE(finder.Searching());
    ASSERT_TRUE(Until([&] { return !finder.Searching(); }, 60000));
    auto* found = finder.findChild<QTreeWidget*>(QStringLiteral("lvFound"));
    ASSERT_EQ(found->topLevelItemCount(), 2);
    EXPECT_EQ(found->topLevelItem(0)->text(1), QString::number(low));
    // Only the second is added, with the chosen model.
    found->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    finder.findChild<QComboBox*>(QStringLiteral("cmbModel"))
        ->setCurrentText(QStringLiteral("PL-Birch 220"));
    finder.btnAddClick();
    EXPECT_TRUE(finder.added);
    EXPECT_EQ(folder.readFile(QStringLiteral("PrinterList.txt")),
              QStringLiteral("PL-Nutmeg 200|USB|USB\r\nPL-Birch 220|NET|NET,127.0.0.1:%1\r\n")
                  .arg(high)
                  .toUtf8());

    // A network larger than a /16 is refused before anything is sent.
    dialogs.messages.clear();
    finder.findChild<QLineEdit*>(QStringLiteral("txtNetwork"))
        ->setText(QStringLiteral("127.0.0.0/8"));
    finder.btnSearchClick();
    EXPECT_FALSE(finder.Searching());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text("FormFindPrinters_MSGBadNetwork"));
}

} // namespace
