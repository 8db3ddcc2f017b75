#include "diagnostics/GuiExchangeLog.h"

#include "core/Localization.h"
#include "gui/GuiLanguage.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace pellum {

namespace {

QString Text(const char* key) {
    return lang::LangText(QLatin1String(key));
}

} // namespace

ExchangeLogHub& ExchangeLogHub::Instance() {
    static ExchangeLogHub* hub = new ExchangeLogHub;
    return *hub;
}

ExchangeLogHub::ExchangeLogHub() : m_writer([this](const QString& line) { Add(line); }) {}

void ExchangeLogHub::Install(TimingPolicy timing) {
    m_writer.Begin(timing);
    SetDefaultsForNewSessions({timing, &m_writer});
}

void ExchangeLogHub::Add(const QString& line) {
    quint64 serial = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.append(line);
        if (m_lines.size() > kMaxLines)
            m_lines.remove(0, m_lines.size() - kMaxLines);
        serial = ++m_serial;
    }
    // Sessions on worker threads: the window hears of the line on its own.
    QMetaObject::invokeMethod(
        this, [this, line, serial] { emit LineAdded(line, serial); }, Qt::QueuedConnection);
}

QStringList ExchangeLogHub::Lines(quint64* serial) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (serial)
        *serial = m_serial;
    return m_lines;
}

void ExchangeLogHub::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

T_frmExchangeLog::T_frmExchangeLog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("T_frmExchangeLog"));
    setWindowTitle(Text("FormExchangeLog_Caption"));
    m_view = new QPlainTextEdit(this);
    m_view->setObjectName(QStringLiteral("mmoLog"));
    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_view->setMaximumBlockCount(ExchangeLogHub::kMaxLines);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_view->setFont(mono);
    m_btnSave = new QPushButton(Text("FormExchangeLog_btnSave"), this);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    m_btnClear = new QPushButton(Text("FormExchangeLog_btnClear"), this);
    m_btnClear->setObjectName(QStringLiteral("btnClear"));
    m_btnClose = new QPushButton(lang::Msg(QStringLiteral("_Close")), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnSave);
    buttons->addWidget(m_btnClear);
    buttons->addStretch();
    buttons->addWidget(m_btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    layout->addLayout(buttons);
    resize(760, 420);

    ExchangeLogHub& hub = ExchangeLogHub::Instance();
    // The lines so far, then each new one (a line announced before the
    // window opened is already among the first).
    m_view->setPlainText(hub.Lines(&m_shown).join(QLatin1Char('\n')));
    connect(&hub, &ExchangeLogHub::LineAdded, this, [this](const QString& line, quint64 serial) {
        if (serial <= m_shown)
            return;
        m_shown = serial;
        m_view->appendPlainText(line);
    });
    connect(m_btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(m_btnClear, &QPushButton::clicked, this, [this] {
        ExchangeLogHub::Instance().Clear();
        m_view->clear();
    });
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::close);
    lang::ApplyLanguageFont(this);
    m_view->setFont(mono);
}

bool T_frmExchangeLog::SaveTo(const QString& path, QString* error) const {
    QSaveFile file(path);
    const QByteArray text = (m_view->toPlainText() + QLatin1Char('\n')).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void T_frmExchangeLog::btnSaveClick() {
    const QString path = QFileDialog::getSaveFileName(this, Text("FormExchangeLog_btnSave"),
                                                      QStringLiteral("exchange.log"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveTo(path, &error))
        lang::ErrorBox(Text("FormExchangeLog_SaveFailed").replace(QStringLiteral("%1"), error));
}

GuiExchangeControls::GuiExchangeControls(QWidget* parent, PrinterSession* session)
    : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("pnlExchange"));
    m_btnLog = new QPushButton(this);
    m_btnLog->setObjectName(QStringLiteral("btnExchangeLog"));
    m_timing = new QComboBox(this);
    m_timing->setObjectName(QStringLiteral("cmbTiming"));
    m_timing->addItems({QString(), QString()});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_btnLog);
    layout->addWidget(m_timing);
    connect(m_timing, &QComboBox::currentIndexChanged, this,
            [this](int index) { TimingChanged(index); });
    connect(m_btnLog, &QPushButton::clicked, this, [this] {
        if (!m_window) {
            m_window = new T_frmExchangeLog(window());
            m_window->setAttribute(Qt::WA_DeleteOnClose);
            connect(m_window, &QObject::destroyed, this, [this] { m_window = nullptr; });
        }
        m_window->show();
        m_window->raise();
    });
}

void GuiExchangeControls::Start() {
    const TimingPolicy timing = ReadTimingSetting();
    ExchangeLogHub::Instance().Install(timing);
    if (m_session) {
        m_session->SetTiming(timing);
        m_session->SetObserver(DefaultsForNewSessions().observer);
    }
    QSignalBlocker block(m_timing);
    m_timing->setCurrentIndex(timing == TimingPolicy::Reply ? 1 : 0);
    connect(
        m_timing, &QComboBox::currentIndexChanged, this,
        [this](int index) { TimingChanged(index); }, Qt::UniqueConnection);
}

void GuiExchangeControls::InitLanguage() {
    m_btnLog->setText(Text("FormMain_Label_btnExchangeLog"));
    m_timing->setItemText(0, Text("FormMain_Label_TimingFixed"));
    m_timing->setItemText(1, Text("FormMain_Label_TimingReply"));
    m_timing->setToolTip(Text("FormMain_Label_TimingHint"));
}

void GuiExchangeControls::TimingChanged(int index) {
    const TimingPolicy timing = index == 1 ? TimingPolicy::Reply : TimingPolicy::Fixed;
    // The log says from where on the new policy holds.
    ExchangeLogHub::Instance().Install(timing);
    if (m_session)
        m_session->SetTiming(timing);
    QString error;
    if (!WriteTimingSetting(timing, &error))
        lang::ErrorBox(Text("FormExchangeLog_SaveFailed").replace(QStringLiteral("%1"), error));
}

} // namespace pellum
