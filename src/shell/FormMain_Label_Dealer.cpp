#include "shell/FormMain_Label_Dealer.h"

#include "settings/SettingsTables.h"

#include "core/Family.h"
#include "core/Localization.h"
#include "core/ModelLists.h"
#include "core/PrinterSession.h"
#include "core/ProgramFiles.h"
#include "core/Result.h"
#include "core/TextTools.h"
#include "diagnostics/GuiExchangeLog.h"
#include "fleet/PrinterProbe.h"
#include "gui/GuiBusy.h"
#include "gui/GuiLanguage.h"
#include "gui/GuiWindowRegistry.h"
#include "platform/ProgramFolder.h"
#include "settings/IdentityQueries.h"
#include "settings/PrinterCMD.h"
#include "settings/ServiceFunctions.h"
#include "shell/FormFindPrinters.h"
#include "shell/FormPrinterManage_Label.h"
#include "shell/GuiQtTranslations.h"
#include "shell/PrinterNames.h"
#include "shell/StartUp.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <utility>

namespace {

constexpr int kListTop = 30;
constexpr int kListHeight = 160;
constexpr int kGroupTop = 200;
constexpr int kQuitHeight = 34;
// Status probes at once; each holds one port for a few seconds at most.
constexpr int kStatusThreads = 8;

// "text:code (meaning)": the libraries' meaning of the code goes with it.
QString ErrOpenPort(std::int32_t code) {
    return pellum::Fail(code, QStringLiteral("_Err_OpenPort")).Text();
}

bool Usable(std::int32_t openCode) {
    return openCode == 0 || openCode == 5;
}

// A status template with %1 .. %4 filled in one pass, so that a model name or
// port string holding "%2" stays as it is.
QString FillStatusTemplate(const QString& pattern, const QStringList& values) {
    QString text;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const int n = pattern[i + 1].digitValue();
            if (n >= 1 && n <= values.size()) {
                text += values[n - 1];
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}

// The reason of a failed step: the message and the result code with its
// meaning.
QString Reason(const char* messageKey, std::int32_t code) {
    return pellum::Failure{code, QLatin1String(messageKey), QString()}.Text();
}

template <typename W> W* Make(QWidget* parent, const char* name) {
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Rows drawn by the window: selected rows white on navy, the others black on
// white; each column's text starts at the left edge of its column.
class GuiPrinterRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->save();
        painter->fillRect(option.rect, T_frmMain_Label_Dealer::RowBackgroundColour(selected));
        painter->setPen(T_frmMain_Label_Dealer::RowTextColour(selected));
        painter->setFont(option.font);
        const QRect text = option.rect.adjusted(2, 0, -1, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        // The status at a glance, in the free right end of the port-type
        // column: green online, red offline, grey while it is asked.
        if (index.column() == T_frmMain_Label_Dealer::ColPortType) {
            const QColor mark = T_frmMain_Label_Dealer::StatusMarkColour(
                index.siblingAtColumn(T_frmMain_Label_Dealer::ColStatus)
                    .data(Qt::UserRole)
                    .toInt());
            if (mark.isValid()) {
                constexpr int kMark = 8;
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(mark);
                painter->drawEllipse(option.rect.right() - kMark - 6,
                                     option.rect.center().y() - kMark / 2, kMark, kMark);
            }
        }
        painter->restore();
    }
};

} // namespace

QString ChooseSettingsWindow(const QString& model,
                             const std::function<bool(const QString& version)>& firmwareAtLeast) {
    return SettingsTables::WindowClassForModel(model, firmwareAtLeast);
}

QString FirmwareToolPath() {
    return pellum::files::ProgramFolder + QStringLiteral("FWUpdate/Dfu Update Tool");
}

QString FindFirmwareTool() {
    const QString base = FirmwareToolPath();
    for (const QString& path : {base, base + QStringLiteral(".exe")}) {
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

FirmwareToolStart StartFirmwareTool() {
    const QString path = FindFirmwareTool();
    if (path.isEmpty())
        return FirmwareToolStart::Missing;
    const QFileInfo info(path);
    if (info.isExecutable()) {
        // Detached, no shell: the name with its spaces is one argument.
        return QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath())
                   ? FirmwareToolStart::Started
                   : FirmwareToolStart::Failed;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()))
               ? FirmwareToolStart::HandedToDesktop
               : FirmwareToolStart::Failed;
}

T_frmMain_Label_Dealer::T_frmMain_Label_Dealer(const QStringList& arguments,
                                               const QString& programFolder, QWidget* parent)
    : QWidget(parent), m_programFolder(programFolder) {
    setObjectName(QStringLiteral("T_frmMain_Label_Dealer"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    pellum::lang::ApplyCommandLineSwitch(arguments);

    lblPrinterList = Make<QLabel>(this, "lblPrinterList");
    lblPrinterList->setGeometry(12, 8, 345, 20);
    lvPrinterList = Make<QTreeWidget>(this, "lvPrinterList");
    lvPrinterList->setGeometry(12, kListTop, 345, kListHeight);
    lvPrinterList->setColumnCount(ColumnCount);
    lvPrinterList->setHeaderHidden(true);
    lvPrinterList->setRootIsDecorated(false);
    lvPrinterList->setItemsExpandable(false);
    lvPrinterList->setUniformRowHeights(true);
    lvPrinterList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvPrinterList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPrinterList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPrinterList->setAllColumnsShowFocus(true);
    lvPrinterList->header()->setStretchLastSection(false);
    lvPrinterList->setColumnWidth(0, 120);
    lvPrinterList->setColumnWidth(1, 80);
    lvPrinterList->setColumnWidth(2, 141);
    // The name and status columns follow the entry's own three.
    lvPrinterList->setColumnWidth(ColName, 120);
    lvPrinterList->setColumnWidth(ColStatus, 80);
    lvPrinterList->setColumnWidth(ColEmulation, 70);
    lvPrinterList->setColumnWidth(ColFirmware, 90);
    lvPrinterList->setColumnWidth(ColSerial, 120);
    lvPrinterList->setColumnWidth(ColLastSeen, 140);
    m_statusPool.setMaxThreadCount(kStatusThreads);
    actRefresh = new QAction(this);
    actRefresh->setObjectName(QStringLiteral("actRefresh"));
    actRefresh->setShortcut(QKeySequence::Refresh);
    actFindPrinters = new QAction(this);
    actFindPrinters->setObjectName(QStringLiteral("actFindPrinters"));
    lvPrinterList->addAction(actRefresh);
    lvPrinterList->addAction(actFindPrinters);
    lvPrinterList->setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(actRefresh);
    connect(actRefresh, &QAction::triggered, this, [this] { actRefreshClick(); });
    connect(actFindPrinters, &QAction::triggered, this, [this] { actFindPrintersClick(); });
    lvPrinterList->setItemDelegate(new GuiPrinterRowDelegate(lvPrinterList));

    auto sideButton = [this](const char* name, int top) {
        auto* b = Make<QPushButton>(this, name);
        b->setGeometry(370, top, 121, 34);
        return b;
    };
    btnAddPrinter = sideButton("btnAddPrinter", kListTop);
    btnModifyPrinter = sideButton("btnModifyPrinter", kListTop + 42);
    btnDeletePrinter = sideButton("btnDeletePrinter", kListTop + 84);
    btnConnectTest = sideButton("btnConnectTest", kListTop + 126);

    gpbFunction = Make<QGroupBox>(this, "gpbFunction");
    gpbFunction->setGeometry(10, kGroupTop, 482, 5 * kRowPitch + 30);
    auto functionButton = [this](const char* name) {
        auto* b = Make<QPushButton>(gpbFunction, name);
        b->resize(kButtonWidth, kButtonHeight);
        return b;
    };
    btnPrinterInformation = functionButton("btnPrinterInformation");
    btnPrintText = functionButton("btnPrintText");
    btnPrintConfigInfo = functionButton("btnPrintConfigInfo");
    btnParameterSetting = functionButton("btnParameterSetting");
    btnModelTest = functionButton("btnModelTest");
    btnFactorySetting = functionButton("btnFactorySetting");
    btnStartLearn = functionButton("btnStartLearn");
    Button3 = functionButton("Button3");
    Button1 = functionButton("Button1");
    Button2 = functionButton("Button2");
    btnLabelSensorPrintImage = functionButton("btnLabelSensorPrintImage");
    btnCommandTest = functionButton("btnCommandTest");
    btnDFU = functionButton("btnDFU");
    btnQuit = Make<QPushButton>(this, "btnQuit");
    btnQuit->setGeometry(kClientWidth - 12 - 121, kGroupTop + 5 * kRowPitch + 40, 121, kQuitHeight);
    // The status line takes the room below the quit button.
    lblStatus = Make<QLabel>(this, "lblStatus");
    lblStatus->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    lblStatus->setTextFormat(Qt::PlainText);
    PlaceStatusLine();
    pnlExchange = new pellum::GuiExchangeControls(this, &m_session);
    pnlExchange->setGeometry(10, btnQuit->y(), 300, kQuitHeight);
    setFixedSize(kClientWidth, kGroupTop + 5 * kRowPitch + kQuitHeight + 80);

    m_editor = new T_frmPrinterManage_Label(this);
    m_runEditor = [](T_frmPrinterManage_Label& editor) {
        editor.exec();
        return editor.saved;
    };

    connect(lvPrinterList, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_selecting)
            lvPrinterListClick();
    });
    connect(btnAddPrinter, &QPushButton::clicked, this, [this] { btnAddPrinterClick(); });
    connect(btnModifyPrinter, &QPushButton::clicked, this, [this] { btnModifyPrinterClick(); });
    connect(btnDeletePrinter, &QPushButton::clicked, this, [this] { btnDeletePrinterClick(); });
    connect(btnConnectTest, &QPushButton::clicked, this, [this] { btnConnectTestClick(); });
    connect(btnParameterSetting, &QPushButton::clicked, this,
            [this] { btnParameterSettingClick(); });
    connect(btnCommandTest, &QPushButton::clicked, this, [this] { btnCommandTestClick(); });
    connect(btnDFU, &QPushButton::clicked, this, [this] { btnDFUClick(); });
    connect(btnQuit, &QPushButton::clicked, this, [this] { btnQuitClick(); });
    for (QPushButton* b :
         {btnPrinterInformation, btnPrintText, btnPrintConfigInfo, btnModelTest, btnFactorySetting,
          btnStartLearn, Button3, Button1, Button2, btnLabelSensorPrintImage})
        connect(b, &QPushButton::clicked, this, [this, b] { MouseClick(b); });
}

T_frmMain_Label_Dealer::~T_frmMain_Label_Dealer() {
    m_statusPool.clear();
    m_statusPool.waitForDone();
}

QColor T_frmMain_Label_Dealer::StatusMarkColour(int state) {
    switch (state) {
    case StatusChecking:
        return QColor(160, 160, 160);
    case StatusOnline:
        return QColor(0, 170, 0);
    case StatusOffline:
        return QColor(210, 0, 0);
    default:
        return QColor();
    }
}

QColor T_frmMain_Label_Dealer::RowTextColour(bool selected) {
    return selected ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

QColor T_frmMain_Label_Dealer::RowBackgroundColour(bool selected) {
    return selected ? QColor(0, 0, 128) : QColor(255, 255, 255);
}

void T_frmMain_Label_Dealer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

void T_frmMain_Label_Dealer::closeEvent(QCloseEvent* event) {
    // A running exchange still uses the session: the window closes when it
    // has ended (its time is bounded).
    if (pellum::gui::Busy()) {
        event->ignore();
        pellum::gui::WhenIdle(this, [this] { close(); });
        return;
    }
    QWidget::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}

void T_frmMain_Label_Dealer::FormShow() {
    StartUp::InitialiseFolders(m_programFolder);
    StartUp::InitialiseLanguage();
    pellum::InstallQtTranslations(pellum::lang::LanguageId);
    QStringList problems;
    if (m_loadLibraries)
        problems = StartUp::LoadLibraries();
    setWindowIcon(QIcon(pellum::files::IconPath()));
    m_session.SetFamily(pellum::FamilyTSPL);
    pnlExchange->Start();
    InitLanguage();
    LoadPrinterList();
    UpdateDeleteButton();
    pellum::lang::ApplyLanguageFont(this);
    PlaceStatusLine(); // the font fitting sizes labels to their texts
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    if (!problems.isEmpty())
        QTimer::singleShot(0, this, [problems] { pellum::lang::ErrorBox(problems.join('\n')); });
    if (m_statusOnShow)
        actRefreshClick();
}

void T_frmMain_Label_Dealer::InitLanguage() {
    using pellum::lang::LangText;
    setWindowTitle(LangText(QStringLiteral("FormMain_Label_Caption")) + QStringLiteral("  ") +
                   pellum::text::ReadIniString(pellum::files::kLanguageFile,
                                               QStringLiteral("Global"),
                                               QStringLiteral("_Version")));
    lblPrinterList->setText(LangText(QStringLiteral("FormMain_Label_lblPrinterList")));
    btnAddPrinter->setText(LangText(QStringLiteral("FormMain_Label_btnAddPrinter")));
    btnModifyPrinter->setText(LangText(QStringLiteral("FormMain_Label_btnModifyPrinter")));
    btnDeletePrinter->setText(LangText(QStringLiteral("FormMain_Label_btnDeletePrinter")));
    btnConnectTest->setText(LangText(QStringLiteral("FormMain_Label_btnConnectTest")));
    gpbFunction->setTitle(LangText(QStringLiteral("FormMain_Label_gpbFunction")));
    btnPrinterInformation->setText(
        LangText(QStringLiteral("FormMain_Label_btnPrinterInformation")));
    btnPrintText->setText(LangText(QStringLiteral("FormMain_Label_btnPrintText")));
    btnPrintConfigInfo->setText(LangText(QStringLiteral("FormMain_Label_btnPrintConfigInfo")));
    btnStartLearn->setText(LangText(QStringLiteral("FormMain_Label_btnStartLearn")));
    btnModelTest->setText(LangText(QStringLiteral("FormMain_Label_btnModelTest")));
    btnParameterSetting->setText(LangText(QStringLiteral("FormMain_Label_btnParameterSetting")));
    btnFactorySetting->setText(LangText(QStringLiteral("FormMain_Label_btnFactorySetting")));
    Button1->setText(LangText(QStringLiteral("FormMain_Label_btnDLF")));
    Button2->setText(LangText(QStringLiteral("FormMain_Label_btnDLFile")));
    Button3->setText(LangText(QStringLiteral("FormMain_Label_btnDLUF")));
    btnLabelSensorPrintImage->setText(
        LangText(QStringLiteral("FormMain_Label_btnLabelSensorPrintImage")));
    btnCommandTest->setText(LangText(QStringLiteral("FormMain_Label_btnCommandTest")));
    btnDFU->setText(LangText(QStringLiteral("FormMain_Label_btnDFU")));
    btnQuit->setText(LangText(QStringLiteral("FormMain_Label_btnQuit")));
    pnlExchange->InitLanguage();
    actRefresh->setText(LangText(QStringLiteral("FormMain_Label_actRefresh")));
    actFindPrinters->setText(LangText(QStringLiteral("FormMain_Label_actFindPrinters")));
    m_msgDeletePrinter = LangText(QStringLiteral("FormMain_Label_MSGDeletePrinter"));
    m_msgRestore = LangText(QStringLiteral("FormMain_Label_MSGRestore"));
    m_msgNotAvailable = LangText(QStringLiteral("FormMain_Label_MSGNotAvailable"));
    pellum::lang::ReadLanguageFont();
    pellum::models::CacheModelLists();
}

void T_frmMain_Label_Dealer::LoadPrinterList() {
    m_selecting = true;
    lvPrinterList->clear();
    const QHash<QString, QString> names = PrinterNames::ReadNames(PrinterNames::FilePath());
    for (const PrinterList::Entry& e : PrinterList::LoadPrinterList()) {
        auto* item = new QTreeWidgetItem(lvPrinterList);
        item->setText(0, e.model);
        item->setText(1, e.portType);
        item->setText(2, e.port);
        item->setText(ColName, PrinterNames::NameOf(names, e));
        // A reloaded list keeps the status found so far.
        const auto known = m_status.constFind(PrinterList::EntryLine(e));
        if (known != m_status.cend())
            FillStatus(item, *known);
    }
    m_selecting = false;
    m_lastRow = 0;
    SelectRow(0);
    lvPrinterListClick();
    UpdateEnabledState();
}

int T_frmMain_Label_Dealer::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = lvPrinterList->selectedItems();
    return selected.isEmpty() ? -1 : lvPrinterList->indexOfTopLevelItem(selected.first());
}

void T_frmMain_Label_Dealer::SelectRow(int row) {
    QTreeWidgetItem* item = lvPrinterList->topLevelItem(row);
    if (item == nullptr)
        return;
    m_selecting = true;
    lvPrinterList->setCurrentItem(item);
    item->setSelected(true);
    m_selecting = false;
}

void T_frmMain_Label_Dealer::lvPrinterListClick() {
    const int row = SelectedRow();
    if (row < 0) {
        SelectRow(m_lastRow);
        return;
    }
    m_lastRow = row;
    const QTreeWidgetItem* item = lvPrinterList->topLevelItem(row);
    pellum::PrinterTarget printer;
    printer.model = item->text(0);
    printer.libraryModel =
        pellum::text::ReadIniString(pellum::files::kMapFile, QStringLiteral("Map"), printer.model);
    if (printer.libraryModel.isEmpty())
        printer.libraryModel = pellum::files::kDefaultSdkModel;
    printer.port = item->text(2);
    m_session.SetTarget(printer);
    PlaceFunctionButtons();

    const std::int32_t rc = m_session.Tspl().Create(m_session.LibraryModel());
    m_session.SetLastResult(rc);
    if (rc != 0)
        pellum::lang::ErrorBox(
            pellum::lang::WithCode(pellum::lang::Msg(QStringLiteral("_Err_CreatePrinter")), rc));
}

bool T_frmMain_Label_Dealer::ModelIn(const char* listKey) const {
    return !m_session.Model().isEmpty() &&
           pellum::models::ModelIn(QLatin1String(listKey), m_session.Model());
}

void T_frmMain_Label_Dealer::PlaceFunctionButtons() {
    const struct {
        QPushButton* button;
        bool shown;
    } order[] = {
        {btnPrinterInformation, true},
        {btnPrintText, true},
        {btnPrintConfigInfo, true},
        {btnParameterSetting, true},
        {btnModelTest, true},
        {btnFactorySetting, true},
        {btnStartLearn, !ModelIn("NIsbtnStartLearn")},
        {Button3, ModelIn("x1")},
        {Button1, ModelIn("IsbtnDLFont")},
        {Button2, ModelIn("IsbtnDLFile")},
        {btnLabelSensorPrintImage, ModelIn("IsbtnLabelSensorPrintImage")},
        {btnCommandTest, true},
        {btnDFU, true},
    };
    int k = 0;
    for (const auto& b : order) {
        if (!b.shown) {
            b.button->hide();
            continue;
        }
        b.button->move(k % 2 == 0 ? kLeftColumn : kRightColumn, (k / 2) * kRowPitch + kFirstRowTop);
        b.button->show();
        ++k;
    }
    const int rows = k / 2 + k % 2;
    gpbFunction->resize(gpbFunction->width(), rows * kRowPitch + 30);
    btnQuit->move(btnQuit->x(), gpbFunction->y() + rows * kRowPitch + 40);
    pnlExchange->move(pnlExchange->x(), btnQuit->y());
    PlaceStatusLine();
    // The formula gives the client area: the frame is the window manager's.
    setFixedSize(kClientWidth, gpbFunction->y() + rows * kRowPitch + btnQuit->height() + 80);
}

void T_frmMain_Label_Dealer::UpdateDeleteButton() {
    btnDeletePrinter->setEnabled(lvPrinterList->topLevelItemCount() > 1);
}

void T_frmMain_Label_Dealer::UpdateEnabledState() {
    // With no printer at all (no list and no model catalogue) only adding
    // and quitting make sense.
    const bool any = lvPrinterList->topLevelItemCount() > 0;
    btnModifyPrinter->setEnabled(any);
    btnConnectTest->setEnabled(any);
    gpbFunction->setEnabled(any);
    UpdateDeleteButton();
}

void T_frmMain_Label_Dealer::ShowEditor(const QString& mode) {
    if (SelectedRow() < 0)
        SelectRow(m_lastRow);
    T_frmPrinterManage_Label& editor = *m_editor;
    editor.mode = mode;
    editor.entryName.clear();
    if (mode == QLatin1String("Modify")) {
        const QTreeWidgetItem* item = lvPrinterList->topLevelItem(m_lastRow);
        if (item == nullptr)
            return;
        editor.entryIndex = m_lastRow;
        editor.model = item->text(0);
        editor.portType = item->text(1);
        editor.portString = item->text(2);
        editor.entryName = item->text(ColName);
    }
    const int remembered = m_lastRow;
    if (m_runEditor(editor)) {
        LoadPrinterList();
        const int row =
            mode == QLatin1String("Add") ? lvPrinterList->topLevelItemCount() - 1 : remembered;
        SelectRow(row);
        lvPrinterListClick();
    }
    UpdateEnabledState();
}

void T_frmMain_Label_Dealer::btnAddPrinterClick() {
    ShowEditor(QStringLiteral("Add"));
}

void T_frmMain_Label_Dealer::btnModifyPrinterClick() {
    ShowEditor(QStringLiteral("Modify"));
}

void T_frmMain_Label_Dealer::btnDeletePrinterClick() {
    if (SelectedRow() < 0)
        SelectRow(m_lastRow);
    const int row = SelectedRow();
    if (row < 0 || lvPrinterList->topLevelItemCount() <= 1)
        return;
    if (!pellum::lang::ConfirmBox(m_msgDeletePrinter))
        return;
    QList<PrinterList::Entry> remaining;
    for (int i = 0; i < lvPrinterList->topLevelItemCount(); ++i) {
        if (i == row)
            continue;
        const QTreeWidgetItem* item = lvPrinterList->topLevelItem(i);
        remaining.append({item->text(0), item->text(1), item->text(2)});
    }
    QString error;
    if (!PrinterList::SavePrinterList(remaining, &error)) {
        // The file still holds the row: the list shows the file as it is.
        pellum::lang::ErrorBox(error);
        return;
    }
    m_selecting = true;
    delete lvPrinterList->takeTopLevelItem(row);
    m_selecting = false;
    SelectRow(std::min(row, lvPrinterList->topLevelItemCount() - 1));
    lvPrinterListClick();
    UpdateEnabledState();
}

void T_frmMain_Label_Dealer::btnConnectTestClick() {
    if (SelectedRow() < 0)
        SelectRow(m_lastRow);
    const QString function = btnConnectTest->text();
    std::int32_t rc = 0;
    SetStatus("FormMain_Label_StatusBusy", function);
    pellum::gui::RunBusy(this, [&] { rc = m_session.Tspl().Open(m_session.Port()); });
    m_session.SetLastResult(rc);
    if (rc == 0) {
        SetStatus("FormMain_Label_StatusConnectOK", function);
        pellum::lang::InfoBox(pellum::lang::Msg(QStringLiteral("_ConnectOK")));
    } else {
        SetFailedStatus(function, Reason("_Err_OpenPort", rc));
        pellum::lang::ErrorBox(ErrOpenPort(rc));
    }
    m_session.Tspl().Close();
}

QString T_frmMain_Label_Dealer::StatusText() const {
    return lblStatus->toolTip();
}

void T_frmMain_Label_Dealer::PlaceStatusLine() {
    lblStatus->setGeometry(12, btnQuit->y() + btnQuit->height() + 6, kClientWidth - 24, 26);
}

void T_frmMain_Label_Dealer::SetStatus(const char* key, const QString& function,
                                       const QString& reason) {
    PlaceStatusLine();
    QString name = function;
    name.remove(QLatin1Char('&'));
    const QString text =
        FillStatusTemplate(pellum::lang::LangText(QLatin1String(key)),
                           {m_session.Model(), m_session.Port(), name.trimmed(), reason});
    // The whole text stays readable as the tool tip when the line is too
    // narrow for it.
    lblStatus->setToolTip(text);
    lblStatus->setText(lblStatus->fontMetrics().elidedText(
        text, Qt::ElideRight, lblStatus->contentsRect().width() - 2 * lblStatus->margin() - 4));
}

void T_frmMain_Label_Dealer::SetFailedStatus(const QString& function, const QString& reason) {
    SetStatus("FormMain_Label_StatusFailed", function, reason);
}

void T_frmMain_Label_Dealer::actRefreshClick() {
    const QString checking = pellum::lang::LangText(QStringLiteral("FormMain_Label_Checking"));
    QHash<QString, pellum::PrinterTarget> targets;
    for (int i = 0; i < lvPrinterList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvPrinterList->topLevelItem(i);
        const QString line = PrinterList::EntryLine(
            {item->text(ColModel), item->text(ColPortType), item->text(ColPort)});
        item->setText(ColStatus, checking);
        item->setData(ColStatus, Qt::UserRole, StatusChecking);
        // Entries that appear twice are asked once.
        if (!targets.contains(line))
            targets.insert(line, {item->text(ColModel), {}, item->text(ColPort)});
    }
    for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
        ++m_statusPending;
        const QString line = it.key();
        const pellum::PrinterTarget target = it.value();
        m_statusPool.start([this, line, target] {
            const pellum::fleet::PrinterIdentity identity = pellum::fleet::ProbePrinter(target);
            // The window outlives every probe (its destructor waits for them).
            QMetaObject::invokeMethod(
                this, [this, line, identity] { ShowStatus(line, identity); }, Qt::QueuedConnection);
        });
    }
}

