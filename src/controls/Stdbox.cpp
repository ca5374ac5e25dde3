/*
 * Shows modal message boxes with localised buttons: box::Show builds each QMessageBox, and Error,
 * Info, Warning and Ask call it with fixed buttons and icons. TBoxPrompter maps its own TButton
 * and MsgIcon types onto these functions and falls back to FParent when no parent is given.
 */
#include "Stdbox.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace exam
{

// Ties TButton's numbers to QMessageBox's, so a value can pass between the two types unchanged.
static_assert(int(TButton::NoButton) == QMessageBox::NoButton && int(TButton::Ok) == QMessageBox::Ok &&
              int(TButton::Yes) == QMessageBox::Yes && int(TButton::No) == QMessageBox::No);

void TBoxPrompter::Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon)
{
    box::Message(parent ? parent : FParent, text, caption, icon);
}

TButton TBoxPrompter::Ask(QWidget *parent, const QString &text, const QString &caption, TButton defaultButton)
{
    return FromStandard(box::Show(parent ? parent : FParent, QMessageBox::Question, caption, text,
                                  QMessageBox::Yes | QMessageBox::No, Standard(defaultButton)));
}

TBoxPrompter *TBoxPrompter::Instance()
{
    // Created on the first call and shared by every caller after it.
    static TBoxPrompter prompter;
    return &prompter;
}

} // namespace exam

namespace exam::box
{

QMessageBox::StandardButton Show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                 const QString &text, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton)
{
    QString shown = text;
    // Windows-style line breaks in message texts become single \n.
    shown.replace(u"\r\n"_s, u"\n"_s);
    QMessageBox box(icon, title, shown, buttons, parent);
    // Plain text, so nothing in the message is read as markup.
    box.setTextFormat(Qt::PlainText);
    // Only buttons present in the box are relabelled; button() gives null for the others.
    if (auto *b = box.button(QMessageBox::Ok))
        b->setText(u"确定"_s);
    if (auto *b = box.button(QMessageBox::Yes))
        b->setText(u"是(&Y)"_s);
    if (auto *b = box.button(QMessageBox::No))
        b->setText(u"否(&N)"_s);
    if (auto *b = box.button(QMessageBox::Cancel))
        b->setText(u"取消"_s);
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

void Error(QWidget *parent, const QString &text, const QString &title)
{
    Show(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Message(QWidget *parent, const QString &text, const QString &title, MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Error:
        Error(parent, text, title);
        break;
    case MsgIcon::Warning:
        Warning(parent, text, title);
        break;
    // Any icon other than Error and Warning falls back to an information box.
    default:
        Info(parent, text, title);
        break;
    }
}

void Info(QWidget *parent, const QString &text, const QString &title)
{
    Show(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Warning(QWidget *parent, const QString &text, const QString &title)
{
    Show(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool Ask(QWidget *parent, const QString &text, const QString &title, QMessageBox::Icon icon,
         bool yesIsDefault)
{
    // True only when Yes was chosen; any other result gives false.
    return Show(parent, icon, title, text, QMessageBox::Yes | QMessageBox::No,
                yesIsDefault ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

} // namespace exam::box
