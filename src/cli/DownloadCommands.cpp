// pellumctl files, fonts, user fonts and firmware: what a key-value printer
// stores, downloads in acknowledged packets, printing a stored file or a
// font test, deletions and firmware packages. The same engine as the file,
// font, user-font and firmware windows; the packets are sent on the calling
// thread while a second thread shows the progress on standard error, and
// Ctrl+C cancels a download as the windows' Cancel does.
#include "cli/CliCommon.h"
#include "cli/Report.h"

#include "core/Localization.h"
#include "core/OptionTables.h"
#include "core/PrinterSession.h"
#include "core/ProgramFiles.h"
#include "downloads/FirmwarePackage.h"
#include "downloads/FontDownload.h"
#include "downloads/ImageConversion.h"
#include "downloads/PacketDownload.h"
#include "settings/PrinterCMD.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace pellumctl {

namespace {

using namespace PacketDownload;

// Exit code of a download cancelled by Ctrl+C (128 + SIGINT).
constexpr int kExitInterrupted = 130;

QString Msg(const char* key) {
    return pellum::lang::Msg(QLatin1String(key));
}
QString Text(const char* key) {
    return pellum::lang::LangText(QLatin1String(key));
}

int UsageError(const QString& text) {
    return Fail(QStringLiteral("pellumctl: ") + text, kExitUsage);
}

int FailWith(const pellum::Failure& failure) {
    return Fail(failure.Text());
}

const QStringList& StorageClasses() {
    static const QStringList classes = {kClassBitmaps, kClassFonts, kClassLabels, kClassAutoform};
    return classes;
}

// Holds the connection for one command and releases it on every way out.
class HeldConnection {
public:
    explicit HeldConnection(pellum::PrinterSession& session)
        : m_session(session),
          m_ok(CreateSelectedPrinter(session) && Held(PrinterCMD::CmdHoldOpen(session))) {}
    ~HeldConnection() { PrinterCMD::CmdRelease(m_session); }
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;
    bool ok() const { return m_ok; }

private:
    static bool Held(const pellum::Result<void>& held) {
        if (!held)
            FailWith(held.Error());
        return held.Ok();
    }
    pellum::PrinterSession& m_session;
    bool m_ok;
};

// Ctrl+C while a download runs: the signal only raises a flag, which the
// sender reads before each packet, as it reads the windows' Cancel.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    g_interrupted.store(true);
}

// Catches Ctrl+C for the time of one download; the default action returns
// afterwards.
class InterruptCatcher {
public:
    InterruptCatcher() {
        g_interrupted = false;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_previous);
    }
    ~InterruptCatcher() { sigaction(SIGINT, &m_previous, nullptr); }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;
    bool interrupted() const { return g_interrupted.load(); }

private:
    struct sigaction m_previous {};
};

// The progress of a download on standard error: a bar redrawn in place on a
// terminal, otherwise one line per tenth.
class ProgressDisplay {
public:
    explicit ProgressDisplay(qint64 totalKb)
        : m_totalKb(std::max<qint64>(totalKb, 1)), m_terminal(isatty(STDERR_FILENO) == 1) {
        m_clock.start();
    }
    void Show(qint64 doneKb) {
        std::lock_guard<std::mutex> lock(m_mutex);
        doneKb = std::clamp<qint64>(doneKb, 0, m_totalKb);
        const int percent = int(doneKb * 100 / m_totalKb);
        if (m_terminal) {
            std::fprintf(stderr, "\r%s", qPrintable(Line(doneKb, percent)));
            std::fflush(stderr);
            m_drawn = true;
            return;
        }
        if (percent / 10 <= m_lastTenth)
            return;
        m_lastTenth = percent / 10;
        std::fprintf(stderr, "%s\n", qPrintable(Line(doneKb, percent)));
        std::fflush(stderr);
    }
    // Ends the bar's line on a terminal.
    void Finish() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_drawn)
            std::fputc('\n', stderr);
        m_drawn = false;
    }

