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
    void Show(const QString &text, const QString &caption, exam::MsgIcon icon) override
    {
        shown << text;
        captions << caption;
    }
    bool Ask(const QString &text, const QString &caption) override
    {
        asked << text;
        return answers.isEmpty() ? FWhenNoneQueued == testsupport::TAnswer::Yes : answers.takeFirst();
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
    QList<bool> answers;
    std::function<void()> flush;

private:
    testsupport::TAnswer FWhenNoneQueued;
};
