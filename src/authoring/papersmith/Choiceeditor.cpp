/*
 * Builds the choice question's form: a plain-text subject box, four one-line option boxes labelled
 * A to D, and a one-letter answer box. Each of these boxes reports its text changes to Edited.
 * ShowFields fills the boxes from the Choice part of TQuestionFields. ReadFields writes them back
 * in the same order.
 */
#include "Choiceeditor.h"

#include <QFormLayout>
#include <QPlainTextEdit>

namespace exam
{

using namespace Qt::StringLiterals;

TChoiceEditor::TChoiceEditor(QWidget *parent) : TQuestionEditor(parent)
{
    auto *form = new QFormLayout(this);
    FSubject = new QPlainTextEdit(this);
    FSubject->setObjectName(u"ChoiceSubject"_s);
    // Without this, Tab would insert a tab character into the subject instead of moving on to
    // option A.
    FSubject->setTabChangesFocus(true);
    form->addRow(u"题目内容"_s, FSubject);
    const QString letters = u"ABCD"_s;
    for (int i = 0; i < 4; ++i) {
        FOption[i] = new QLineEdit(this);
        // The letter gives both the object name and the label, so i = 2 yields "OptionC" and "选项
        // C".
        FOption[i]->setObjectName(u"Option"_s + letters[i]);
        form->addRow(u"选项 "_s + letters[i], FOption[i]);
        connect(FOption[i], &QLineEdit::textChanged, this, &TChoiceEditor::Edited);
    }
    FResult = new TAnswerEdit(this);
    FResult->setObjectName(u"ChoiceResult"_s);
    FResult->setMaximumWidth(40);
    form->addRow(u"正确答案"_s, FResult);
    connect(FSubject, &QPlainTextEdit::textChanged, this, &TChoiceEditor::Edited);
    connect(FResult, &QLineEdit::textChanged, this, &TChoiceEditor::Edited);
    FMainBox = FSubject;
    FReadOnlyBoxes = {FSubject, FOption[0], FOption[1], FOption[2], FOption[3], FResult};
}

void TChoiceEditor::ShowFields(const TQuestionFields &fields)
{
    const TChoiceFields &c = fields.Choice;
    FSubject->setPlainText(c.Subject);
    // This array lines up Option1 to Option4 with FOption[0] to FOption[3], so one loop can fill
    // all four boxes.
    const QString options[4] = {c.Option1, c.Option2, c.Option3, c.Option4};
    for (int i = 0; i < 4; ++i)
        FOption[i]->setText(options[i]);
    FResult->setText(c.Result);
}

void TChoiceEditor::ReadFields(TQuestionFields &fields) const
{
    // The brace order must follow TChoiceFields' member order: Subject, Option1 to Option4, then
    // Result.
    fields.Choice = {FSubject->toPlainText(), FOption[0]->text(), FOption[1]->text(),
                     FOption[2]->text(),      FOption[3]->text(), FResult->text()};
}

} // namespace exam