void T_frmMain_Label_Dealer::ShowStatus(const QString& line,
                                        const pellum::fleet::PrinterIdentity& identity) {
    --m_statusPending;
    if (identity.online)
        m_lastSeen.insert(line, identity.seenAt);
    m_status.insert(line, identity);
    for (int i = 0; i < lvPrinterList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvPrinterList->topLevelItem(i);
        if (PrinterList::EntryLine(
                {item->text(ColModel), item->text(ColPortType), item->text(ColPort)}) == line)
            FillStatus(item, identity);
    }
}

void T_frmMain_Label_Dealer::FillStatus(QTreeWidgetItem* item,
                                        const pellum::fleet::PrinterIdentity& identity) {
    using pellum::lang::LangText;
    const QDateTime seen = m_lastSeen.value(PrinterList::EntryLine(
        {item->text(ColModel), item->text(ColPortType), item->text(ColPort)}));
    item->setText(ColStatus, LangText(identity.online ? QStringLiteral("FormMain_Label_Online")
                                                      : QStringLiteral("FormMain_Label_Offline")));
    item->setData(ColStatus, Qt::UserRole, identity.online ? StatusOnline : StatusOffline);
    item->setText(ColEmulation, pellum::fleet::EmulationName(identity.emulation));
    item->setText(ColFirmware, identity.firmware);
    item->setText(ColSerial, identity.serial);
    item->setText(ColLastSeen, seen.isValid() ? seen.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                              : QString());
    // The whole status in the row's tip, for the columns beyond the view.
    QStringList tip;
    tip << LangText(QStringLiteral("FormMain_Label_colStatus")) + QStringLiteral(": ") +
               item->text(ColStatus);
    if (!identity.online)
        tip << identity.error.Text();
    const std::pair<int, const char*> details[] = {{ColEmulation, "FormMain_Label_colEmulation"},
                                                   {ColFirmware, "FormMain_Label_colFirmware"},
                                                   {ColSerial, "FormMain_Label_colSerial"},
                                                   {ColLastSeen, "FormMain_Label_colLastSeen"}};
    for (const auto& [column, key] : details)
        if (!item->text(column).isEmpty())
            tip << LangText(QLatin1String(key)) + QStringLiteral(": ") + item->text(column);
    for (int c = 0; c < ColumnCount; ++c)
        item->setToolTip(c, tip.join(QLatin1Char('\n')));
}

