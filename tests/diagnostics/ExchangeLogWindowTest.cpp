// The exchange log in the desktop program: the log of the sessions made
// after it starts, shown live in the "Exchange log" window and saved from
// it, and the timing policy the main window's box stores.
#include "diagnostics/GuiExchangeLog.h"

#include "DiagnosticsFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace diagtest;

namespace {

class ExchangeLogWindow : public DiagnosticsTest {
protected:
    void TearDown() override {
        pellum::SetDefaultsForNewSessions({});
        DiagnosticsTest::TearDown();
    }
};

TEST_F(ExchangeLogWindow, ShowsEveryNewSessionsBytesLiveAndSavesThem) {
    pellum::ExchangeLogHub& hub = pellum::ExchangeLogHub::Instance();
    hub.Clear();
    hub.Install(pellum::TimingPolicy::Reply);
    pellum::T_frmExchangeLog window;
    window.show();
    EXPECT_EQ(window.windowTitle(),
              pellum::lang::LangText(QStringLiteral("FormExchangeLog_Caption")));
    EXPECT_TRUE(window.LogView()->toPlainText().endsWith(QStringLiteral("timing policy reply")));

    // A session made now (as a window makes its own) writes to the log.
    pellum::PrinterSession windowSession(session.Target());
    EXPECT_EQ(windowSession.Timing(), pellum::TimingPolicy::Reply);
    ASSERT_EQ(windowSession.Tspl().Open(windowSession.Port()), 0);
    tspl->replies = {QByteArray("\x01\x7F", 2)};
    ASSERT_EQ(windowSession.Tspl().Write(QByteArray("AB\r\n")), 0);
    std::uint8_t reply[2] = {};
    std::int32_t got = 0;
    windowSession.Tspl().Read(reply, 2, &got);
    QApplication::processEvents();
    const QStringList lines = window.LogView()->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << window.LogView()->toPlainText().toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" NET,127.0.0.1:9 > 41 42 0D 0A |AB..|")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" NET,127.0.0.1:9 < 01 7F |..|")))
        << lines[2].toStdString();

    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(window.SaveTo(dir.filePath(QStringLiteral("log.txt")), &error))
        << error.toStdString();
    QFile saved(dir.filePath(QStringLiteral("log.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), window.LogView()->toPlainText() + '\n');
    // A folder is no file: the save fails and says so.
    EXPECT_FALSE(window.SaveTo(dir.path(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ExchangeLogWindow, TheTimingBoxStoresThePolicyForEveryNewSession) {
    pellum::GuiExchangeControls controls(nullptr, &session);
    controls.Start();
    controls.InitLanguage();
    EXPECT_EQ(controls.TimingBox()->currentIndex(), 0); // no setting yet: fixed
    EXPECT_EQ(controls.TimingBox()->itemText(1),
              pellum::lang::LangText(QStringLiteral("FormMain_Label_TimingReply")));
    controls.TimingBox()->setCurrentIndex(1);
    EXPECT_EQ(session.Timing(), pellum::TimingPolicy::Reply);
    EXPECT_EQ(pellum::ReadTimingSetting(), pellum::TimingPolicy::Reply);
    pellum::PrinterSession later;
    EXPECT_EQ(later.Timing(), pellum::TimingPolicy::Reply);
    controls.TimingBox()->setCurrentIndex(0);
    EXPECT_EQ(pellum::ReadTimingSetting(), pellum::TimingPolicy::Fixed);
}

} // namespace
