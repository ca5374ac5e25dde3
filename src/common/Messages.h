#pragma once
// The one way code tells the user something or asks him: a TPrompter. Library code never
// shows a box itself; it is handed a prompter, which the programs connect to their standard
// boxes (TBoxPrompter, src/controls/Stdbox.h), a headless program to its output, and a test
// to a recorder whose answers the test states.
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace exam {

enum class MsgIcon { Information, Warning, Error, Question };

// The buttons of a box and the answer to a question, by the values of
// QMessageBox::StandardButton: the box prompter hands them to QMessageBox as they are (Stdbox.cpp
// checks that they agree). They are named here because libraries without widgets ask too.
enum class TButton : int { NoButton = 0x0, Ok = 0x00000400, Yes = 0x00004000, No = 0x00010000 };

class TPrompter
{
public:
    virtual ~TPrompter() = default;
    // A message with the one button "确定". `parent` is the window the box belongs to;
    // code without windows gives none and the prompter chooses.
    virtual void Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon) = 0;
    // A question with the buttons Yes and No; the answer is the button chosen (Enter
    // presses `defaultButton`).
    virtual TButton Ask(QWidget *parent, const QString &text, const QString &caption,
                        TButton defaultButton = TButton::Yes) = 0;

    // The same for code without windows.
    void Show(const QString &text, const QString &caption, MsgIcon icon) { Show(nullptr, text, caption, icon); }
    TButton Ask(const QString &text, const QString &caption, TButton defaultButton = TButton::Yes)
    {
        return Ask(nullptr, text, caption, defaultButton);
    }
};

// Keeps every message and question; for tests and for tools that print them afterwards.
// It is for code that only reports: a question gets `answer`, NoButton unless one is given.
class TCollectingPrompter : public TPrompter
{
public:
    struct Message {
        QString text;
        QString caption;
        MsgIcon icon;
    };
    explicit TCollectingPrompter(TButton answer = TButton::NoButton) : answer(answer) {}
    using TPrompter::Ask;
    using TPrompter::Show;
    void Show(QWidget *, const QString &text, const QString &caption, MsgIcon icon) override
    {
        messages.append({text, caption, icon});
    }
    TButton Ask(QWidget *, const QString &text, const QString &caption, TButton) override
    {
        questions.append({text, caption, MsgIcon::Question});
        return answer;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &m : messages)
            out << m.text;
        return out;
    }
    QList<Message> messages;
    QList<Message> questions;
    TButton answer;
};

// Passes everything to `next`, with `parent` for the boxes that code without windows shows.
class TParentedPrompter : public TPrompter
{
public:
    TParentedPrompter(TPrompter *next, QWidget *parent) : FNext(next), FParent(parent) {}
    void Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon) override
    {
        FNext->Show(parent ? parent : FParent, text, caption, icon);
    }
    TButton Ask(QWidget *parent, const QString &text, const QString &caption, TButton defaultButton) override
    {
        return FNext->Ask(parent ? parent : FParent, text, caption, defaultButton);
    }

private:
    TPrompter *FNext;
    QWidget *FParent;
};

// A message of code without windows; nothing when it was given no prompter.
inline void Report(TPrompter *prompter, const QString &text, const QString &caption, MsgIcon icon)
{
    if (prompter)
        prompter->Show(text, caption, icon);
}

} // namespace exam
