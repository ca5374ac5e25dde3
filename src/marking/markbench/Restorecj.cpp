/*
 * A dialog that, by its mode, either restores the students' scores from a chosen backup set or
 * deletes one set. The constructor builds the widgets and fills the list through FillSets. Act
 * reads the chosen set name and does the work. While it runs, Act hides the choice panel and
 * disables the buttons. Afterwards it refills the list from BackupSets. A restore runs only after
 * TBackupCJDlg reports that the current scores were backed up. Messages go through FSink, or
 * through a TBoxPrompter that the dialog owns.
 */
#include "Restorecj.h"

#include "Backupcj.h"
#include "Messages.h"
#include "Programwindow.h"
#include "Scores.h"
#include "Stdbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

TRestoreCJDlg::TRestoreCJDlg(TExamDb &db, TMode mode, QWidget *parent, TPrompter *sink)
    : QDialog(parent), FDb(db), FMode(mode), FSink(sink)
{
    // With no sink given, the dialog makes its own TBoxPrompter and keeps it in FBoxes, so FSink
    // is never null after this and lives as long as the dialog.
    if (!FSink) {
        FBoxes = std::make_unique<TBoxPrompter>(this);
        FSink = FBoxes.get();
    }
    const bool restore = mode == Restore;
    setObjectName(u"TRestoreCJDlg"_s);
    setWindowTitle(restore ? u"还原备份"_s : u"删除备份"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FileMoveAnimation(this));
    FPanel = new QWidget(this);
    auto *panel = new QVBoxLayout(FPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(new QLabel(restore ? u"请选择还原到的时间"_s : u"请选择要删除的备份"_s, FPanel));
    TimeList = new QListWidget(FPanel);
    TimeList->setObjectName(u"TimeList"_s);
    panel->addWidget(TimeList);
    panel->addWidget(
        new QLabel(restore ? u"还原操作开始后，将先备份当前学生成绩。"_s : u"删除已有备份."_s, FPanel));
    layout->addWidget(FPanel);
    if (restore) {
        layout->addWidget(new QLabel(u"正在还原学生成绩，"_s, this));
        layout->addWidget(new QLabel(u"这个过程可能要花几分钟时间..."_s, this));
    } else {
        layout->addWidget(new QLabel(u"正在删除备份..."_s, this));
    }
    auto *buttons = new QHBoxLayout;
    ActionBtn = new QPushButton(restore ? u"还原(&R)"_s : u"删除(&D)"_s, this);
    CloseBtn = new QPushButton(u"关闭(&C)"_s, this);
    ActionBtn->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ActionBtn);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(u"StatusBar"_s);
    StatusBar->setSizeGripEnabled(false);
    StatusBar->showMessage(restore ? u"该项操作只能还原学生成绩，不能还原学生答卷！"_s : u"删除备份"_s);
    layout->addWidget(StatusBar);
    connect(ActionBtn, &QPushButton::clicked, this, &TRestoreCJDlg::Act);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The list is filled last, once TimeList exists.
    FillSets();
}

void TRestoreCJDlg::FillSets()
{
    TimeList->clear();
    // When BackupSets yields no value, the list stays empty and no message is shown.
    TimeList->addItems(BackupSets(FDb).value_or(QStringList()));
    // The first set is preselected, so Act has a current item without a click.
    if (TimeList->count() > 0)
        TimeList->setCurrentRow(0);
}

void TRestoreCJDlg::Act()
{
    // With no current item the name is empty, and both modes treat that as nothing chosen.
    const QString time = TimeList->currentItem() ? TimeList->currentItem()->text() : QString();
    if (FMode == Restore) {
        if (time.isEmpty()) {
            Report(FSink, u"请指定要还原到的时间！"_s, u"提示"_s, MsgIcon::Information);
            return;
        }
        // The button stays off while the backup dialog runs, so a second click cannot start a
        // second restore.
        ActionBtn->setEnabled(false);
        TBackupCJDlg backup(FDb, this);
        backup.exec();
        if (!backup.Succeeded()) {
            // Without a backup of the current scores a restore would lose them for good.
            ActionBtn->setEnabled(true);
            StatusBar->showMessage(u"当前学生成绩没有备份，没有还原。"_s);
            return;
        }
        // The panel is hidden and Close is disabled while RestoreScores runs; both come back
        // whatever the result.
        FPanel->hide();
        CloseBtn->setEnabled(false);
        // A failed restore has rolled back and said so: the scores are those of before.
        const bool restored = RestoreScores(FDb, time, FSink);
        ActionBtn->setEnabled(true);
        CloseBtn->setEnabled(true);
        FPanel->show();
        // The list is refilled because the backup just taken adds a set.
        FillSets();
        StatusBar->showMessage(restored ? u"学生成绩已还原到:"_s + time
                                        : u"还原备份失败，学生成绩没有改变。"_s);
        return;
    }
    if (time.isEmpty()) {
        Report(FSink, u"请选取要删除的备份！"_s, u"提示"_s, MsgIcon::Information);
        return;
    }
    // The delete is confirmed by a box over the dialog itself, not through FSink.
    if (!box::Ask(this, u"你确实要删除以下备份吗？\r\n "_s + time, u"请问"_s))
        return;
    ActionBtn->setEnabled(false);
    CloseBtn->setEnabled(false);
    FPanel->hide();
    // Any message about the delete goes through FSink, and the refilled list then shows which sets
    // remain.
    DeleteBackupSet(FDb, time, FSink);
    ActionBtn->setEnabled(true);
    CloseBtn->setEnabled(true);
    FPanel->show();
    FillSets();
}

} // namespace exam
