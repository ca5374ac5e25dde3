#pragma once
// A TAuthorUi that records every message and answers questions from a script, and once the
// script is empty with the answer the test gave when it made the fake.
#include "Answer.h"
#include "Authoring.h"

#include <QList>
#include <QStringList>

#include <functional>

class TScriptedUi : public exam::TAuthorUi
{
public:
    explicit TScriptedUi(testsupport::TAnswer whenNoneQueued) : FWhenNoneQueued(whenNoneQueued) {}
    void Show(QWidget *, const QString &text, const QString &caption, exam::MsgIcon) override
    {
        shown << text;
        captions << caption;
    }
    exam::TButton Ask(QWidget *, const QString &text, const QString &, exam::TButton) override
    {
        asked << text;
        if (answers.isEmpty())
            return FWhenNoneQueued;
        return answers.takeFirst() ? exam::TButton::Yes : exam::TButton::No;
    }
    void FlushEditor() override
    {
        if (flush)
            flush();
    }
    void clear()
    {
        shown.clear();
        captions.clear();
        asked.clear();
        answers.clear();
    }
    QStringList shown, captions, asked;
    QList<bool> answers; // Yes (true) or No for the next questions
    std::function<void()> flush;

private:
    testsupport::TAnswer FWhenNoneQueued;
};
