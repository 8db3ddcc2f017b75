// "Find printers": searches a network's raw TCP ports and this machine's
// printer ports for printers that say who they are, and adds the chosen ones
// to the printer list. The search runs on worker threads; the window stays
// usable and shows the results when they are all in.
#pragma once

#include "fleet/Discovery.h"

#include <QDialog>
#include <QList>

#include <atomic>
#include <memory>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class T_frmFindPrinters : public QDialog {
    Q_OBJECT

public:
    explicit T_frmFindPrinters(QWidget* parent = nullptr);
    ~T_frmFindPrinters() override;

    // Shows the window modally; true when printers were added to the list.
    static bool Run(QWidget* owner);

    void InitLanguage();
    // Starts the search with the network, ports and local choice shown.
    void btnSearchClick();
    // Appends the checked results with the chosen model to PrinterList.txt.
    void btnAddClick();
    bool Searching() const { return m_searching; }
    const QList<pellum::fleet::FoundPrinter>& Found() const { return m_found; }

    bool added = false;

private:
    void ShowResults(const QList<pellum::fleet::FoundPrinter>& found);

    QLabel* lblNetwork;
    QLineEdit* txtNetwork;
    QLabel* lblPorts;
    QLineEdit* txtPorts;
    QCheckBox* chkLocal;
    QPushButton* btnSearch;
    QTreeWidget* lvFound;
    QLabel* lblStatus;
    QLabel* lblModel;
    QComboBox* cmbModel;
    QPushButton* btnAdd;
    QPushButton* btnClose;

    QList<pellum::fleet::FoundPrinter> m_found;
    bool m_searching = false;
    std::unique_ptr<std::thread> m_worker;
};
