/*
 * Builds the "新班级" dialog, which shows the school and grade it was given in two edits and offers a
 * class box, and on OK asks TStuRecords::NewClass to add that class. The dialog closes only when
 * the result is Added, and Added() then reports true to the caller.
 */
#include "Newclassdlg.h"

#include "Dialogrows.h"
#include "Roomforms.h"
#include "Sturecords.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

// A null prompter is replaced by TBoxPrompter::Instance(), so accept() can call FPrompter without
// a check.
TNewClassDlg::TNewClassDlg(TExamDb &db, const QString &school, const QString &grade, TPrompter *prompter,
                           QWidget *parent)
    : QDialog(parent), FDb(db), FSchool(school), FGrade(grade),
      FPrompter(prompter ? prompter : TBoxPrompter::Instance())
{
    setObjectName(u"TNewClassDlg"_s);
    setWindowTitle(u"新班级"_s);
    auto *form = new QFormLayout;
    QLineEdit *schoolEdit = MakeEdit(u"FSchool"_s, this, true);
    schoolEdit->setText(school);
    QLineEdit *gradeEdit = MakeEdit(u"FGrade"_s, this, true);
    gradeEdit->setText(grade);
    FClass = MakeBox(u"FClass"_s, this, true);
    // Thirteen choices, "1班" to "13班"; index 0 is then chosen so ClassName() starts with "1班".
    for (int i = 1; i <= 13; ++i)
        FClass->addItem(u"%1班"_s.arg(i));
    FClass->setCurrentIndex(0);
    form->addRow(u"学校"_s, schoolEdit);
    form->addRow(u"年级"_s, gradeEdit);
    form->addRow(u"班别"_s, FClass);
    const TOkCancel buttons = OkCancelRow(this, u"FOk"_s, u"FCancel"_s);
    FOk = buttons.ok;
    // With an empty grade the OK button stays disabled, so no class can be added without a grade.
    FOk->setEnabled(!grade.isEmpty());
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons.row);
}

QString TNewClassDlg::ClassName() const
{
    return FClass->currentText().trimmed();
}

void TNewClassDlg::accept()
{
    // Messages that NewClass reports go through this wrapper with the dialog as their parent.
    TParentedPrompter sink(FPrompter, this);
    const TNewClass r = TStuRecords(FDb, nullptr, &sink).NewClass(FSchool, FGrade, ClassName());
    // Only DbError shows the database's last error here; any other result but Added leaves the
    // dialog open for another try.
    if (r == TNewClass::DbError)
        FPrompter->Show(this, FDb.LastError(), u"错误"_s, MsgIcon::Error);
    if (r != TNewClass::Added)
        return;
    // Set before QDialog::accept(), so a caller that reads Added() after exec() sees true.
    FAdded = true;
    QDialog::accept();
}

} // namespace exam
