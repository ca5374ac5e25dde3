#pragma once
// TChoiceEditor: the choice question's editor — "题目内容", the options A to D and
// "正确答案".
#include "Questioneditor.h"

#include <QKeyEvent>
#include <QLineEdit>

class QPlainTextEdit;

namespace exam
{

// "正确答案": one answer letter; "a" to "d" and "1" to "4" replace the content, every other
// key is dropped; pastes go through the validator.
class TAnswerEdit : public QLineEdit
{
public:
    explicit TAnswerEdit(QWidget *parent) : QLineEdit(parent)
    {
        setValidator(new TAnswerValidator(this));
        setMaxLength(1);
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        const QString t = e->text();
        if (t.size() == 1 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const QChar a = AnswerKey(t[0]);
            if (!a.isNull())
                setText(QString(a));
        }
        e->accept();
    }
};

class TChoiceEditor : public TQuestionEditor
{
    Q_OBJECT
public:
    explicit TChoiceEditor(QWidget *parent = nullptr);

protected:
    void ShowFields(const TQuestionFields &fields) override;
    void ReadFields(TQuestionFields &fields) const override;

private:
    QPlainTextEdit *FSubject;
    QLineEdit *FOption[4];
    TAnswerEdit *FResult;
};

} // namespace exam