void T_frmMain_Label_Dealer::actFindPrintersClick() {
    const bool added = m_runFinder ? m_runFinder(this) : T_frmFindPrinters::Run(this);
    if (!added)
        return;
    LoadPrinterList();
    SelectRow(lvPrinterList->topLevelItemCount() - 1);
    lvPrinterListClick();
    UpdateEnabledState();
    actRefreshClick();
}

void T_frmMain_Label_Dealer::OpenWindow(const QString& className) {
    if (!pellum::OpenRegisteredWindow(className, this, m_session.Target()))
        pellum::lang::InfoBox(m_msgNotAvailable);
}

void T_frmMain_Label_Dealer::OpenWindowFor(const QString& className, const QString& function) {
    SetStatus("FormMain_Label_StatusOpened", function);
    if (!pellum::OpenRegisteredWindow(className, this, m_session.Target())) {
        SetFailedStatus(function, m_msgNotAvailable);
        pellum::lang::InfoBox(m_msgNotAvailable);
        return;
    }
    SetStatus("FormMain_Label_StatusClosed", function);
}

void T_frmMain_Label_Dealer::MouseClick(QPushButton* sender) {
    const QString function = sender->text();
    // A function that fails says why in the status line and in an error box.
    auto failed = [this, &function](const pellum::Failure& failure) {
        SetFailedStatus(function, failure.Text());
        pellum::lang::ErrorBox(failure.Text());
    };
    pellum::Result<void> opened;
    SetStatus("FormMain_Label_StatusBusy", function);
    pellum::gui::RunBusy(this, [&] { opened = ServiceFunctions::OpenForFunction(m_session); });
    if (!opened)
        return failed(opened.Error());
    // The windows open the connection again for their own exchanges; it is
    // closed first so that nothing stays connected while they run.
    auto window = [this, &function](const char* className) {
        m_session.Tspl().Close();
        OpenWindowFor(QLatin1String(className), function);
    };
    // A service function: its exchange runs without freezing the window;
    // the status line then says what reached which printer.
    auto service = [this, &function, &failed](
                       const char* doneKey, pellum::Result<void> (*run)(pellum::PrinterSession&)) {
        pellum::Result<void> result;
        pellum::gui::RunBusy(this, [&] { result = run(m_session); });
        if (result)
            SetStatus(doneKey, function);
        else
            failed(result.Error());
    };
    const std::int32_t family = m_session.Family();
    if (sender == btnPrintConfigInfo)
        return service("FormMain_Label_StatusConfigPage", ServiceFunctions::PrintConfigPage);
    if (sender == btnStartLearn)
        return service("FormMain_Label_StatusLearn", ServiceFunctions::StartLearn);
    if (sender == btnLabelSensorPrintImage)
        return service("FormMain_Label_StatusSensorGraph", ServiceFunctions::SensorGraph);
    if (sender == btnModelTest)
        return service("FormMain_Label_StatusHeadTest", ServiceFunctions::ModuleTest);
    if (sender == btnFactorySetting) {
        if (!pellum::lang::ConfirmBox(
                pellum::lang::LangText(QStringLiteral("FormMain_Label_MSGRestore")))) {
            m_session.Tspl().Close();
            SetStatus("FormMain_Label_StatusCancelled", function);
            return;
        }
        return service("FormMain_Label_StatusFactory", ServiceFunctions::FactoryDefault);
    }
    if (sender == btnPrinterInformation) {
        if (family == pellum::FamilyESC) {
            m_session.Tspl().Close();
            const QString refusal = pellum::lang::Msg(QStringLiteral("_Err_ProtocolFunction"));
            SetFailedStatus(function, refusal);
            pellum::lang::ErrorBox(refusal);
            return;
        }
        return window("T_frmPrinterInformation");
    }
    if (sender == btnPrintText) {
        // The label window takes its paper width from GetPaperWidth() of the
        // selected model itself.
        window(family == pellum::FamilyTSPL ? "T_frmPrintTextLabel" : "T_frmPrintText");
        m_session.SetLastResult(m_session.Tspl().Create(m_session.LibraryModel()));
        return;
    }
    if (sender == Button1)
        return window("TfrmDLUF");
    if (sender == Button2)
        return window("TfrmDLFile");
    if (sender == Button3)
        return window("TfrmDLF");
    m_session.Tspl().Close();
}

