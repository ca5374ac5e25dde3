#pragma once
// TQuestionEditor: the editor of one question kind in the authoring window. The question's
// boxes go in and come out as TQuestionFields (each editor reads and writes its own kind's
// part); the window says when the editor takes edits and hears of every edit by Changed.
#include "Questionfields.h"

#include <QWidget>

class QLineEdit;

namespace exam
{

class TQuestionEditor : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Fields in: the boxes show this kind's part of fields (no edit is announced).
    virtual void SetFields(const TQuestionFields &fields) = 0;
    // Fields out: this kind's part of fields is set from the boxes.
    virtual void GetFields(TQuestionFields &fields) const = 0;
    // Whether the boxes take edits (a question shown read-only, or added or modified).
    virtual void SetEditable(bool on) = 0;
    // The caret goes to the box the question starts with.
    virtual void FocusMain() = 0;

signals:
    // The user edited a box.
    void Changed();
};

// A box that shows a value the user cannot edit.
QLineEdit *ReadOnlyBox(QWidget *parent);

} // namespace exam
