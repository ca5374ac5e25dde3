#include "Prompter.h"

#include <QMessageBox>

namespace exam
{

void TMessageBoxPrompter::Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon)
{
    QMessageBox::Icon i = QMessageBox::Information;
    switch (icon) {
    case MsgIcon::Information:
        i = QMessageBox::Information;
        break;
    case MsgIcon::Warning:
        i = QMessageBox::Warning;
        break;
    case MsgIcon::Error:
        i = QMessageBox::Critical;
        break;
    case MsgIcon::Question:
        i = QMessageBox::Question;
        break;
    }
    QMessageBox box(i, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool TMessageBoxPrompter::Ask(QWidget *parent, const QString &text, const QString &caption)
{
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

TMessageBoxPrompter *TMessageBoxPrompter::Instance()
{
    static TMessageBoxPrompter prompter;
    return &prompter;
}

} // namespace exam
