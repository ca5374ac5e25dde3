#pragma once
// TAutoInputDlg "自动生成准考证": the number of digits and the two ways of generating;
// TBuildProgressDlg "正在生成准考证" runs the generation once, 300 ms after it is shown.
// Esc cancels a generation that has not finished; every number then stays as it was.
#include "Tickets.h"

#include <QDialog>

class QComboBox;
class QProgressBar;
class QPushButton;

namespace exam
{

class TBuildProgressDlg : public QDialog
{
    Q_OBJECT
public:
    TBuildProgressDlg(TExamDb &db, TBuildMode mode, int digits, QWidget *parent = nullptr);
    QProgressBar *ProgressBar;
    bool Succeeded() const { return m_ok; }
    bool Cancelled() const { return m_cancelled; }
    void reject() override; // Esc: cancel (the generation is rolled back)
    void BuildTickets();

private:
    TExamDb &m_db;
    TBuildMode m_mode;
    int m_digits;
    bool m_running = false, m_cancelled = false, m_ok = false;
};

class TAutoInputDlg : public QDialog
{
    Q_OBJECT
public:
    TAutoInputDlg(TExamDb &db, TMessageSink *sink, QWidget *parent = nullptr);
    QComboBox *LenComboBox;
    QPushButton *SequentialBtn, *RandomBtn, *CloseBtn;
    int Digits() const;
    void Build(TBuildMode mode);

private:
    TExamDb &m_db;
    TMessageSink *m_sink;
};

} // namespace exam
