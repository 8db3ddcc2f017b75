// The exchange log in the desktop program: the log of every session the
// windows open, the "Exchange log" window that shows it live and saves it,
// and the main window's two controls (the log window's button and the
// program's timing policy).
#pragma once

#include "core/ExchangeLog.h"

#include <QDialog>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <mutex>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace pellum {

// Collects the lines of every session made after Install() (sessions of any
// thread); the window is told of each new line on the GUI thread. Keeps the
// latest kMaxLines lines.
class ExchangeLogHub : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 100000;
    static ExchangeLogHub& Instance();
    // Makes the log the observer of every new session, with `timing`; the
    // log gets a line that names the policy.
    void Install(TimingPolicy timing);
    // The lines so far; `serial` gets the number of the last of them.
    QStringList Lines(quint64* serial = nullptr) const;
    void Clear();

signals:
    // Every line in order, numbered from 1.
    void LineAdded(const QString& line, quint64 serial);

private:
    ExchangeLogHub();
    void Add(const QString& line);
    mutable std::mutex m_mutex;
    QStringList m_lines;
    quint64 m_serial = 0;
    ExchangeLogWriter m_writer;
};

// The "Exchange log" window: the log so far and every new line as it comes.
class T_frmExchangeLog : public QDialog {
    Q_OBJECT
public:
    explicit T_frmExchangeLog(QWidget* parent = nullptr);
    QPlainTextEdit* LogView() const { return m_view; }
    // Writes the log to `path`; false (with the system's text) on failure.
    bool SaveTo(const QString& path, QString* error) const;

private:
    void btnSaveClick();
    QPlainTextEdit* m_view;
    QPushButton* m_btnSave;
    QPushButton* m_btnClear;
    QPushButton* m_btnClose;
    quint64 m_shown = 0; // serial of the last line shown
};

// The main window's "Exchange log" button and timing-policy box.
class GuiExchangeControls : public QWidget {
    Q_OBJECT
public:
    // `session` is the main window's own session: it follows the setting too.
    GuiExchangeControls(QWidget* parent, PrinterSession* session);
    // Reads the program's timing setting and starts the log (after the
    // files folder is known).
    void Start();
    void InitLanguage();
    QComboBox* TimingBox() const { return m_timing; }
    QPushButton* LogButton() const { return m_btnLog; }

private:
    void TimingChanged(int index);
    PrinterSession* m_session;
    QPushButton* m_btnLog;
    QComboBox* m_timing;
    T_frmExchangeLog* m_window = nullptr;
};

} // namespace pellum
