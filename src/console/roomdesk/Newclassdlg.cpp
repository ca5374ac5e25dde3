#include "Newclassdlg.h"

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
    FClass = new QComboBox(this);
    FClass->setObjectName(u"FClass"_s);
    FClass->setEditable(true);
    for (int i = 1; i <= 13; ++i)
        FClass->addItem(u"%1班"_s.arg(i));
    FClass->setCurrentIndex(0);
    form->addRow(u"学校"_s, schoolEdit);
    form->addRow(u"年级"_s, gradeEdit);
    form->addRow(u"班别"_s, FClass);
    FOk = MakeButton(u"确定(&O)"_s, u"FOk"_s, this);
    FOk->setDefault(true);
    FOk->setEnabled(!grade.isEmpty());
    QPushButton *cancel = MakeButton(u"取消(&C)"_s, u"FCancel"_s, this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOk);
    buttons->addWidget(cancel);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);
    connect(FOk, &QPushButton::clicked, this, &TNewClassDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &TNewClassDlg::reject);
}

QString TNewClassDlg::ClassName() const
{
    return FClass->currentText().trimmed();
}

void TNewClassDlg::accept()
{
    TPrompterSink sink(FPrompter, this);
    const TNewClass r = TStuRecords(FDb, nullptr, &sink).NewClass(FSchool, FGrade, ClassName());
    if (r == TNewClass::DbError)
        FPrompter->Show(this, FDb.LastError(), u"错误"_s, MsgIcon::Error);
    if (r != TNewClass::Added)
        return;
    FAdded = true;
    QDialog::accept();
}

} // namespace exam
