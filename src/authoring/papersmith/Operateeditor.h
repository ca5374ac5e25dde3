#pragma once
// TOperateEditor: the operation question's editor — "题   目" and the pages "图片",
// "类型", "参考答案" and "考生文件夹".
#include "Questioneditor.h"

#include <QImage>

#include <optional>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace exam
{

// The picture of an operation question: a white area with the bitmap centred at its own size
// when it fits, stretched otherwise.
class TPicturePreview : public QWidget
{
public:
    explicit TPicturePreview(QWidget *parent) : QWidget(parent) { setMinimumSize(120, 90); }
    void SetImage(const QImage &image);
    QImage Image() const { return FImage; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage FImage;
};

class TOperateEditor : public TQuestionEditor
{
    Q_OBJECT
public:
    explicit TOperateEditor(QWidget *parent = nullptr);
    // The student folder shown on the page "考生文件夹".
    void SetStudentDir(const QString &folder);

signals:
    // "设置...": the student folder is to be chosen.
    void FolderClicked();

protected:
    void ShowFields(const TQuestionFields &fields) override;
    void ReadFields(TQuestionFields &fields) const override;

private:
    QWidget *BuildPicturePage();
    QWidget *BuildTypePage();
    QWidget *BuildFolderPage();
    void ChoosePicture();

    QPlainTextEdit *FSubject;
    QTabWidget *FTabs;
    QLineEdit *FPictureFile;
    QPushButton *FBrowse, *FClear;
    TPicturePreview *FPreview;
    QComboBox *FType;
    QStackedWidget *FTypeGroups;
    // The names of each type group (index 1 to 5); a group without a second name has nullptr.
    QLineEdit *FFirstName[6], *FSecondName[6];
    QCheckBox *FReadOnly, *FHidden, *FArchive;
    QPlainTextEdit *FResult;
    QLineEdit *FFolder;
    QPushButton *FFolderButton;
    std::optional<QByteArray> FPicture;
};

} // namespace exam
