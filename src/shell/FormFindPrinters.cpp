#include "shell/FormFindPrinters.h"

#include "core/Localization.h"
#include "core/ProgramFiles.h"
#include "fleet/PrinterSelection.h"
#include "gui/GuiLanguage.h"
#include "shell/PrinterList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

template <typename W> W* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

constexpr int kSearchJobs = 32;
constexpr int kConnectTimeoutMs = 500;

} // namespace

T_frmFindPrinters::T_frmFindPrinters(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("T_frmFindPrinters"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(560, 400);

    lblNetwork = Make<QLabel>(this, "lblNetwork", 12, 14, 200, 22);
    txtNetwork = Make<QLineEdit>(this, "txtNetwork", 216, 12, 180, 24);
    txtNetwork->setText(QStringLiteral("192.168.0.0/24"));
    lblPorts = Make<QLabel>(this, "lblPorts", 12, 44, 200, 22);
    txtPorts = Make<QLineEdit>(this, "txtPorts", 216, 42, 100, 24);
    txtPorts->setText(QStringLiteral("9100"));
    chkLocal = Make<QCheckBox>(this, "chkLocal", 12, 72, 380, 22);
    chkLocal->setChecked(true);
    btnSearch = Make<QPushButton>(this, "btnSearch", 420, 12, 128, 34);

    lvFound = Make<QTreeWidget>(this, "lvFound", 12, 104, 536, 200);
    lvFound->setColumnCount(5);
    lvFound->setHeaderHidden(true);
    lvFound->setRootIsDecorated(false);
    lvFound->header()->setStretchLastSection(true);
    lvFound->setColumnWidth(0, 150);
    lvFound->setColumnWidth(1, 60);
    lvFound->setColumnWidth(2, 70);
    lvFound->setColumnWidth(3, 110);
    lblStatus = Make<QLabel>(this, "lblStatus", 12, 308, 536, 22);

    lblModel = Make<QLabel>(this, "lblModel", 12, 368, 200, 22);
    cmbModel = Make<QComboBox>(this, "cmbModel", 216, 366, 76, 24);
    btnAdd = Make<QPushButton>(this, "btnAdd", 300, 364, 120, 30);
    btnClose = Make<QPushButton>(this, "btnClose", 428, 364, 120, 30);
    btnAdd->setEnabled(false);

    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

T_frmFindPrinters::~T_frmFindPrinters() {
    // The search ends within its time-outs; its result is not wanted any more.
    if (m_worker && m_worker->joinable())
        m_worker->join();
}

bool T_frmFindPrinters::Run(QWidget* owner) {
    T_frmFindPrinters window(owner);
    window.InitLanguage();
    pellum::lang::ApplyLanguageFont(&window);
    window.exec();
    return window.added;
}

void T_frmFindPrinters::InitLanguage() {
    using pellum::lang::LangText;
    setWindowTitle(LangText(QStringLiteral("FormFindPrinters_Caption")));
    lblNetwork->setText(LangText(QStringLiteral("FormFindPrinters_lblNetwork")));
    lblPorts->setText(LangText(QStringLiteral("FormFindPrinters_lblPorts")));
    chkLocal->setText(LangText(QStringLiteral("FormFindPrinters_chkLocal")));
    btnSearch->setText(LangText(QStringLiteral("FormFindPrinters_btnSearch")));
    lblModel->setText(LangText(QStringLiteral("FormFindPrinters_lblModel")));
    btnAdd->setText(LangText(QStringLiteral("FormFindPrinters_btnAdd")));
    btnClose->setText(pellum::lang::Msg(QStringLiteral("_Close")));
    cmbModel->clear();
    cmbModel->addItems(pellum::files::ModelList);
    // The fields start after the wider of their labels, whatever the language.
    lblNetwork->adjustSize();
    lblPorts->adjustSize();
    const int fieldLeft = std::max(lblNetwork->width(), lblPorts->width()) + 18;
    txtNetwork->setGeometry(fieldLeft, txtNetwork->y(),
                            std::min(180, btnSearch->x() - 10 - fieldLeft), txtNetwork->height());
    txtPorts->move(fieldLeft, txtPorts->y());
    // The combo takes the room between its label and the buttons.
    lblModel->adjustSize();
    const int left = lblModel->x() + lblModel->width() + 6;
    cmbModel->setGeometry(left, 366, std::max(80, 292 - left), 24);
}

void T_frmFindPrinters::btnSearchClick() {
    if (m_searching)
        return;
    pellum::fleet::NetworkScan scan;
    scan.jobs = kSearchJobs;
    scan.timeoutMs = kConnectTimeoutMs;
    QString error;
    const QString net = txtNetwork->text().trimmed();
    if ((!net.isEmpty() && !pellum::fleet::ParseNetwork(net, &scan.hosts, &error)) ||
        !pellum::fleet::ParsePortRange(txtPorts->text(), &scan.firstPort, &scan.lastPort, &error)) {
        pellum::lang::ErrorBox(
            pellum::lang::LangText(QStringLiteral("FormFindPrinters_MSGBadNetwork")));
        return;
    }
    QStringList local;
    if (chkLocal->isChecked())
        local =
            pellum::fleet::LocalPortStrings(PrinterList::EnumSystemPorts(QStringLiteral("COM")));

    m_searching = true;
    btnSearch->setEnabled(false);
    btnAdd->setEnabled(false);
    lvFound->clear();
    lblStatus->setText(pellum::lang::LangText(QStringLiteral("FormFindPrinters_Searching")));
    if (m_worker && m_worker->joinable())
        m_worker->join();
    m_worker = std::make_unique<std::thread>([this, scan, local] {
        QList<pellum::fleet::FoundPrinter> found;
        if (!scan.hosts.isEmpty())
            found = pellum::fleet::DiscoverNetwork(scan);
        found += pellum::fleet::DiscoverLocal(local, kSearchJobs);
        // The window's destructor joins this thread, so `this` is still there.
        QMetaObject::invokeMethod(
            this, [this, found] { ShowResults(found); }, Qt::QueuedConnection);
    });
}

void T_frmFindPrinters::ShowResults(const QList<pellum::fleet::FoundPrinter>& found) {
    m_found = found;
    m_searching = false;
    btnSearch->setEnabled(true);
    for (const auto& f : found) {
        auto* item = new QTreeWidgetItem(lvFound);
        item->setText(0, f.address);
        item->setText(1, f.tcpPort ? QString::number(f.tcpPort) : QString());
        item->setText(2, pellum::fleet::EmulationName(f.identity.emulation));
        item->setText(3, f.identity.firmware);
        item->setText(4, f.identity.serial);
        item->setCheckState(0, Qt::Checked);
    }
    lblStatus->setText(
        pellum::lang::LangText(QStringLiteral("FormFindPrinters_Found")).arg(found.size()));
    btnAdd->setEnabled(!found.isEmpty() && cmbModel->count() > 0);
}

void T_frmFindPrinters::btnAddClick() {
    const QString model = cmbModel->currentText();
    if (model.isEmpty())
        return;
    for (int i = 0; i < lvFound->topLevelItemCount() && i < m_found.size(); ++i) {
        if (lvFound->topLevelItem(i)->checkState(0) != Qt::Checked)
            continue;
        const auto& f = m_found[i];
        QString error;
        if (!PrinterList::AppendEntryLine(PrinterList::EntryLine({model, f.portType, f.portString}),
                                          &error)) {
            pellum::lang::ErrorBox(error);
            break;
        }
        added = true;
    }
    if (added)
        accept();
}