private:
    QString Line(qint64 doneKb, int percent) const {
        const double seconds = std::max<qint64>(m_clock.elapsed(), 1) / 1000.0;
        const double rate = doneKb / seconds;
        const QString left =
            rate > 0 ? QStringLiteral("%1 s left").arg(qint64((m_totalKb - doneKb) / rate + 0.5))
                     : QStringLiteral("-- s left");
        const QString figures = QStringLiteral("%1 of %2 KB  %3%  %4 KB/s  %5")
                                    .arg(doneKb)
                                    .arg(m_totalKb)
                                    .arg(percent, 3)
                                    .arg(rate, 0, 'f', 1)
                                    .arg(left);
        if (!m_terminal)
            return QStringLiteral("download: ") + figures;
        constexpr int kWidth = 30;
        const int filled = int(doneKb * kWidth / m_totalKb);
        return QStringLiteral("[%1%2] ").arg(QString(filled, QLatin1Char('#')),
                                             QString(kWidth - filled, QLatin1Char('.'))) +
               figures + QStringLiteral("   ");
    }
    const qint64 m_totalKb;
    const bool m_terminal;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    int m_lastTenth = 0;
    bool m_drawn = false;
};

int FilesList(pellum::PrinterSession& session, const QStringList& args) {
    if (args.size() > 1 || (args.size() == 1 && !StorageClasses().contains(args[0])))
        return UsageError(QStringLiteral("files list takes one of bitmaps, fonts, labels, "
                                         "autoform"));
    const QStringList classes = args.isEmpty() ? StorageClasses() : args;
    HeldConnection connection(session);
    if (!connection.ok())
        return kExitFailed;
    Report report;
    for (const QString& storageClass : classes) {
        const pellum::Result<QString> reply = AskValue(session, storageClass);
        if (!reply)
            return FailWith(reply.Error());
        report.Set(storageClass, QJsonArray());
        for (const QString& entry : reply->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            report.Line(storageClass + QLatin1Char(' ') + entry);
            report.Append(storageClass, entry);
        }
    }
    return report.Finish();
}

int FilesSpace(pellum::PrinterSession& session, const QStringList& args) {
    if (args.size() > 1 || (args.size() == 1 && args[0] != QLatin1String("--ram")))
        return UsageError(QStringLiteral("files space takes only --ram"));
    HeldConnection connection(session);
    if (!connection.ok())
        return kExitFailed;
    const pellum::Result<CapacityInfo> info = QueryCapacity(session, !args.isEmpty());
    if (!info)
        return FailWith(info.Error());
    Report report;
    report.Fact(QStringLiteral("used"), QStringLiteral("used"), NumberOrText(info->used),
                info->used);
    report.Fact(QStringLiteral("remaining"), QStringLiteral("remaining"),
                NumberOrText(info->remaining), info->remaining);
    return report.Finish();
}

// Sends the announced `data` in packets, with the progress on standard
// error; Ctrl+C cancels. The exit code.
int SendPackets(pellum::PrinterSession& session, Download& download, const QString& listClass,
                bool ram) {
    InterruptCatcher interrupt;
    ProgressDisplay progress(qint64(download.packetCount) * download.kbPerPacket);
    TDLInfoThread info(download, [&](int kb) {
        if (interrupt.interrupted())
            download.Cancel();
        progress.Show(kb);
    });
    std::thread shower([&info] { info.Execute(); });
    TDLThread::Options options;
    options.listClass = listClass;
    options.ram = ram;
    TDLThread sender(session, download, options, {});
    // The progress thread also watches for Ctrl+C; the sender reads the
    // flag before each packet.
    const SendOutcome outcome = sender.Execute();
    if (outcome != SendOutcome::Completed)
        download.Cancel(); // the progress thread stops too
    shower.join();
    progress.Finish();
    switch (outcome) {
    case SendOutcome::Completed:
        return kExitOk;
    case SendOutcome::Cancelled:
        return Fail(Text("FormDL_Cancelled"), kExitInterrupted);
    case SendOutcome::Failed:
        break;
    }
    return FailWith(sender.failure());
}

