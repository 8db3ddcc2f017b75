// The main window against the virtual printer: the status line after each
// service function, after a failure and around the windows it opens; and the
// window keeps processing events while a function waits for a silent printer.
#include "shell/FormMain_Label_Dealer.h"

#include "core/Localization.h"
#include "core/ProgramFiles.h"
#include "gui/GuiWindowRegistry.h"

#include "GuiTestApp.h"
#include "TestSupport.h"
#include "VirtualPrinterProcess.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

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

class MainWindowStatus : public ::testing::Test {
protected:
    void SetUp() override {
        shelltest::GuiApp();
        ASSERT_TRUE(pellum::test::UseBuiltProgram());
    }
    void TearDown() override { window.reset(); }

    // The main window with one printer in its list, in English.
    void Open(const QString& model, const QString& port) {
        folder = std::make_unique<pellum::test::TempProgramFolder>();
        folder->writeFile(
            pellum::files::kPrinterListFile,
            (model + QStringLiteral("|NET|") + port + QStringLiteral("\r\n")).toUtf8());
        window = std::make_unique<T_frmMain_Label_Dealer>(QStringList{QStringLiteral("-EN")},
                                                          folder->programFolder());
        window->show();
    }
    QPushButton* Button(const char* name) const {
        auto* b = window->findChild<QPushButton*>(QLatin1String(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    static QString Lang(const char* key) { return pellum::lang::LangText(QLatin1String(key)); }
    // A status template filled as the window fills it.
    static QString Status(const char* key, const QString& model, const QString& port,
                          const QString& function = QString()) {
        return Lang(key)
            .replace(QStringLiteral("%3"), function)
            .replace(QStringLiteral("%1"), model)
            .replace(QStringLiteral("%2"), port);
    }

    pellum::test::RecordingDialogs dialogs;
    std::unique_ptr<pellum::test::TempProgramFolder> folder;
    std::unique_ptr<T_frmMain_Label_Dealer> window;
};

TEST_F(MainWindowStatus, EachServiceFunctionSaysWhatReachedWhichPrinter) {
    const struct {
        const char* model;
        const char* button;
        const char* key;
        const char* kind; // what the printer recorded
        bool confirm;
    } cases[] = {
        {"PL-Nutmeg 200", "btnPrintConfigInfo", "FormMain_Label_StatusConfigPage", "self-test",
         true},
        {"PL-Nutmeg 200", "btnStartLearn", "FormMain_Label_StatusLearn", "learn", true},
        {"PL-Nutmeg 200", "btnModelTest", "FormMain_Label_StatusHeadTest", "density-test", true},
        {"PL-Kapok 420", "btnLabelSensorPrintImage", "FormMain_Label_StatusSensorGraph", "do",
         true},
        {"PL-Kapok 420", "btnFactorySetting", "FormMain_Label_StatusFactory", "do", true},
        {"PL-Nutmeg 200", "btnFactorySetting", "FormMain_Label_StatusCancelled", nullptr, false},
        {"PL-Nutmeg 200", "btnConnectTest", "FormMain_Label_StatusConnectOK", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.button);
        auto vp = StartPrinter(c.model);
        const QString model = QString::fromLatin1(c.model);
        Open(model, PortOf(*vp));
        dialogs.messages.clear();
        dialogs.confirmAnswers = {c.confirm};
        QPushButton* button = Button(c.button);
        button->click();
        EXPECT_EQ(window->StatusText(),
                  Status(c.key, model, PortOf(*vp), button->text().remove(QLatin1Char('&'))));
        if (c.kind) {
            EXPECT_TRUE(vp->waitForKind(c.kind, 3000));
        }
        EXPECT_TRUE(window->isEnabled());
    }
}

TEST_F(MainWindowStatus, TheConfigurationPageInWords) {
    auto vp = StartPrinter("PL-Nutmeg 200");
    Open(QStringLiteral("PL-Nutmeg 200"), PortOf(*vp));
    Button("btnPrintConfigInfo")->click();
    EXPECT_EQ(window->StatusText(),
              QStringLiteral("Configuration page sent to PL-Nutmeg 200 on ") + PortOf(*vp));
    // The line spans the window below the quit button and shows the text.
    auto* line = window->findChild<QLabel*>(QStringLiteral("lblStatus"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->width(), window->width() - 24);
    EXPECT_GT(line->y(), Button("btnQuit")->geometry().bottom());
    EXPECT_LE(line->geometry().bottom(), window->height());
    EXPECT_EQ(line->text(), window->StatusText());
    // Kept until the next function.
    Button("btnModelTest")->click();
    EXPECT_EQ(window->StatusText(),
              QStringLiteral("Print head test sent to PL-Nutmeg 200 on ") + PortOf(*vp));
}

TEST_F(MainWindowStatus, AFailureNamesTheFunctionThePrinterAndTheReason) {
    // A loopback port where nothing listens any more.
    QString port;
    {
        auto vp = StartPrinter("PL-Nutmeg 200");
        port = PortOf(*vp);
    }
    Open(QStringLiteral("PL-Nutmeg 200"), port);
    for (const char* name : {"btnPrintConfigInfo", "btnStartLearn", "btnConnectTest"}) {
        SCOPED_TRACE(name);
        dialogs.messages.clear();
        Button(name)->click();
        const QString status = window->StatusText();
        const QString function = Button(name)->text().remove(QLatin1Char('&'));
        EXPECT_TRUE(status.startsWith(function + QStringLiteral(" failed for PL-Nutmeg 200 on ") +
                                      port + QStringLiteral(": ") +
                                      pellum::lang::Msg(QStringLiteral("_Err_OpenPort")) +
                                      QStringLiteral(":")))
            << status.toStdString();
        // The code comes with its meaning.
        EXPECT_TRUE(status.contains(QLatin1Char('('))) << status.toStdString();
        EXPECT_FALSE(dialogs.messages.empty());
    }
}

TEST_F(MainWindowStatus, WindowsItOpensAreReportedOpenedAndClosed) {
    auto vp = StartPrinter("PL-Nutmeg 200");
    const QString port = PortOf(*vp);
    Open(QStringLiteral("PL-Nutmeg 200"), port);
    QString whileOpen;
    pellum::RegisterWindow(
        QStringLiteral("T_frmCommandTest"),
        [&](QWidget*, const pellum::PrinterTarget&) { whileOpen = window->StatusText(); });
    const QString function = Button("btnCommandTest")->text().remove(QLatin1Char('&'));
    Button("btnCommandTest")->click();
    EXPECT_EQ(whileOpen, Status("FormMain_Label_StatusOpened", "PL-Nutmeg 200", port, function));
    EXPECT_EQ(window->StatusText(),
              Status("FormMain_Label_StatusClosed", "PL-Nutmeg 200", port, function));
    pellum::RegisterWindow(QStringLiteral("T_frmCommandTest"), nullptr);

    // A window this program does not have: the status says so.
    pellum::RegisterWindow(QStringLiteral("T_frmPrinterInformation"), nullptr);
    dialogs.messages.clear();
    Button("btnPrinterInformation")->click();
    EXPECT_TRUE(window->StatusText().endsWith(Lang("FormMain_Label_MSGNotAvailable")))
        << window->StatusText().toStdString();
}

// A printer that accepts the connection and never answers: the emulation
// query of a two-language model waits its whole read time. Meanwhile the
// window is disabled but its event loop runs (a timer fires, the busy text
// shows); the result appears afterwards and the window is usable again.
TEST_F(MainWindowStatus, TheWindowKeepsProcessingEventsWhileAFunctionWaits) {
    auto vp = StartPrinter("PL-Maple 80", {"--no-reply"});
    const QString port = PortOf(*vp);
    Open(QStringLiteral("PL-Maple 80"), port);
    int ticks = 0;
    bool disabledDuringWait = false;
    QString statusDuringWait;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        disabledDuringWait = disabledDuringWait || !window->isEnabled();
        statusDuringWait = window->StatusText();
    });
    timer.start();
    QElapsedTimer clock;
    clock.start();
    QPushButton* button = Button("btnPrintConfigInfo");
    const QString function = button->text().remove(QLatin1Char('&'));
    button->click();
    const qint64 took = clock.elapsed();
    timer.stop();
    // The read time of the tests is 300 ms: the timer fired many times.
    EXPECT_GE(took, 250);
    EXPECT_GE(ticks, 5) << took << " ms";
    EXPECT_TRUE(disabledDuringWait);
    EXPECT_EQ(statusDuringWait, Status("FormMain_Label_StatusBusy", "PL-Maple 80", port, function));
    EXPECT_TRUE(window->isEnabled());
    const QString after = window->StatusText();
    EXPECT_NE(after, statusDuringWait);
    EXPECT_TRUE(after.contains(QStringLiteral("PL-Maple 80 on ") + port)) << after.toStdString();
}

} // namespace
