/*
 * Implements the prompter with the platform's modal message boxes, through one instance shared by
 * the whole program.
 */
#include "Prompter.h"

#include <QMessageBox>

namespace exam
{

namespace
{

// Information, and any value outside the enumeration, fall through to the information icon.
QMessageBox::Icon boxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

void TMessageBoxPrompter::Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon)
{
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool TMessageBoxPrompter::Ask(QWidget *parent, const QString &text, const QString &caption)
{
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// A function-local static: it is made on the first call, the same pointer comes back every time
// after, and callers never delete it.
TMessageBoxPrompter *TMessageBoxPrompter::Instance()
{
    static TMessageBoxPrompter prompter;
    return &prompter;
}

} // namespace exam
