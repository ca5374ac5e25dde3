#pragma once
// TRestoreCJDlg: "还原备份" (a backup of the current scores first, then the chosen set)
// or "删除备份" (removes the chosen set).
#include "Examdb.h"
#include "Messages.h"

#include <QDialog>

#include <memory>

class QListWidget;
class QPushButton;
class QStatusBar;
class QWidget;

namespace exam
{

class TRestoreCJDlg : public QDialog
{
    Q_OBJECT
public:
    enum TMode { Restore, Delete };
    // Messages go to `sink` (nullptr: message boxes over the dialog).
    TRestoreCJDlg(TExamDb &db, TMode mode, QWidget *parent = nullptr, TPrompter *sink = nullptr);
    void FillSets();
    void Act();

private:
    TExamDb &FDb;
    TMode FMode;
    QWidget *FPanel;
    TPrompter *FSink;
    std::unique_ptr<TPrompter> FBoxes;

    QListWidget *TimeList;
    QPushButton *ActionBtn, *CloseBtn;
    QStatusBar *StatusBar;
};

} // namespace exam
