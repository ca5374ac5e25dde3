/*
 * Shows a small dialog with an optional animation and runs the score backup once it has been
 * shown. It closes itself with accept on success and with reject on failure. FRunning makes every
 * cancel path a no-op while the backup runs.
 */
#include "Backupcj.h"

#include "Firstshow.h"
#include "Messages.h"
#include "Programwindow.h"
#include "Scores.h"
#include "Stdbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

QLabel *FileMoveAnimation(QWidget *parent)
{
    auto *label = new QLabel(parent);
    const QString file = QDir(QCoreApplication::applicationDirPath()).filePath(u"FileMove.gif"_s);
    if (QFile::exists(file)) {
        auto *movie = new QMovie(file, QByteArray(), label);
        label->setMovie(movie);
        movie->start();
    }
    return label;
}

TBackupCJDlg::TBackupCJDlg(TExamDb &db, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FDb(db)
{
    setObjectName(u"TBackupCJDlg"_s);
    setWindowTitle(u"正在备份..."_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FileMoveAnimation(this));
    layout->addWidget(new QLabel(u"正在备份学生成绩，"_s, this));
    layout->addWidget(new QLabel(u"这个过程可能要花几分钟时间..."_s, this));
    CancelBtn = new QPushButton(u"取消(&C)"_s, this);
    layout->addWidget(CancelBtn, 0, Qt::AlignRight);
    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->showMessage(u"该项操作只备份学生成绩，没有备份答卷！"_s);
    layout->addWidget(status);
    connect(CancelBtn, &QPushButton::clicked, this, &TBackupCJDlg::reject);
    // The backup starts through RunWhenFirstShown with a delay of 2000, so the cancel button can
    // close the dialog before any work begins.
    RunWhenFirstShown(this, 2000, [this] { BackupScores(); });
}

void TBackupCJDlg::reject()
{
    // While the backup runs, every reject is ignored, whether it comes from the button, Esc or
    // closing the window.
    if (!FRunning)
        QDialog::reject();
}

void TBackupCJDlg::BackupScores()
{
    // A dialog that was rejected and hidden before the delayed start does no backup at all.
    if (result() == QDialog::Rejected && !isVisible())
        return; // cancelled before it started
    FRunning = true;
    // The button is disabled for the duration, because the backup runs inside this call and a
    // click could only arrive through events it processes.
    CancelBtn->setEnabled(false);
    TBoxPrompter sink(this);
    FOk = exam::BackupScores(FDb, &sink);
    CancelBtn->setEnabled(true);
    FRunning = false;
    if (FOk)
        accept();
    else
        QDialog::reject();
}

} // namespace exam