struct DownloadArgs {
    QString path;
    QString storageClass = kClassBitmaps;
    QString name;
    bool ram = false;
    QString scale;
};

const QString& FilesDownloadUsage() {
    static const QString usage =
        QStringLiteral("files download FILE [--class bitmaps|fonts|labels|autoform] [--ram] "
                       "[--name NAME] [--scale F]");
    return usage;
}

int FilesDownload(pellum::PrinterSession& session, const QStringList& args) {
    DownloadArgs a;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--ram")) {
            a.ram = true;
        } else if (arg == QLatin1String("--name") && hasValue) {
            a.name = args[++i];
        } else if (arg == QLatin1String("--class") && hasValue) {
            a.storageClass = args[++i];
            if (!StorageClasses().contains(a.storageClass))
                return UsageError(QStringLiteral("--class takes one of bitmaps, fonts, labels, "
                                                 "autoform"));
        } else if (arg == QLatin1String("--scale") && hasValue) {
            a.scale = args[++i];
            if (!ImageConversion::ScaleFactorItems().contains(a.scale))
                return UsageError(QStringLiteral("--scale takes one of ") +
                                  ImageConversion::ScaleFactorItems().join(QStringLiteral(", ")));
        } else if (!arg.startsWith(QLatin1String("--")) && a.path.isEmpty()) {
            a.path = arg;
        } else {
            return UsageError(FilesDownloadUsage());
        }
    }
    if (a.path.isEmpty())
        return UsageError(QStringLiteral("files download needs a FILE"));
    const bool picture = a.storageClass == kClassBitmaps;
    if (!picture && !a.scale.isEmpty())
        return UsageError(QStringLiteral("--scale is for pictures (--class bitmaps) only"));
    if (a.name.isEmpty())
        a.name = QFileInfo(a.path).fileName();
    if (const QString problem = CheckDownloadFileName(a.name); !problem.isEmpty())
        return Fail(problem);
    if (a.name.contains(QLatin1Char('"')))
        return UsageError(QStringLiteral("a name may not contain a double quote"));
    QString stored = a.name;
    if (picture) {
        // A picture is stored as its converted record, under the name with
        // the extension GRF.
        if (!a.name.contains(QLatin1Char('.')))
            return UsageError(QStringLiteral("the stored name needs a three-letter extension"));
        stored = a.name.left(a.name.lastIndexOf(QLatin1Char('.')) + 1) + QStringLiteral("GRF");
    }
    if (!QFileInfo(a.path).isFile())
        return Fail(Msg("_Err_FileNotExist"));

    HeldConnection connection(session);
    if (!connection.ok())
        return kExitFailed;
    QByteArray data;
    if (picture) {
        const float factor = a.scale.isEmpty() ? 1.0f : a.scale.toFloat();
        const pellum::Result<void> converted = ImageConversion::ConvertForDownload(
            a.path, pellum::files::ConvertedBitmapPath, factor,
            [&session] { return PictureWidthLimit(session); }, &data);
        if (!converted)
            return FailWith(converted.Error());
    } else {
        // Fonts and templates travel as they are.
        QFile f(a.path);
        if (!f.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("%1: %2").arg(a.path, f.errorString()));
        data = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return Fail(QStringLiteral("%1: %2").arg(a.path, f.errorString()));
    }
    const pellum::Result<CapacityInfo> capacity = QueryCapacity(session, a.ram);
    if (!capacity)
        return FailWith(capacity.Error());
    if (capacity->free < data.size())
        return Fail(Text("mNoSP"));
    const QString storedName = MemoryPrefix(a.ram) + stored;
    if (const pellum::Result<void> announced =
            AnnounceDownload(session, a.storageClass, storedName);
        !announced)
        return FailWith(announced.Error());
    Download download;
    download.fileName = stored;
    download.Prepare(data);
    if (const int exit = SendPackets(session, download, a.storageClass, a.ram); exit != kExitOk)
        return exit;
    Print(QStringLiteral("%1: %2 bytes in %3 packets")
              .arg(storedName)
              .arg(download.data.size())
              .arg(download.packetCount));
    return kExitOk;
}

