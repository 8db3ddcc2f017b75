// The timing policies against the virtual printer on loopback TCP.
//
//   bench-exchange [BIN_FOLDER] [ROUNDS]
//
// For each policy (fixed, reply) it prints:
//   - block read: a block model's parameter block read whole (the settings
//     window's read), total time and the time from the printer's last reply
//     byte to the block being filled (target under reply: within 10 ms);
//   - key-value read: every key the Kapok settings window reads, over one
//     connection (target under reply: 50 ms in all).
// Medians and maxima of ROUNDS rounds (default 20). Nothing is asserted.
#include "VirtualPrinterProcess.h"

#include "core/ExchangeLog.h"
#include "core/Family.h"
#include "core/ModelLists.h"
#include "core/PrinterSession.h"
#include "settings/KvSettings.h"
#include "settings/ParameterBlock.h"
#include "settings/PrinterCMD.h"
#include "shell/StartUp.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Notes when the last bytes came from the printer.
struct LastReply : pellum::ExchangeObserver {
    std::atomic<Clock::rep> last{0};
    void Sent(const QString&, const QByteArray&) override {}
    void Received(const QString&, const QByteArray&) override {
        last = Clock::now().time_since_epoch().count();
    }
    Clock::time_point At() const { return Clock::time_point(Clock::duration(last.load())); }
};

void Print(const char* what, const char* policy, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-34s %-6s median %8.2f ms  max %8.2f ms\n", what, policy, v[v.size() / 2],
                v.back());
}

std::unique_ptr<pellum::testing::VirtualPrinterProcess> Start(const QString& bin,
                                                              const char* model) {
    auto vp = std::make_unique<pellum::testing::VirtualPrinterProcess>(
        (bin + QStringLiteral("pellum-virtual-printer")).toStdString(),
        std::vector<std::string>{"--model", model, "--listen", "127.0.0.1:0"});
    if (!vp->start()) {
        std::fprintf(stderr, "virtual printer: %s\n", vp->error().c_str());
        std::exit(1);
    }
    return vp;
}

pellum::PrinterTarget Target(const char* model, int port) {
    pellum::PrinterTarget t;
    t.model = QString::fromLatin1(model);
    t.libraryModel = QStringLiteral("Spruce");
    t.port = QStringLiteral("NET,127.0.0.1:%1").arg(port);
    t.family = pellum::FamilyTSPL;
    return t;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString bin =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(PELLUM_BENCH_BIN);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    StartUp::InitialiseFolders(bin);
    StartUp::InitialiseLanguage();
    pellum::models::CacheModelLists();
    for (const QString& problem : StartUp::LoadLibraries())
        std::fprintf(stderr, "%s\n", qPrintable(problem));

    const char* blockModel = "PL-Dogwood 420";
    const char* kvModel = "PL-Kapok 420";
    auto blockPrinter = Start(bin, blockModel);
    auto kvPrinter = Start(bin, kvModel);

    for (pellum::TimingPolicy policy : {pellum::TimingPolicy::Fixed, pellum::TimingPolicy::Reply}) {
        const QByteArray name = pellum::TimingName(policy).toLatin1();
        std::vector<double> blockTotal, blockAfterLast, kvTotal;
        int keys = 0;
        for (int i = 0; i < rounds; ++i) {
            pellum::PrinterSession session(Target(blockModel, blockPrinter->port()));
            LastReply last;
            session.SetObserver(&last);
            session.SetTiming(policy);
            const auto begin = Clock::now();
            const auto block = ParameterBlockProtocol::ReadParameterBlock(session);
            const auto end = Clock::now();
            if (!block) {
                std::fprintf(stderr, "block read: %s\n", qPrintable(block.Error().Text()));
                return 1;
            }
            blockTotal.push_back(Ms(end - begin));
            blockAfterLast.push_back(Ms(end - last.At()));
        }
        for (int i = 0; i < rounds; ++i) {
            pellum::PrinterSession session(Target(kvModel, kvPrinter->port()));
            session.SetTiming(policy);
            KvSettings::KvSettingsModel model(KvSettings::Variant::Kapok, session.Model());
            const auto begin = Clock::now();
            if (!PrinterCMD::CmdOpen(session)) {
                std::fprintf(stderr, "key-value open failed\n");
                return 1;
            }
            keys = 0;
            model.ReadAll([&](const QString& key) {
                ++keys;
                return PrinterCMD::CmdGetVal(session, key).ValueOr(QString());
            });
            PrinterCMD::CmdClose(session);
            kvTotal.push_back(Ms(Clock::now() - begin));
        }
        Print("block read, total", name.constData(), blockTotal);
        Print("block read, after last reply byte", name.constData(), blockAfterLast);
        Print(qPrintable(QStringLiteral("key-value read of %1 keys").arg(keys)), name.constData(),
              kvTotal);
    }
    return 0;
}
