#pragma once
// The small dialogs of the authoring window: new paper set, new grade, new paper and the
// student folder.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace exam
{

class TNewPaperMusterDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TNewPaperMusterDlg(QWidget *parent = nullptr);
    QString Path() const { return FPath; }
    void accept() override;

private:
    QLineEdit *FFolderEdit;
    QLineEdit *FNameEdit;
    QString FPath;
};

class TNewGradeDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TNewGradeDlg(QWidget *parent = nullptr);
    QString Grade() const;

private:
    QComboBox *FGradeBox;
};

class TNewPaperDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TNewPaperDlg(QWidget *parent = nullptr);
    QString Name() const;

private:
    QLineEdit *FNameEdit;
};

class TTmpDirDlg : public QDialog
{
    Q_OBJECT
public:
    TTmpDirDlg(const QString &folder, QWidget *parent = nullptr);
    QString Folder() const;
    // The folder browser's choice: refused with a message (the box keeps its value) or taken.
    bool Choose(const QString &folder);

private:
    QLineEdit *FFolderEdit;
};

// Builds the frame the dialogs share: one tab holding the content, and the two buttons.
QWidget *DialogFrame(QDialog *dlg, const QString &caption, const QString &tab, QPushButton **ok = nullptr,
                     const QString &okText = QStringLiteral("确定(&O)"),
                     const QString &cancelText = QStringLiteral("取消(&C)"));

} // namespace exam
