#include "settings/ServiceFunctions.h"

#include "core/Family.h"
#include "core/ModelLists.h"
#include "core/PrinterSession.h"
#include "settings/IdentityQueries.h"
#include "settings/PrinterCMD.h"

namespace ServiceFunctions {

namespace {

pellum::Failure OpenFailure(std::int32_t code) {
    return pellum::Fail(code, QStringLiteral("_Err_OpenPort"));
}

bool Opened(std::int32_t code) {
    return code == pellum::code::Ok || code == pellum::code::AlreadyOpen;
}

pellum::Result<void> SendAndClose(pellum::PrinterSession& session, const QByteArray& bytes) {
    const std::int32_t code = session.Tspl().Write(bytes);
    session.SetLastResult(code);
    session.Tspl().Close();
    if (code != pellum::code::Ok)
        return pellum::Fail(code, QStringLiteral("_Err_WriteData"));
    return {};
}

// The key-value action opens and closes its own connection; the one opened
// for the function is closed first so that only one is ever open.
pellum::Result<void> KeyValueDo(pellum::PrinterSession& session, const char* key) {
    session.Tspl().Close();
    return PrinterCMD::CmdDo(session, QLatin1String(key));
}

bool IsFamily(pellum::PrinterSession& session, std::int32_t family) {
    return session.Family() == family;
}

} // namespace

bool InList(pellum::PrinterSession& session, const char* listKey) {
    return !session.Model().isEmpty() &&
           pellum::models::ModelIn(QLatin1String(listKey), session.Model());
}

pellum::Result<void> OpenForFunction(pellum::PrinterSession& session) {
    const std::int32_t opened = session.Tspl().Open(session.Port());
    session.SetLastResult(opened);
    if (!Opened(opened))
        return OpenFailure(opened);
    session.SetFamily(pellum::FamilyTSPL);
    if (InList(session, "HaveTwoProtocol"))
        session.SetFamily(IdentityQueries::QueryEmulation(session).ValueOr(
            IdentityQueries::FallbackEmulation(session)));
    return {};
}

pellum::Result<void> PrintConfigPage(pellum::PrinterSession& session) {
    if (InList(session, "GDS"))
        return KeyValueDo(session, "configguration_page");
    if (IsFamily(session, pellum::FamilyESC))
        return SendAndClose(session, InList(session, "Maple_ParameterSetting") ? kConfigPageEscMaple
                                                                               : kConfigPageEsc);
    const std::int32_t rc = session.Tspl().SelfTest();
    session.SetLastResult(rc);
    // Nothing follows the self-test: the port is closed rather than left
    // holding the printer's connection.
    session.Tspl().Close();
    if (rc != pellum::code::Ok)
        return pellum::Fail(rc, QStringLiteral("_Err_WriteData"));
    return {};
}

pellum::Result<void> StartLearn(pellum::PrinterSession& session) {
    if (InList(session, "GDS"))
        return KeyValueDo(session, "calibrate_sensor");
    return SendAndClose(session, kLearn);
}

pellum::Result<void> SensorGraph(pellum::PrinterSession& session) {
    auto done = KeyValueDo(session, "graph_sensor");
    session.Tspl().Close();
    return done;
}

pellum::Result<void> ModuleTest(pellum::PrinterSession& session) {
    if (InList(session, "GDS"))
        return KeyValueDo(session, "tph_test_page");
    if (IsFamily(session, pellum::FamilyTSPL))
        return SendAndClose(session, kDensityTest);
    return SendAndClose(session, InList(session, "ModelPrintOtherCMD") ? kModuleTestOther
                                                                       : kModuleTestPlain);
}

pellum::Result<void> FactoryDefault(pellum::PrinterSession& session) {
    if (InList(session, "GDS"))
        return KeyValueDo(session, "factory_default");
    return SendAndClose(session, IsFamily(session, pellum::FamilyESC) &&
                                         InList(session, "Maple_ParameterSetting")
                                     ? kFactoryEscMaple
                                     : kFactory);
}

pellum::Result<void> EnterFirmwareUpdateMode(pellum::PrinterSession& session) {
    if (InList(session, "DFUWithoutCMD"))
        return {};
    const std::int32_t opened = session.Tspl().Open(session.Port());
    session.SetLastResult(opened);
    if (!Opened(opened))
        return OpenFailure(opened);
    return SendAndClose(session, kDfuMode);
}

} // namespace ServiceFunctions