// The stored files of the printer that carry `name`, in the classes the
// file window prints from.
struct StoredEntry {
    QString storageClass;
    QString storedName; // as the print command names it
};

int FilesPrint(pellum::PrinterSession& session, const QStringList& args) {
    if (args.size() != 1 || args[0].isEmpty() || args[0].startsWith(QLatin1String("--")))
        return UsageError(QStringLiteral("files print NAME"));
    const QString& name = args[0];
    if (name.contains(QLatin1Char('"')))
        return UsageError(QStringLiteral("a name may not contain a double quote"));
    HeldConnection connection(session);
    if (!connection.ok())
        return kExitFailed;
    QList<StoredEntry> found;
    for (const QString& storageClass : {kClassBitmaps, kClassLabels, kClassAutoform}) {
        const pellum::Result<QString> reply = AskValue(session, storageClass);
        if (!reply)
            return FailWith(reply.Error());
        for (const QString& entry : reply->split(QLatin1Char(','), Qt::SkipEmptyParts))
            // "E_LOGO.GRF" is found as itself or as "LOGO.GRF".
            if (entry == name || entry.mid(2) == name)
                found.append({storageClass, entry});
    }
    if (found.isEmpty())
        return Fail(QStringLiteral("%1 is in none of the printer's lists of pictures, templates "
                                   "and automatic templates")
                        .arg(name));
    if (found.size() > 1) {
        QStringList where;
        for (const StoredEntry& e : found)
            where.append(e.storageClass + QLatin1Char(' ') + e.storedName);
        return Fail(QStringLiteral("%1 is stored more than once (%2); name it with its R_ or E_ "
                                   "prefix")
                        .arg(name, where.join(QStringLiteral(", "))));
    }
    (void)PrinterCMD::CmdDoArgs(session, QStringLiteral("print"), found[0].storageClass,
                                found[0].storedName);
    if (session.LastResult() != 0)
        return FailWithCode(Msg("_Err_WriteData"), session.LastResult());
    Print(QStringLiteral("printed %1 %2").arg(found[0].storageClass, found[0].storedName));
    return kExitOk;
}

int FilesDelete(pellum::PrinterSession& session, const QStringList& args) {
    if (args.size() != 2 || !StorageClasses().contains(args[0]) || args[1].isEmpty())
        return UsageError(QStringLiteral("files delete CLASS NAME (CLASS one of bitmaps, "
                                         "fonts, labels, autoform)"));
    if (args[1].contains(QLatin1Char('"')))
        return UsageError(QStringLiteral("a name may not contain a double quote"));
    // A name without its memory prefix is taken from the storage memory.
    QString name = args[1];
    if (!name.startsWith(QLatin1String("R_")) && !name.startsWith(QLatin1String("E_")) &&
        args[0] != kClassAutoform)
        name = MemoryPrefix(false) + name;
    HeldConnection connection(session);
    if (!connection.ok())
        return kExitFailed;
    (void)PrinterCMD::CmdDoArgs(session, QStringLiteral("delete"), args[0], name);
    if (session.LastResult() != 0)
        return FailWithCode(Msg("_Err_WriteData"), session.LastResult());
    return kExitOk;
}

int Files(pellum::PrinterSession& session, const QStringList& args) {
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("list"))
        return FilesList(session, rest);
    if (sub == QLatin1String("space"))
        return FilesSpace(session, rest);
    if (sub == QLatin1String("download"))
        return FilesDownload(session, rest);
    if (sub == QLatin1String("delete"))
        return FilesDelete(session, rest);
    if (sub == QLatin1String("print"))
        return FilesPrint(session, rest);
    return UsageError(QStringLiteral("files needs list, space, download, print or delete"));
}

// Writes `bytes` to `path` whole, or says why not.
bool WriteOutput(const QString& path, const QByteArray& bytes) {
    if (const pellum::Result<> written = pellum::files::WriteFile(path, bytes); !written) {
        Fail(written.Error().Text());
        return false;
    }
    return true;
}

