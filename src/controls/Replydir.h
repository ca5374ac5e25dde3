#pragma once
// The answer-sheet folder dialog (caption "答卷位置"), shared by the console and the
// marking program: a folder field with "浏览(&B)...", the notes on write access and free
// space, "确定(&O)" and "取消(&C)". "确定(&O)" creates the folder with every missing
// parent; when that fails the teacher is told and the dialog stays open, so nothing
// changes until a folder exists. The caller then stores `DJFile` and applies the root.
#include <QDialog>

class QLineEdit;

namespace exam
{

class TReplyDirDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TReplyDirDlg(const QString &folder, QWidget *parent = nullptr);

    // The folder in the field (after "确定(&O)": the one that now exists).
    QString Folder() const;

    // Text shown when `folder` cannot be created.
    static QString CreateErrorText(const QString &folder);

public slots:
    void accept() override;

private:
    void browse();

    QLineEdit *FEdit = nullptr;
};

} // namespace exam
