#pragma once
// How the logon and user dialogs show a message or ask a question: message boxes in the
// programs; tests put a recorder in their place.
#include "Messages.h"

#include <QString>

class QWidget;

namespace exam
{

class TPrompter
{
public:
    virtual ~TPrompter() = default;
    virtual void Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Ask(QWidget *parent, const QString &text, const QString &caption) = 0;
};

// The message boxes of the platform.
class TMessageBoxPrompter : public TPrompter
{
public:
    void Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon) override;
    bool Ask(QWidget *parent, const QString &text, const QString &caption) override;
    static TMessageBoxPrompter *Instance();
};

} // namespace exam