// The conversion of a picture download without a printer: the same rules,
// refusals and messages, at a resolution given on the command line.
int ImageConvert(const QStringList& args) {
    const QString usage = QStringLiteral(
        "image convert FILE [--scale F] [--dpi N] [--png PREVIEW.png] [--out RECORD]");
    QString path, png, out;
    float scale = 1.0f;
    int dpi = 203;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--scale") && hasValue) {
            const QString s = args[++i];
            if (!ImageConversion::ScaleFactorItems().contains(s))
                return UsageError(QStringLiteral("--scale takes one of ") +
                                  ImageConversion::ScaleFactorItems().join(QStringLiteral(", ")));
            scale = s.toFloat();
        } else if (a == QLatin1String("--dpi") && hasValue) {
            bool ok = false;
            dpi = args[++i].toInt(&ok);
            if (!ok || dpi <= 0)
                return UsageError(QStringLiteral("--dpi takes a resolution in dots per inch"));
        } else if (a == QLatin1String("--png") && hasValue) {
            png = args[++i];
        } else if (a == QLatin1String("--out") && hasValue) {
            out = args[++i];
        } else if (!a.startsWith(QLatin1String("--")) && path.isEmpty()) {
            path = a;
        } else {
            return UsageError(usage);
        }
    }
    if (path.isEmpty())
        return UsageError(usage);
    QByteArray record;
    ImageConversion::MonoBitmap bitmap;
    const auto widthLimit = [dpi]() -> pellum::Result<int> {
        return ImageConversion::MaxImageWidth(dpi);
    };
    const pellum::Result<void> converted =
        ImageConversion::ConvertForDownload(path, QString(), scale, widthLimit, &record, &bitmap);
    if (!converted)
        return FailWith(converted.Error());
    try {
        if (!png.isEmpty() && !WriteOutput(png, ImageConversion::EncodeMonoPng(bitmap)))
            return kExitFailed;
    } catch (const ImageConversion::ImageError& e) {
        return Fail(e.text());
    }
    if (!out.isEmpty() && !WriteOutput(out, record))
        return kExitFailed;
    const auto mm = [dpi](int dots) { return QString::number(dots * 25.4 / dpi, 'f', 2); };
    Print(QStringLiteral("dots: %1 x %2").arg(bitmap.width).arg(bitmap.height));
    Print(
        QStringLiteral("mm: %1 x %2 at %3 dpi").arg(mm(bitmap.width), mm(bitmap.height)).arg(dpi));
    return kExitOk;
}

int Image(pellum::PrinterSession&, const QStringList& args) {
    if (args.value(0) != QLatin1String("convert"))
        return UsageError(QStringLiteral("image needs convert"));
    return ImageConvert(args.mid(1));
}

int Firmware(pellum::PrinterSession& session, const QStringList& args) {
    if (args.size() != 2 || args[0] != QLatin1String("download"))
        return UsageError(QStringLiteral("firmware download PACKAGE"));
    const pellum::Result<QByteArray> read =
        pellum::files::ReadUserFile(args[1], pellum::files::kMaxFirmwarePackageBytes);
    if (!read)
        return Fail(read.Error().Text());
    const QByteArray& package = *read;
    QList<FirmwarePackage::Record> records;
    if (!FirmwarePackage::ReadRecords(package, &records))
        return Fail(Text("FormGDL_err_Package"));
    for (const FirmwarePackage::Record& r : records)
        Print(QStringLiteral("record %1 type %2 version %3: %4 bytes")
                  .arg(r.name)
                  .arg(r.type)
                  .arg(r.version)
                  .arg(r.bodySize));
    if (!CreateSelectedPrinter(session))
        return kExitFailed;
    (void)PrinterCMD::CmdDo(session, QStringLiteral("dfu"));
    if (session.LastResult() != 0)
        return FailWithCode(Msg("_Err_WriteData"), session.LastResult());
    const std::int32_t rc = session.Tspl().Open(session.Port());
    session.SetLastResult(rc);
    if (rc != 0 && rc != 5)
        return FailWithCode(Msg("_Err_OpenPort"), rc);
    FirmwarePackage::Sender sender(session, package);
    for (;;) {
        const pellum::Result<FirmwarePackage::Sender::State> step = sender.Step();
        if (!step) {
            session.Tspl().Close();
            return FailWith(step.Error());
        }
        if (*step == FirmwarePackage::Sender::State::Done)
            break;
    }
    Print(QStringLiteral("%1 steps sent").arg(sender.stepsDone()));
    return kExitOk;
}

