// Printer sessions are independent: two sessions on two threads talk to two
// virtual printers of different kinds at the same time and each gets its own
// printer's answers; opening and closing a session many times leaves no
// printer-library object behind.
#include "core/Family.h"
#include "core/PrinterSession.h"
#include "settings/ParameterBlock.h"
#include "settings/PrinterCMD.h"

#include "TestSupport.h"
#include "VirtualPrinterProcess.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <thread>

using pellum::testing::VirtualPrinterProcess;

namespace {

std::unique_ptr<VirtualPrinterProcess> StartPrinter(const std::string& model) {
    auto vp = std::make_unique<VirtualPrinterProcess>(
        (pellum::test::BuildBinFolder() + QStringLiteral("pellum-virtual-printer")).toStdString(),
        std::vector<std::string>{"--model", model, "--listen", "127.0.0.1:0"});
    EXPECT_TRUE(vp->start()) << vp->error();
    return vp;
}

pellum::PrinterTarget TargetOf(const QString& model, const VirtualPrinterProcess& vp) {
    pellum::PrinterTarget target;
    target.model = model;
    target.libraryModel = QStringLiteral("Spruce");
    target.port = QStringLiteral("NET,127.0.0.1:%1").arg(vp.port());
    target.family = pellum::FamilyTSPL;
    return target;
}

// The block as the printer of `session` has it, or empty on a failure.
QByteArray ReadBlock(pellum::PrinterSession& session) {
    const auto block = ParameterBlockProtocol::ReadParameterBlock(session);
    if (!block)
        return {};
    return ParameterBlockProtocol::ToBytes(*block);
}

const QStringList& KvKeys() {
    static const QStringList keys = {QStringLiteral("dpi"),       QStringLiteral("version"),
                                     QStringLiteral("serial_no"), QStringLiteral("density"),
                                     QStringLiteral("speed"),     QStringLiteral("paper_width")};
    return keys;
}

// The answers of a key-value printer to KvKeys(), in order.
QStringList ReadKeys(pellum::PrinterSession& session) {
    QStringList values;
    if (!PrinterCMD::CmdHoldOpen(session))
        return values;
    for (const QString& key : KvKeys())
        values << PrinterCMD::CmdGetVal(session, key).ValueOr(QString());
    PrinterCMD::CmdRelease(session);
    return values;
}

class Sessions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pellum::test::UseBuiltProgram()); }
};

TEST_F(Sessions, TwoPrintersOfTwoKindsAnswerTheirOwnSessionsAtOnce) {
    auto blockPrinter = StartPrinter("PL-Nutmeg 200");
    auto kvPrinter = StartPrinter("PL-Kapok 420");
    ASSERT_TRUE(blockPrinter->running() && kvPrinter->running());

    pellum::PrinterSession blockSession(TargetOf(QStringLiteral("PL-Nutmeg 200"), *blockPrinter));
    pellum::PrinterSession kvSession(TargetOf(QStringLiteral("PL-Kapok 420"), *kvPrinter));

    // Each printer's answers, one at a time.
    const QByteArray block = ReadBlock(blockSession);
    const QStringList values = ReadKeys(kvSession);
    ASSERT_EQ(block.size(), 256);
    ASSERT_EQ(values.size(), KvKeys().size());
    for (const QString& v : values)
        ASSERT_FALSE(v.isEmpty()) << "a key-value answer is missing";

    // Both at once, several rounds: every answer is still its own printer's.
    constexpr int kRounds = 8;
    QList<QByteArray> blocks;
    QList<QStringList> answers;
    std::thread blockThread([&] {
        for (int i = 0; i < kRounds; ++i)
            blocks << ReadBlock(blockSession);
    });
    std::thread kvThread([&] {
        for (int i = 0; i < kRounds; ++i)
            answers << ReadKeys(kvSession);
    });
    blockThread.join();
    kvThread.join();

    ASSERT_EQ(blocks.size(), kRounds);
    ASSERT_EQ(answers.size(), kRounds);
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(blocks[i], block) << "round " << i;
        EXPECT_EQ(answers[i], values) << "round " << i;
    }
}

// Every session creates its own printer objects and destroys them when it
// ends; under LeakSanitizer a leaked object shows up at exit.
TEST_F(Sessions, OpenedAndClosedAThousandTimes) {
    auto printer = StartPrinter("PL-Nutmeg 200");
    ASSERT_TRUE(printer->running());
    const pellum::PrinterTarget target = TargetOf(QStringLiteral("PL-Nutmeg 200"), *printer);
    for (int i = 0; i < 1000; ++i) {
        pellum::PrinterSession session(target);
        ASSERT_EQ(session.Tspl().Create(target.libraryModel), 0) << "round " << i;
        ASSERT_EQ(session.Lib().Open(target.port), 0) << "round " << i;
        ASSERT_EQ(session.Lib().Close(), 0) << "round " << i;
    }
}

} // namespace
