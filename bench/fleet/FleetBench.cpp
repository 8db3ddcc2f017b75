// Figures for fleet status:
//   1. `pellumctl fleet status --jobs 100` over 100 virtual printers on
//      127.0.0.1 (four models, both protocols), against the slowest of the
//      same printers asked alone (`fleet status --printers N`), and the same
//      fleet with the default 8 jobs.
//   2. Peak resident memory of pellumctl for 100 and 500 printers (the 500
//      entries name each of the 100 printers five times).
// The printers are separate virtual-printer processes, stopped when the
// benchmark ends. Loopback only.
#include "VirtualPrinterProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char** environ;

namespace {

const std::string kBin = PELLUM_BENCH_BIN "/";
constexpr int kPrinters = 100;

struct Run {
    int exitCode = -1;
    double ms = 0;
    long peakKiB = 0;
};

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs pellumctl with its output thrown away; wall time and peak memory.
Run Pellumctl(const std::vector<std::string>& args) {
    std::vector<std::string> all = {kBin + "pellumctl"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const double start = NowMs();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.ms = NowMs() - start;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setenv("PELLUM_LANGID", "1033", 1);
    const char* models[] = {"PL-Nutmeg 200", "PL-Kapok 420", "PL-Birch 220", "PL-Maple 80"};
    std::vector<std::unique_ptr<pellum::testing::VirtualPrinterProcess>> printers;
    QByteArray list;
    for (int i = 0; i < kPrinters; ++i) {
        const char* model = models[i % 4];
        auto vp = std::make_unique<pellum::testing::VirtualPrinterProcess>(
            kBin + "pellum-virtual-printer",
            std::vector<std::string>{"--model", model, "--listen", "127.0.0.1:0", "--journal",
                                     "/dev/null"});
        if (!vp->start()) {
            std::printf("virtual printer %d did not start: %s\n", i, vp->error().c_str());
            return 1;
        }
        list += QStringLiteral("%1|NET|NET,127.0.0.1:%2\r\n").arg(model).arg(vp->port()).toUtf8();
        printers.push_back(std::move(vp));
    }
    QTemporaryDir dir;
    const std::string files = dir.path().toStdString() + "/files/";
    // The shipped data files, with a list of the 100 printers and one of 500.
    QDir().mkpath(QString::fromStdString(files));
    for (const QString& name : QDir(QString::fromStdString(kBin + "files")).entryList(QDir::Files))
        QFile::copy(QString::fromStdString(kBin + "files/") + name,
                    QString::fromStdString(files) + name);
    auto writeList = [&](const QByteArray& bytes) {
        QFile out(QString::fromStdString(files + "PrinterList.txt"));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(bytes);
    };
    writeList(list);

    std::printf("fleet status over %d virtual printers on 127.0.0.1 (%s, %s, %s, %s)\n", kPrinters,
                models[0], models[1], models[2], models[3]);
    double slowest = 0;
    int slowestEntry = 0;
    std::vector<double> singles;
    for (int i = 1; i <= kPrinters; ++i) {
        const Run one =
            Pellumctl({"--files", files, "fleet", "status", "--printers", std::to_string(i)});
        if (one.exitCode != 0)
            std::printf("  printer %d alone: exit %d\n", i, one.exitCode);
        singles.push_back(one.ms);
        if (one.ms > slowest) {
            slowest = one.ms;
            slowestEntry = i;
        }
    }
    std::sort(singles.begin(), singles.end());
    std::printf(
        "  one printer alone (pellumctl fleet status --printers N, 100 runs): median %.0f ms, "
        "slowest %.0f ms (entry %d)\n",
        singles[singles.size() / 2], slowest, slowestEntry);

    std::vector<double> parallel;
    long peak100 = 0;
    for (int r = 0; r < 3; ++r) {
        const Run all = Pellumctl({"--files", files, "fleet", "status", "--jobs", "100"});
        if (all.exitCode != 0)
            std::printf("  fleet status --jobs 100: exit %d\n", all.exitCode);
        parallel.push_back(all.ms);
        peak100 = std::max(peak100, all.peakKiB);
    }
    std::sort(parallel.begin(), parallel.end());
    std::printf(
        "  all %d at once (--jobs 100, 3 runs): median %.0f ms, slowest %.0f ms = %.2f x the "
        "slowest single printer (target at most 1.5 x)\n",
        kPrinters, parallel[1], parallel[2], parallel[1] / slowest);
    const Run defaults = Pellumctl({"--files", files, "fleet", "status"});
    std::printf("  with the default 8 jobs: %.0f ms (exit %d)\n", defaults.ms, defaults.exitCode);

    QByteArray five;
    for (int k = 0; k < 5; ++k)
        five += list;
    writeList(five);
    const Run big = Pellumctl({"--files", files, "fleet", "status", "--jobs", "100"});
    std::printf("peak resident memory of pellumctl fleet status --jobs 100:\n");
    std::printf("  %d printers: %ld KiB\n", kPrinters, peak100);
    std::printf("  %d printers: %ld KiB (%.0f ms, exit %d; each printer listed five times)\n",
                5 * kPrinters, big.peakKiB, big.ms, big.exitCode);
    std::printf("  per printer beyond the first %d: %.1f KiB\n", kPrinters,
                (big.peakKiB - peak100) / double(4 * kPrinters));
    return 0;
}