int UserfontDownload(pellum::PrinterSession& session, const QStringList& args) {
    const QString usage =
        QStringLiteral("userfont download FILE --encoding gbk|big5|jis|euc|ascii");
    QString path, encoding;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--encoding") && i + 1 < args.size())
            encoding = args[++i].toLower();
        else if (!args[i].startsWith(QLatin1String("--")) && path.isEmpty())
            path = args[i];
        else
            return UsageError(usage);
    }
    QStringList encodings;
    for (const QString& e : FontDownload::UserFontEncodings())
        encodings.append(e.toLower());
    if (args.value(0) != QLatin1String("download") || path.isEmpty() ||
        !encodings.contains(encoding))
        return UsageError(usage);
    const QFileInfo file(path);
    if (!file.isFile())
        return Fail(Msg("_Err_FileNotExist"));
    if (file.size() > FontDownload::kMaxUserFontBytes)
        return Fail(Msg("_Err_FileToBig"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("%1: %2").arg(path, f.errorString()));
    const QByteArray data = f.read(FontDownload::kMaxUserFontBytes + 1);
    if (f.error() != QFileDevice::NoError)
        return Fail(QStringLiteral("%1: %2").arg(path, f.errorString()));
    // The file may have grown since it was looked at.
    if (data.size() > FontDownload::kMaxUserFontBytes)
        return Fail(Msg("_Err_FileToBig"));

    if (!CreateSelectedPrinter(session))
        return kExitFailed;
    const std::int32_t rc = session.Tspl().Open(session.Port());
    session.SetLastResult(rc);
    if (rc != 0 && rc != 5)
        return FailWithCode(Msg("_Err_OpenPort"), rc);
    struct Closer {
        pellum::PrinterSession& session;
        ~Closer() { session.Tspl().Close(); }
    } closer{session};
    if (const pellum::Result<void> announced = FontDownload::AnnounceUserFont(session, encoding);
        !announced)
        return FailWith(announced.Error());
    FontDownload::UserFontSender sender(session, data);
    InterruptCatcher interrupt;
    ProgressDisplay progress(sender.totalKilobytes());
    sender.onPacket = [&progress](std::int32_t sent) { progress.Show(sent); };
    for (;;) {
        if (interrupt.interrupted()) {
            progress.Finish();
            return Fail(Text("FormDL_Cancelled"), kExitInterrupted);
        }
        const pellum::Result<FontDownload::UserFontSender::State> step = sender.Step();
        if (!step) {
            progress.Finish();
            return FailWith(step.Error());
        }
        if (*step == FontDownload::UserFontSender::State::Done)
            break;
    }
    progress.Finish();
    Print(QStringLiteral("user font %1: %2 bytes in %3 packets")
              .arg(encoding)
              .arg(data.size())
              .arg(sender.packetCount()));
    return kExitOk;
}

// A size for the TSPL font test in millimetres, within [least, most].
bool ParseTestSize(const QString& text, int least, int most, QString* size) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < least || value > most)
        return false;
    *size = QString::number(value);
    return true;
}

