#pragma once
// TQuestionEditor: the editor of one question kind in the authoring window. The question's
// boxes go in and come out as TQuestionFields (each editor reads and writes its own kind's
// part); the window says when the editor takes edits and hears of every edit by Changed.
#include "Questionfields.h"

#include <QList>
#include <QWidget>

class QLineEdit;

namespace exam
{

class TQuestionEditor : public QWidget
{
    Q_OBJECT
public:
    // Fields in: the boxes show this kind's part of fields (no edit is announced).
    void SetFields(const TQuestionFields &fields);
    // Fields out: this kind's part of fields is set from the boxes.
    void GetFields(TQuestionFields &fields) const { ReadFields(fields); }
    // Whether the boxes take edits (a question shown read-only, or added or modified).
    void SetEditable(bool on);
    // The caret goes to the box the question starts with.
    void FocusMain();

signals:
    // The user edited a box.
    void Changed();

protected:
    using QWidget::QWidget;
    virtual void ShowFields(const TQuestionFields &fields) = 0;
    virtual void ReadFields(TQuestionFields &fields) const = 0;
    // What the kind does beyond its listed boxes when edits are taken or no longer taken.
    virtual void EditableSet(bool) {}
    // Announces an edit of a box unless the boxes are being filled.
    void Edited();
    bool Editable() const { return FEditable; }
    // SetFields is under way (the boxes' own signals are no edit).
    bool Filling() const { return FFilling; }

    // Listed by the kind: the box the caret goes to, the boxes that are read-only and the
    // widgets that are disabled while no edits are taken.
    QWidget *FMainBox = nullptr;
    QList<QWidget *> FReadOnlyBoxes;
    QList<QWidget *> FEditingParts;

private:
    bool FFilling = false;
    bool FEditable = false;
};

// A box that shows a value the user cannot edit.
QLineEdit *ReadOnlyBox(QWidget *parent);

} // namespace exam
