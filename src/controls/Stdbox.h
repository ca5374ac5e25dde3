#pragma once
// The standard message boxes of the teacher programs and the client, with the system's
// button texts ("确定", "是(&Y)", "否(&N)") and short titles ("错误", "提示", "警告").
// Texts may carry "\r\n" line breaks as the system writes them.
#include "Messages.h"

#include <QMessageBox>
#include <QString>

namespace exam::box
{

void Error(QWidget *parent, const QString &text, const QString &title = QStringLiteral("错误"));
void Info(QWidget *parent, const QString &text, const QString &title = QStringLiteral("提示"));
void Warning(QWidget *parent, const QString &text, const QString &title = QStringLiteral("警告"));
// The box of a message's icon: an error, a warning, or else information.
void Message(QWidget *parent, const QString &text, const QString &title, MsgIcon icon);
// A Yes/No question; true on "是(&Y)". `yesIsDefault` picks the button that Enter presses.
bool Ask(QWidget *parent, const QString &text, const QString &title = QStringLiteral("提示"),
         QMessageBox::Icon icon = QMessageBox::Question, bool yesIsDefault = true);

// The box itself, for callers that need more (tests find it as the active modal widget).
QMessageBox::StandardButton Show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                 const QString &text, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton);

} // namespace exam::box

namespace exam
{

// A prompter's answer as QMessageBox names it, and back.
inline QMessageBox::StandardButton Standard(TButton button)
{
    return QMessageBox::StandardButton(int(button));
}
inline TButton FromStandard(QMessageBox::StandardButton button)
{
    return TButton(int(button));
}

// The prompter of the programs: the standard boxes above. A box without a parent of its
// own belongs to `parent` (the window of the code that reports).
class TBoxPrompter : public TPrompter
{
public:
    explicit TBoxPrompter(QWidget *parent = nullptr) : FParent(parent) {}
    using TPrompter::Ask;
    using TPrompter::Show;
    void Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon) override;
    TButton Ask(QWidget *parent, const QString &text, const QString &caption,
                TButton defaultButton = TButton::Yes) override;
    // The one for windows that are given no prompter.
    static TBoxPrompter *Instance();

private:
    QWidget *FParent;
};

} // namespace exam
