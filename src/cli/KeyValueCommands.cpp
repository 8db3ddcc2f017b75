// pellumctl getval, setval, do, identity and service: the key-value protocol
// by hand, the printer's identity, and the main window's service functions.
#include "cli/CliCommon.h"
#include "cli/Report.h"

#include "core/Localization.h"
#include "core/PrinterSession.h"
#include "settings/IdentityQueries.h"
#include "settings/PrinterCMD.h"
#include "settings/ServiceFunctions.h"

#include <optional>

namespace pellumctl {

namespace {

// Keys and arguments travel between double quotes without escaping, so a
// double quote inside one would break the line.
bool Quotable(const QStringList& texts) {
    for (const QString& t : texts)
        if (t.contains(QLatin1Char('"')))
            return false;
    return true;
}

int UsageError(const QString& text) {
    return Fail(QStringLiteral("pellumctl: ") + text, kExitUsage);
}

// An outcome as an exit code: 0, or the failure printed and 1.
int Outcome(const pellum::Result<void>& result) {
    return result ? kExitOk : FailWith(result.Error());
}

int GetVal(pellum::PrinterSession& session, const QStringList& args) {
    if (args.size() != 1 || args[0].isEmpty())
        return UsageError(QStringLiteral("getval needs one KEY"));
    if (!Quotable(args))
        return UsageError(QStringLiteral("a key may not contain a double quote"));
    if (!CreateSelectedPrinter(session))
        return kExitFailed;
    if (auto opened = PrinterCMD::CmdOpen(session); !opened)
        return FailWith(opened.Error());
    const auto value = PrinterCMD::CmdGetVal(session, args[0]);
    PrinterCMD::CmdClose(session);
    if (!value)
        return FailWith(value.Error());
    Print(*value);
    return kExitOk;
}

int SetVal(pellum::PrinterSession& session, QStringList args) {
    const bool exact = !args.isEmpty() && args[0] == QLatin1String("--exact");
    if (exact)
        args.removeFirst();
    if (args.size() != 2 || args[0].isEmpty())
        return UsageError(QStringLiteral("setval needs KEY VALUE"));
    if (!Quotable(args))
        return UsageError(QStringLiteral("a key or value may not contain a double quote"));
    if (!CreateSelectedPrinter(session))
        return kExitFailed;
    if (auto opened = PrinterCMD::CmdOpen(session); !opened)
        return FailWith(opened.Error());
    const auto written = exact ? PrinterCMD::CmdSetValExact(session, args[0], args[1])
                               : PrinterCMD::CmdSetVal(session, args[0], args[1]);
    PrinterCMD::CmdClose(session);
    return Outcome(written);
}

int Do(pellum::PrinterSession& session, const QStringList& args) {
    if (args.isEmpty() || args.size() > 3 || args[0].isEmpty())
        return UsageError(QStringLiteral("do needs KEY [ARG] or KEY SUBKEY ARG"));
    if (!Quotable(args))
        return UsageError(QStringLiteral("a key or argument may not contain a double quote"));
    if (!CreateSelectedPrinter(session))
        return kExitFailed;
    pellum::Result<void> done;
    if (args.size() == 1)
        done = PrinterCMD::CmdDo(session, args[0]);
    else if (args.size() == 2)
        done = PrinterCMD::CmdDoArg(session, args[0], args[1]);
    else
        done = PrinterCMD::CmdDoArgs(session, args[0], args[1], args[2]);
    PrinterCMD::CmdClose(session);
    return Outcome(done);
}

int Identity(pellum::PrinterSession& session, const QStringList& args) {
    if (!args.isEmpty())
        return UsageError(QStringLiteral("identity takes no arguments"));
    if (!CreateSelectedPrinter(session))
        return kExitFailed;
    const std::int32_t opened = session.Tspl().Open(session.Port());
    session.SetLastResult(opened);
    if (opened != pellum::code::Ok && opened != pellum::code::AlreadyOpen)
        return FailWith(pellum::Fail(opened, QStringLiteral("_Err_OpenPort")));
    // Each line shows its value or why there is none; any line without a
    // value makes the command fail, after all lines are printed.
    std::optional<pellum::Failure> failed;
    auto text = [&](const auto& value) {
        if (!value && !failed)
            failed = value.Error();
        return value.Error().Text();
    };
    Report report;
    const auto emulation = IdentityQueries::QueryEmulation(session);
    if (emulation)
        report.Fact(QStringLiteral("emulationCode"), QStringLiteral("emulation code"),
                    QJsonValue(int(*emulation)), QString::number(*emulation));
    else
        report.Fact(QStringLiteral("emulationCode"), QStringLiteral("emulation code"),
                    text(emulation));
    auto fact = [&](const QString& key, const QString& label,
                    const pellum::Result<QString>& value) {
        report.Fact(key, label, value ? *value : text(value));
    };
    fact(QStringLiteral("firmwareVersion"), QStringLiteral("firmware version"),
         IdentityQueries::ReadFirmwareVersion(session));
    fact(QStringLiteral("printedLength"), QStringLiteral("printed length"),
         IdentityQueries::ReadPrintedLength(session));
    fact(QStringLiteral("serialNumber"), QStringLiteral("serial number"),
         IdentityQueries::ReadSerialNumber(session));
    session.Tspl().Close();
    return report.Finish(failed ? FailWith(*failed) : kExitOk);
}

int Service(pellum::PrinterSession& session, const QStringList& args) {
    if (args.size() != 1)
        return UsageError(QStringLiteral("service needs one of config-page, learn, head-test, "
                                         "factory-default, sensor-graph, dfu-mode"));
    const QString what = args[0];
    const QStringList known = {"config-page",     "learn",        "head-test",
                               "factory-default", "sensor-graph", "dfu-mode"};
    if (!known.contains(what))
        return UsageError(QStringLiteral("unknown service ") + what);
    if (!CreateSelectedPrinter(session))
        return kExitFailed;

    if (what == QLatin1String("dfu-mode")) {
        if (ServiceFunctions::InList(session, "IsbtnGDL"))
            return Fail(QStringLiteral("this model takes its firmware through the firmware-package "
                                       "download, not the update mode"));
        if (ServiceFunctions::InList(session, "DFUWithoutCMD")) {
            Print(QStringLiteral("this model needs no command before the firmware-update tool"));
            return kExitOk;
        }
        return Outcome(ServiceFunctions::EnterFirmwareUpdateMode(session));
    }

    session.SetLastResult(pellum::code::Ok);
    if (auto opened = ServiceFunctions::OpenForFunction(session); !opened)
        return FailWith(opened.Error());
    if (what == QLatin1String("config-page"))
        return Outcome(ServiceFunctions::PrintConfigPage(session));
    if (what == QLatin1String("learn")) {
        if (ServiceFunctions::InList(session, "NIsbtnStartLearn")) {
            session.Tspl().Close();
            return Fail(QStringLiteral("this model has no automatic label learning"));
        }
        return Outcome(ServiceFunctions::StartLearn(session));
    }
    if (what == QLatin1String("head-test"))
        return Outcome(ServiceFunctions::ModuleTest(session));
    if (what == QLatin1String("sensor-graph")) {
        if (!ServiceFunctions::InList(session, "IsbtnLabelSensorPrintImage")) {
            session.Tspl().Close();
            return Fail(QStringLiteral("this model has no label-sensor graph"));
        }
        return Outcome(ServiceFunctions::SensorGraph(session));
    }
    // factory-default
    if (!pellum::lang::ConfirmBox(
            pellum::lang::LangText(QStringLiteral("FormMain_Label_MSGRestore")))) {
        session.Tspl().Close();
        return Fail(QStringLiteral("not confirmed: nothing was sent (give --yes to confirm)"));
    }
    return Outcome(ServiceFunctions::FactoryDefault(session));
}

} // namespace

QList<Command> KeyValueCommands() {
    return {
        {QStringLiteral("getval"),
         QStringLiteral("getval KEY                 read a setting of a key-value printer"),
         GetVal},
        {QStringLiteral("setval"),
         QStringLiteral(
             "setval [--exact] KEY VALUE  write a setting (capitals lowered unless --exact)"),
         SetVal},
        {QStringLiteral("do"),
         QStringLiteral("do KEY [ARG] | do KEY SUBKEY ARG  trigger a key-value action"), Do},
        {QStringLiteral("identity"),
         QStringLiteral("identity                   emulation, firmware version, printed length, "
                        "serial number"),
         Identity,
         {QString()}},
        {QStringLiteral("service"),
         QStringLiteral(
             "service config-page|learn|head-test|factory-default|sensor-graph|dfu-mode\n"
             "                           the main window's service functions (--yes confirms)"),
         Service},
    };
}

} // namespace pellumctl
