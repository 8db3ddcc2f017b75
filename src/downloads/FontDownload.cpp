#include "downloads/FontDownload.h"

#include "core/Family.h"
#include "core/Localization.h"
#include "core/PrinterSession.h"
#include "platform/AnsiCodec.h"
#include "platform/Delay.h"
#include "settings/PrinterCMD.h"

namespace FontDownload {

const QStringList& UserFontEncodings() {
    static const QStringList items = {QStringLiteral("GBK"), QStringLiteral("BIG5"),
                                      QStringLiteral("JIS"), QStringLiteral("EUC"),
                                      QStringLiteral("ASCII")};
    return items;
}

QByteArray FontTestJob(std::int32_t family, const QString& font, const QString& text,
                       const QString& width, const QString& height) {
    const QString q = QStringLiteral("\"");
    QString job;
    switch (family) {
    case 3: // CPCL: the stored font is not referred to
        job = QStringLiteral("! 0 20 20 60 1\r\nT 9 0 8 8 ") + text +
              QStringLiteral("\r\nFORM\r\nPRINT\r\n");
        break;
    case 1: // TSPL
        job = QStringLiteral("SIZE ") + width + QStringLiteral(" mm,") + height +
              QStringLiteral(" mm\r\nCLS\r\nTEXT 10,10,") + q + font + q +
              QStringLiteral(",0,24,24,") + q + text + q + QStringLiteral("\r\nPRINT 1,1\r\n");
        break;
    case 4: // ZPL
        job = QStringLiteral("^XA\r\n^A@N,50,50,") + font +
              QStringLiteral("\r\n^FO100,100\r\n^FD") + text + QStringLiteral("^FS\r\n^XZ\r\n");
        break;
    case 5: // EPL
        job =
            QStringLiteral("N\r\nA300,10,0,1,2,2,N,") + q + text + q + QStringLiteral("\r\nP1\r\n");
        break;
    default:
        job = text + QStringLiteral("\r\n");
        break;
    }
    return pellum::ToAnsi(job);
}

bool FamilyHasFontTest(std::int32_t family) {
    return family == pellum::FamilyTSPL || family == pellum::FamilyZPL;
}

pellum::Result<void> PrintFontTest(pellum::PrinterSession& session, const QString& font,
                                   const QString& text, const QString& width,
                                   const QString& height) {
    const QByteArray job = FontTestJob(session.Family(), font, text, width, height);
    const std::int32_t rc = session.Tspl().Write(job);
    session.SetLastResult(rc);
    if (rc != 0)
        return pellum::Fail(rc, QStringLiteral("_Err_WriteData"));
    return {};
}

QString ClampPrintableWidth(const QString& width, int paperWidth) {
    int w = width.trimmed().toInt();
    if (w > paperWidth)
        w = paperWidth;
    if (w < kMinPrintable)
        w = kMinPrintable;
    return QString::number(w);
}

QString ClampPrintableHeight(const QString& height) {
    int h = height.trimmed().toInt();
    if (h > kMaxPrintableHeight)
        h = kMaxPrintableHeight;
    if (h < kMinPrintable)
        h = kMinPrintable;
    return QString::number(h);
}

pellum::Result<void> AnnounceUserFont(pellum::PrinterSession& session, const QString& encoding) {
    (void)PrinterCMD::CmdDoArg(session, QStringLiteral("userfont_download"), encoding.toLower());
    if (session.LastResult() != 0)
        return pellum::Fail(session.LastResult(), QStringLiteral("FormDownloadFont_ErrIO"),
                            encoding);
    return PacketDownload::ReadAnnouncementReply(session, encoding,
                                                 QStringLiteral("FormDownloadFont_ErrIO"));
}

UserFontSender::UserFontSender(pellum::PrinterSession& session, QByteArray data)
    : m_session(session), m_data(std::move(data)),
      m_count(PacketDownload::PacketCountFor(m_data.size())) {}

pellum::Result<UserFontSender::State> UserFontSender::Step() {
    using namespace PacketDownload;
    const QByteArray packet = BuildDownloadPacket(m_data, m_offset, std::uint32_t(m_index),
                                                  PacketFill::UserFont, kPacketSize);
    const std::int32_t index = m_index;
    const pellum::Result<void> sent = SendPacket(
        m_session, packet, index, m_count, index == 0 ? kWaitAfterFirstPacket : kWaitAfterPacket,
        QStringLiteral("FormDownloadFont_ErrIO"), [this] {
            m_offset += kPacketSize;
            ++m_index;
            if (onPacket)
                onPacket(m_index);
        });
    if (!sent)
        return sent.Error();
    if (m_index < m_count)
        return State::Continue;
    m_session.Tspl().Close();
    return State::Done;
}

} // namespace FontDownload
