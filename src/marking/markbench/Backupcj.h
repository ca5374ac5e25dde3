#pragma once
// TBackupCJDlg "正在备份...": copies the scores into a backup set 2 s after it is shown
// and closes by itself; "取消(&C)" closes it before the backup has started (no backup).
#include "Examdb.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace exam
{

class TPrompter;

// The animation "FileMove" beside the program (a GIF in place of the .AVI); nothing when
// the file is missing.
QLabel *FileMoveAnimation(QWidget *parent);

class TBackupCJDlg : public QDialog
{
    Q_OBJECT
public:
    TBackupCJDlg(TExamDb &db, QWidget *parent = nullptr);
    bool Succeeded() const { return FOk; }
    void BackupScores();

protected:
    void reject() override;

private:
    TExamDb &FDb;
    bool FRunning = false, FOk = false;

    QPushButton *CancelBtn;
};

} // namespace exam
