#pragma once
// A prompter that records every message and question instead of showing a box, for the
// tests of the windows and dialogs that take a `TPrompter`. Its answer to a question comes
// from a queue, and once the queue is empty from the answer each test states when it makes
// one: nothing is answered by a default no one wrote down.
// (Header only: the interface is examcommon's, Messages.h.)
#include "Answer.h"
#include "Messages.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport
{

class TRecordingPrompter : public exam::TPrompter
{
public:
    struct Said {
        QString text, caption;
        exam::MsgIcon icon;
        bool question;
    };
    explicit TRecordingPrompter(TAnswer whenNoneQueued) : whenNoneQueued(whenNoneQueued) {}

    void Show(QWidget *, const QString &text, const QString &caption, exam::MsgIcon icon) override
    {
        said.append({text, caption, icon, false});
    }
    exam::TButton Ask(QWidget *, const QString &text, const QString &caption, exam::TButton) override
    {
        said.append({text, caption, exam::MsgIcon::Question, true});
        return answers.isEmpty() ? whenNoneQueued : answers.takeFirst();
    }

    // The texts of every message and question, in order.
    QStringList texts() const
    {
        QStringList out;
        for (const Said &s : said)
            out << s.text;
        return out;
    }
    // The messages alone, without the questions.
    QList<Said> shown() const
    {
        QList<Said> out;
        for (const Said &s : said)
            if (!s.question)
                out << s;
        return out;
    }
    // The questions as "text|caption".
    QStringList questions() const
    {
        QStringList out;
        for (const Said &s : said)
            if (s.question)
                out << s.text + QLatin1Char('|') + s.caption;
        return out;
    }
    // The text of the last message (not question); empty when none was shown.
    QString last() const
    {
        const QList<Said> messages = shown();
        return messages.isEmpty() ? QString() : messages.last().text;
    }

    QList<Said> said;
    QList<TAnswer> answers; // the answers to the next questions
    TAnswer whenNoneQueued;
};

} // namespace testsupport
