// A 3 MB download against the virtual printer on loopback TCP, through the
// real printer libraries and the program's packet engine.
//
//   bench-downloads [BIN_FOLDER] [BYTES]
//
// First the transfer alone: the program's fixed waits (20 ms after each
// packet, 1 s after the last) are counted but not slept, so the time printed
// is what the transfer costs besides them: building packets, writing,
// reading and checking each acknowledgement. Then the same download as the
// program runs it, with its waits slept, under the fixed timing and under
// the reply timing (the next packet as soon as the acknowledgement is
// checked); the reply timing's target is twice the transfer alone.
#include "VirtualPrinterProcess.h"

#include "connection/PrinterLibraries.h"
#include "core/Family.h"
#include "core/Localization.h"
#include "core/PrinterSession.h"
#include "downloads/PacketDownload.h"
#include "platform/Delay.h"
#include "platform/UserDialogs.h"
#include "settings/PrinterCMD.h"
#include "shell/StartUp.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using Clock = std::chrono::steady_clock;
using namespace PacketDownload;

int main(int argc, char** argv) {
    pellum::PrinterSession session;
    QCoreApplication app(argc, argv);
    const QString bin = argc > 1 ? QString::fromLocal8Bit(argv[1]) + QLatin1Char('/')
                                 : QStringLiteral(PELLUM_BENCH_BIN "/");
    const qsizetype bytes = argc > 2 ? std::atoll(argv[2]) : 3 * 1024 * 1024;
    StartUp::InitialiseFolders(bin);
    pellum::lang::LanguageId = QStringLiteral("1033");
    pellum::lang::LoadMessageTable();
    QStringList problems;
    if (!pellum::connection::LoadPrinterLibraries(bin, &problems)) {
        std::fprintf(stderr, "%s\n", qPrintable(problems.join('\n')));
        return 1;
    }
    pellum::testing::VirtualPrinterProcess vp(
        (bin + QStringLiteral("pellum-virtual-printer")).toStdString(),
        {"--model", "PL-Larch 620", "--listen", "127.0.0.1:0"});
    if (!vp.start()) {
        std::fprintf(stderr, "%s\n", vp.error().c_str());
        return 1;
    }
    session.SetPort(QStringLiteral("NET,127.0.0.1:%1").arg(vp.port()));
    session.SetFamily(pellum::FamilyTSPL);
    session.Tspl().Create(QStringLiteral("Spruce"));
    pellum::ConsoleDialogs dialogs;
    pellum::SetDialogs(&dialogs);

    QByteArray data(bytes, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 31) ^ (i >> 8));

    Clock::time_point packetsEnd;
    // One download: the announcement, the packets and the refresh after the
    // last one. `sendS` is the time of the packets alone.
    struct Run {
        bool stored = false;
        std::int32_t packets = 0;
        double sendS = 0;
        double allS = 0;
    };
    const auto download = [&](const QString& name) {
        Run run;
        const auto start = Clock::now();
        if (!PrinterCMD::CmdHoldOpen(session).Ok() || !QueryCapacity(session, false) ||
            !AnnounceDownload(session, kClassLabels, name)) {
            std::fprintf(stderr, "the printer did not take the announcement\n");
            return run;
        }
        Download job;
        job.Prepare(data);
        const auto sendStart = Clock::now();
        TDLThread sender(session, job, {kClassLabels, false}, {});
        packetsEnd = {};
        run.stored = sender.Execute() == SendOutcome::Completed;
        const auto end = Clock::now();
        run.packets = job.packetCount;
        // The packets end where the wait after the last one begins.
        run.sendS = std::chrono::duration<double>(
                        (packetsEnd == Clock::time_point{} ? end : packetsEnd) - sendStart)
                        .count();
        run.allS = std::chrono::duration<double>(end - start).count();
        return run;
    };

    // The transfer alone: waits counted, not slept.
    std::atomic<long long> waited{0};
    pellum::SetDelayHook([&](int ms) {
        waited += ms;
        if (ms == kWaitAfterLastPacket && packetsEnd == Clock::time_point{})
            packetsEnd = Clock::now();
    });
    const Run bare = download(QStringLiteral("E_BENCH.PRN"));
    std::printf("download of %lld bytes in %d packets: %s\n", static_cast<long long>(bytes),
                bare.packets, bare.stored ? "stored" : "FAILED");
    std::printf("  packets and acknowledgements  %8.3f s  (%.1f us per packet)\n", bare.sendS,
                1e6 * bare.sendS / std::max(bare.packets, 1));
    std::printf("  whole exchange                %8.3f s  (announcement, list, capacity)\n",
                bare.allS);
    std::printf("  the program's own waits add   %8.3f s\n", waited / 1000.0);
    if (!bare.stored)
        return 1;

    // The program as it runs, its waits slept. The fixed timing's figure is
    // the known wait arithmetic unless --fixed-too is given (a 3 MB download
    // sleeps over a minute).
    // Waits slept as the program sleeps them; the start of the wait after the
    // last packet is noted.
    pellum::SetDelayHook([&](int ms) {
        if (ms == kWaitAfterLastPacket && packetsEnd == Clock::time_point{})
            packetsEnd = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
    const bool runFixed = QCoreApplication::arguments().contains(QStringLiteral("--fixed-too"));
    double fixedS = bare.sendS + bare.packets * kWaitAfterPacket / 1000.0;
    if (runFixed) {
        session.SetTiming(pellum::TimingPolicy::Fixed);
        const Run fixed = download(QStringLiteral("E_FIXED.PRN"));
        if (!fixed.stored)
            return 1;
        fixedS = fixed.sendS;
    }
    session.SetTiming(pellum::TimingPolicy::Reply);
    const Run reply = download(QStringLiteral("E_REPLY.PRN"));
    if (!reply.stored)
        return 1;
    std::printf("packets and acknowledgements, with the program's waits:\n");
    std::printf("  timing fixed                  %8.3f s%s\n", fixedS,
                runFixed ? "" : "  (transfer + its waits; --fixed-too measures it)");
    std::printf("  timing reply                  %8.3f s  = %.2f x the transfer alone (target "
                "2.0)\n",
                reply.sendS, reply.sendS / std::max(bare.sendS, 1e-9));
    std::printf("  (both then wait %.3f s after the last packet before the list and capacity)\n",
                kWaitAfterLastPacket / 1000.0);
    return 0;
}
