#include "core/PrinterSession.h"

#include "core/ExchangeLog.h"
#include "platform/Delay.h"

namespace pellum {

connection::LibraryId LibraryForFamily(std::int32_t family) {
    if (family == FamilyESC)
        return connection::LibraryId::ESC;
    if (family == FamilyCPCL)
        return connection::LibraryId::CPCL;
    return connection::LibraryId::TSPL;
}

QString TimingName(TimingPolicy timing) {
    return timing == TimingPolicy::Reply ? QStringLiteral("reply") : QStringLiteral("fixed");
}

bool ParseTiming(const QString& text, TimingPolicy* timing) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("fixed"))
        *timing = TimingPolicy::Fixed;
    else if (t == QLatin1String("reply"))
        *timing = TimingPolicy::Reply;
    else
        return false;
    return true;
}

void PrinterSession::WaitBeforeReply(int ms) const {
    if (Timing() == TimingPolicy::Fixed)
        Delay(ms);
}

void PrinterSession::SetObserver(ExchangeObserver* observer) {
    m_observer = observer;
    m_tspl.SetObserver(observer);
    m_cpcl.SetObserver(observer);
    m_esc.SetObserver(observer);
}

PrinterSession::PrinterSession(PrinterTarget target)
    : m_target(std::move(target)), m_family(m_target.family) {
    SetLibraryModel(m_target.libraryModel);
    const SessionDefaults defaults = DefaultsForNewSessions();
    SetTiming(defaults.timing);
    SetObserver(defaults.observer);
}

void PrinterSession::SetLibraryModel(const QString& libraryModel) {
    m_target.libraryModel = libraryModel;
    // Each library's printer object is created by the first open.
    m_tspl.SetModelForOpen(libraryModel);
    m_cpcl.SetModelForOpen(libraryModel);
    m_esc.SetModelForOpen(libraryModel);
}

void PrinterSession::SetTarget(PrinterTarget target) {
    m_tspl.Destroy();
    m_cpcl.Destroy();
    m_esc.Destroy();
    portHeld = false;
    m_target = std::move(target);
    m_family = m_target.family;
    SetLibraryModel(m_target.libraryModel);
}

connection::Backend& PrinterSession::Lib() {
    switch (LibraryForFamily(m_family.load())) {
    case connection::LibraryId::ESC:
        return m_esc;
    case connection::LibraryId::CPCL:
        return m_cpcl;
    case connection::LibraryId::TSPL:
        break;
    }
    return m_tspl;
}

} // namespace pellum