int FontsTest(pellum::PrinterSession& session, const QStringList& args) {
    const QString usage = QStringLiteral("fonts test NAME --text TEXT [--width MM --height MM]");
    QString name, text, width = QStringLiteral("30"), height = QStringLiteral("30");
    bool hasText = false;
    const int paperWidth = OptionTables::GetPaperWidth(session.Model()).toInt();
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--text") && hasValue) {
            text = args[++i];
            hasText = true;
        } else if (a == QLatin1String("--width") && hasValue) {
            if (!ParseTestSize(args[++i], FontDownload::kMinPrintable,
                               std::max(paperWidth, FontDownload::kMinPrintable), &width))
                return UsageError(QStringLiteral("--width takes a whole number of millimetres "
                                                 "from %1 to %2")
                                      .arg(FontDownload::kMinPrintable)
                                      .arg(std::max(paperWidth, FontDownload::kMinPrintable)));
        } else if (a == QLatin1String("--height") && hasValue) {
            if (!ParseTestSize(args[++i], FontDownload::kMinPrintable,
                               FontDownload::kMaxPrintableHeight, &height))
                return UsageError(QStringLiteral("--height takes a whole number of millimetres "
                                                 "from %1 to %2")
                                      .arg(FontDownload::kMinPrintable)
                                      .arg(FontDownload::kMaxPrintableHeight));
        } else if (!a.startsWith(QLatin1String("--")) && name.isEmpty()) {
            name = a;
        } else {
            return UsageError(usage);
        }
    }
    if (name.isEmpty() || !hasText)
        return UsageError(usage);
    if (text.size() > FontDownload::kMaxTestTextLength)
        return UsageError(QStringLiteral("the test text has at most %1 characters")
                              .arg(FontDownload::kMaxTestTextLength));
    if (name.contains(QLatin1Char('"')))
        return UsageError(QStringLiteral("a name may not contain a double quote"));
    if (!FontDownload::FamilyHasFontTest(session.Family()))
        return Fail(QStringLiteral("the font window of this printer's command language (family "
                                   "%1) offers no test print")
                        .arg(session.Family()));
    // A name without its memory prefix is taken from the storage memory.
    if (!name.startsWith(QLatin1String("R_")) && !name.startsWith(QLatin1String("E_")))
        name = MemoryPrefix(false) + name;
    HeldConnection connection(session);
    if (!connection.ok())
        return kExitFailed;
    if (const pellum::Result<void> printed =
            FontDownload::PrintFontTest(session, name, text, width, height);
        !printed)
        return FailWith(printed.Error());
    return kExitOk;
}

int Fonts(pellum::PrinterSession& session, const QStringList& args) {
    if (args.value(0) == QLatin1String("test"))
        return FontsTest(session, args.mid(1));
    return UsageError(QStringLiteral("fonts needs test"));
}

} // namespace

QList<Command> DownloadCommands() {
    return {
        {QStringLiteral("files"),
         QStringLiteral("files list [bitmaps|fonts|labels|autoform]  stored files, one per line\n"
                        "files space [--ram]  used and remaining memory in bytes\n"
                        "files download FILE [--class bitmaps|fonts|labels|autoform] [--ram] "
                        "[--name NAME] [--scale F]  store a file: a picture is converted "
                        "(bitmaps, the default), fonts and templates are sent as they are\n"
                        "files print NAME  print a stored picture or template\n"
                        "files delete CLASS NAME  delete a stored file (E_ unless the name has "
                        "R_ or E_)"),
         Files,
         {QStringLiteral("list"), QStringLiteral("space")}},
        {QStringLiteral("userfont"),
         QStringLiteral("userfont download FILE --encoding gbk|big5|jis|euc|ascii  send a user "
                        "font"),
         [](pellum::PrinterSession& session, const QStringList& args) {
             return UserfontDownload(session, args);
         }},
        {QStringLiteral("fonts"),
         QStringLiteral("fonts test NAME --text TEXT [--width MM --height MM]  print a test "
                        "text in a stored font (E_ unless the name has R_ or E_)"),
         Fonts},
        {QStringLiteral("image"),
         QStringLiteral("image convert FILE [--scale F] [--dpi N] [--png PREVIEW.png] [--out "
                        "RECORD]  convert a picture as a download would, without a printer "
                        "(203 dpi unless given)"),
         Image},
        {QStringLiteral("firmware"),
         QStringLiteral("firmware download PACKAGE  send a firmware package in update mode"),
         Firmware},
    };
}

} // namespace pellumctl
