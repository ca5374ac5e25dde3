#pragma once
// TAutoInputDlg "自动生成准考证": the number of digits and the two ways of generating;
// TBuildProgressDlg "正在生成准考证" runs the generation once, 300 ms after it is shown.
// Esc cancels a generation that has not finished; every number then stays as it was.
#include "Tickets.h"

#include <QDialog>

#include <optional>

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
    bool Succeeded() const { return FGiven.has_value(); }
    // The count of numbers given (after success).
    qsizetype Given() const { return FGiven.value_or(0); }
    bool Cancelled() const { return FCancelled; }
    void reject() override; // Esc: cancel (the generation is rolled back)
    void BuildTickets();

private:
    TExamDb &FDb;
    TBuildMode FMode;
    int FDigits;
    bool FRunning = false, FCancelled = false;
    std::optional<qsizetype> FGiven;

    QProgressBar *ProgressBar;
};

class TAutoInputDlg : public QDialog
{
    Q_OBJECT
public:
    TAutoInputDlg(TExamDb &db, TPrompter *sink, QWidget *parent = nullptr);
    int Digits() const;
    // Runs the generation dialog; afterwards says how many numbers were given, or that
    // nothing changed.
    void Build(TBuildMode mode);

signals:
    // Numbers were given: the students' list behind the dialog shows them at once.
    void Generated(qsizetype count);

private:
    TExamDb &FDb;
    TPrompter *FSink;

    QComboBox *LenComboBox;
    QPushButton *SequentialBtn, *RandomBtn, *CloseBtn;
};

} // namespace exam
