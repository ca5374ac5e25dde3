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
    : QDialog(parent), m_db(db), m_mode(mode), m_sink(sink)
{
    if (!m_sink) {
        m_boxes = std::make_unique<TBoxPrompter>(this);
        m_sink = m_boxes.get();
    }
    const bool restore = mode == Restore;
    setObjectName(u"TRestoreCJDlg"_s);
    setWindowTitle(restore ? u"还原备份"_s : u"删除备份"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FileMoveAnimation(this));
    m_panel = new QWidget(this);
    auto *panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(new QLabel(restore ? u"请选择还原到的时间"_s : u"请选择要删除的备份"_s, m_panel));
    TimeList = new QListWidget(m_panel);
    TimeList->setObjectName(u"TimeList"_s);
    panel->addWidget(TimeList);
    panel->addWidget(
        new QLabel(restore ? u"还原操作开始后，将先备份当前学生成绩。"_s : u"删除已有备份."_s, m_panel));
    layout->addWidget(m_panel);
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
    StatusBar->setSizeGripEnabled(false);
    StatusBar->showMessage(restore ? u"该项操作只能还原学生成绩，不能还原学生答卷！"_s : u"删除备份"_s);
    layout->addWidget(StatusBar);
    connect(ActionBtn, &QPushButton::clicked, this, &TRestoreCJDlg::Act);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    FillSets();
}

void TRestoreCJDlg::FillSets()
{
    TimeList->clear();
    TimeList->addItems(BackupSets(m_db).value_or(QStringList()));
    if (TimeList->count() > 0)
        TimeList->setCurrentRow(0);
}

void TRestoreCJDlg::Act()
{
    const QString time = TimeList->currentItem() ? TimeList->currentItem()->text() : QString();
    if (m_mode == Restore) {
        if (time.isEmpty()) {
            Report(m_sink, u"请指定要还原到的时间！"_s, u"提示"_s, MsgIcon::Information);
            return;
        }
        ActionBtn->setEnabled(false);
        TBackupCJDlg backup(m_db, this);
        backup.exec();
        if (!backup.Succeeded()) {
            // Without a backup of the current scores a restore would lose them for good.
            ActionBtn->setEnabled(true);
            StatusBar->showMessage(u"当前学生成绩没有备份，没有还原。"_s);
            return;
        }
        m_panel->hide();
        CloseBtn->setEnabled(false);
        // A failed restore has rolled back and said so: the scores are those of before.
        const bool restored = RestoreScores(m_db, time, m_sink);
        ActionBtn->setEnabled(true);
        CloseBtn->setEnabled(true);
        m_panel->show();
        FillSets();
        StatusBar->showMessage(restored ? u"学生成绩已还原到:"_s + time
                                        : u"还原备份失败，学生成绩没有改变。"_s);
        return;
    }
    if (time.isEmpty()) {
        Report(m_sink, u"请选取要删除的备份！"_s, u"提示"_s, MsgIcon::Information);
        return;
    }
    if (!box::Ask(this, u"你确实要删除以下备份吗？\r\n "_s + time, u"请问"_s))
        return;
    ActionBtn->setEnabled(false);
    CloseBtn->setEnabled(false);
    m_panel->hide();
    DeleteBackupSet(m_db, time, m_sink);
    ActionBtn->setEnabled(true);
    CloseBtn->setEnabled(true);
    m_panel->show();
    FillSets();
}

} // namespace exam