void T_frmMain_Label_Dealer::btnParameterSettingClick() {
    const QString function = btnParameterSetting->text();
    std::int32_t opened = 0;
    QString className;
    SetStatus("FormMain_Label_StatusBusy", function);
    pellum::gui::RunBusy(this, [&] {
        opened = m_session.Tspl().Open(m_session.Port());
        m_session.SetLastResult(opened);
        if (!Usable(opened))
            return;
        className = ChooseSettingsWindow(m_session.Model(), [this](const QString& version) {
            // A printer that does not tell its version gets the window of
            // the older firmware.
            return IdentityQueries::CheckFirmwareVersion(m_session, version).ValueOr(false);
        });
        // The settings window opens the connection for its own exchanges.
        m_session.Tspl().Close();
    });
    if (!Usable(opened)) {
        SetFailedStatus(function, Reason("_Err_OpenPort", opened));
        pellum::lang::ErrorBox(ErrOpenPort(opened));
        return;
    }
    OpenWindowFor(className, function);
}

void T_frmMain_Label_Dealer::btnCommandTestClick() {
    OpenWindowFor(QStringLiteral("T_frmCommandTest"), btnCommandTest->text());
    const std::int32_t rc = m_session.Tspl().Create(m_session.LibraryModel());
    m_session.SetLastResult(rc);
    if (rc != 0)
        pellum::lang::ErrorBox(
            pellum::lang::WithCode(pellum::lang::Msg(QStringLiteral("_Err_CreatePrinter")), rc));
}

