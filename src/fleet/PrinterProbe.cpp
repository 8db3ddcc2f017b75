// The identity probe: one session, the identity questions in an order that
// lets a silent printer cost a single read time-out, then the port closed.
#include "fleet/PrinterProbe.h"

#include "core/Family.h"
#include "core/Localization.h"
#include "core/ModelLists.h"
#include "core/ProgramFiles.h"
#include "core/TextTools.h"
#include "settings/IdentityQueries.h"

#include <QElapsedTimer>

namespace pellum::fleet {

namespace {

bool IsKeyValueModel(const QString& model) {
    return models::ModelIn(QStringLiteral("GDS"), model);
}

// A model of the block family whose version reply may carry a fourth byte:
// asking as this model reads up to four bytes, so neither reply length
// leaves a byte behind in the line.
QString ProbeModelForBlockPrinters() {
    const QStringList listed =
        models::ModelListValue(QStringLiteral("VersionLength4")).split(QLatin1Char(','));
    for (const QString& model : listed)
        if (!model.isEmpty() && !IsKeyValueModel(model))
            return model;
    return QString();
}

// The first key-value model of the catalogue, for asking a printer of
// unknown model the key-value questions.
QString ProbeModelForKeyValuePrinters() {
    return models::ModelListValue(QStringLiteral("GDS")).section(QLatin1Char(','), 0, 0);
}

// The version text when the printer answered, empty when it did not.
QString AnsweredVersion(PrinterSession& session, bool keyValue) {
    const QString version = IdentityQueries::ReadFirmwareVersion(session).ValueOr(QString());
    if (keyValue)
        return version;
    // A block printer's version is three or four raw bytes, shown as "V a.b.c".
    return version.startsWith(QLatin1String("V ")) ? version : QString();
}

} // namespace

QString EmulationName(std::int32_t emulation) {
    switch (emulation) {
    case -1:
        return QString();
    case FamilyESC:
        return QStringLiteral("ESC");
    case FamilyTSPL:
        return QStringLiteral("TSPL");
    case FamilyCPCL:
        return QStringLiteral("CPCL");
    case FamilyZPL:
        return QStringLiteral("ZPL");
    case FamilyEPL:
        return QStringLiteral("EPL");
    default:
        return QString::number(emulation);
    }
}

bool AskIdentity(PrinterSession& session, PrinterIdentity* identity) {
    const bool keyValue = IsKeyValueModel(session.Model());
    identity->firmware = AnsweredVersion(session, keyValue);
    if (identity->firmware.isEmpty())
        return false;
    identity->emulation = IdentityQueries::QueryEmulation(session).ValueOr(
        IdentityQueries::FallbackEmulation(session));
    if (keyValue) {
        switch (identity->emulation) {
        case FamilyTSPL:
            identity->modelAnswer = QStringLiteral("TSC");
            break;
        case FamilyEPL:
            identity->modelAnswer = QStringLiteral("EPL");
            break;
        default:
            identity->modelAnswer = QStringLiteral("ZPL");
            break;
        }
    }
    identity->serial = IdentityQueries::ReadSerialNumber(session).ValueOr(QString());
    identity->online = true;
    identity->seenAt = QDateTime::currentDateTime();
    return true;
}

ModelFit CheckModelFit(PrinterSession& session, PrinterIdentity* identity) {
    const QString chosen = session.Model();
    const bool keyValue = IsKeyValueModel(chosen);
    if (AskIdentity(session, identity)) {
        // A model that speaks one language answers the TSPL class (TSPL, ZPL,
        // EPL); only the two-language models may report ESC or CPCL.
        const bool twoLanguages = models::ModelIn(QStringLiteral("HaveTwoProtocol"), chosen);
        const std::int32_t e = identity->emulation;
        const bool tsplClass = e == FamilyTSPL || e == FamilyZPL || e == FamilyEPL;
        const bool known = tsplClass || e == FamilyESC || e == FamilyCPCL;
        if (!keyValue && (!known || (!twoLanguages && !tsplClass)))
            return ModelFit::OtherEmulation;
        if (!keyValue) {
            // Key-value printers answer the block models' short questions as
            // well; only they answer a key-value question.
            session.SetModel(ProbeModelForKeyValuePrinters());
            const QString keyValueVersion = AnsweredVersion(session, true);
            session.SetModel(chosen);
            if (!keyValueVersion.isEmpty()) {
                identity->firmware = keyValueVersion;
                return ModelFit::AnswersKeyValue;
            }
        }
        return ModelFit::Fits;
    }
    session.SetModel(keyValue ? ProbeModelForBlockPrinters() : ProbeModelForKeyValuePrinters());
    const bool other = AskIdentity(session, identity);
    session.SetModel(chosen);
    if (!other)
        return ModelFit::NoAnswer;
    return keyValue ? ModelFit::AnswersBlock : ModelFit::AnswersKeyValue;
}

QString LibraryModelOf(const QString& model) {
    const QString library =
        text::ReadIniString(files::kMapFile, QStringLiteral("Map"), model.trimmed());
    return library.isEmpty() ? files::kDefaultSdkModel : library;
}

PrinterIdentity ProbePrinter(const PrinterTarget& target) {
    QElapsedTimer clock;
    clock.start();
    PrinterIdentity identity;
    auto finish = [&] {
        identity.elapsedMs = clock.elapsed();
        return identity;
    };

    PrinterTarget asked = target;
    asked.family = FamilyTSPL;
    const bool modelKnown = !target.model.trimmed().isEmpty();
    if (!modelKnown)
        asked.model = ProbeModelForBlockPrinters();
    if (asked.libraryModel.isEmpty())
        asked.libraryModel = LibraryModelOf(asked.model);

    PrinterSession session(asked);
    const std::int32_t created = session.Tspl().Create(session.LibraryModel());
    if (created != 0) {
        identity.error = Fail(created, QStringLiteral("_Err_CreatePrinter"));
        return finish();
    }
    const std::int32_t opened = session.Tspl().Open(session.Port());
    session.SetLastResult(opened);
    if (opened != 0 && opened != 5) {
        identity.error = Fail(opened, QStringLiteral("_Err_OpenPort"), target.port);
        return finish();
    }

    if (!AskIdentity(session, &identity) && !modelKnown) {
        // No block-model answer: perhaps a key-value printer.
        session.SetModel(ProbeModelForKeyValuePrinters());
        AskIdentity(session, &identity);
    }
    session.Tspl().Close();
    if (!identity.online) {
        identity.emulation = -1;
        identity.error = Fail(code::Timeout, QStringLiteral("_Fleet_NoReply"), target.port);
    }
    return finish();
}

} // namespace pellum::fleet