void T_frmMain_Label_Dealer::btnDFUClick() {
    const QString function = btnDFU->text();
    if (ModelIn("IsbtnGDL")) {
        OpenWindowFor(QStringLiteral("TfrmGDL"), function);
        return;
    }
    // The update mode takes the printer out of service until the tool loads
    // new firmware: without the tool nothing is sent, and the user confirms
    // first.
    const QString tool = FindFirmwareTool();
    if (tool.isEmpty()) {
        const QString missing =
            pellum::lang::LangText(QStringLiteral("FormMain_Label_MSGDFUToolMissing"))
                .replace(QStringLiteral("%1"), FirmwareToolPath());
        SetFailedStatus(function, missing);
        pellum::lang::ErrorBox(missing);
        return;
    }
    if (!pellum::lang::ConfirmBox(
            pellum::lang::LangText(QStringLiteral("FormMain_Label_MSGDFU")))) {
        SetStatus("FormMain_Label_StatusCancelled", function);
        return;
    }
    pellum::Result<void> entered;
    SetStatus("FormMain_Label_StatusBusy", function);
    pellum::gui::RunBusy(this,
                         [&] { entered = ServiceFunctions::EnterFirmwareUpdateMode(m_session); });
    if (!entered) {
        SetFailedStatus(function, entered.Error().Text());
        pellum::lang::ErrorBox(entered.Error().Text());
        return;
    }
    if (StartFirmwareTool() == FirmwareToolStart::Failed) {
        const QString failed =
            pellum::lang::LangText(QStringLiteral("FormMain_Label_MSGDFUToolFailed"))
                .replace(QStringLiteral("%1"), tool);
        SetFailedStatus(function, failed);
        pellum::lang::ErrorBox(failed);
        return;
    }
    SetStatus(ModelIn("DFUWithoutCMD") ? "FormMain_Label_StatusDfuTool"
                                       : "FormMain_Label_StatusDfu",
              function);
}

void T_frmMain_Label_Dealer::btnQuitClick() {
    close();
    QCoreApplication::quit();
}
