#pragma once
// A TAuthorUi that records every message and answers questions from a script (Yes when the
// script is empty).
#include "Authoring.h"

#include <QList>
#include <QStringList>

#include <functional>

class TScriptedUi : public exam::TAuthorUi
{
public:
    void Show(const QString &text, const QString &caption, exam::MsgIcon icon) override
    {
        shown << text;
        captions << caption;
    }
    bool Ask(const QString &text, const QString &caption) override
    {
        asked << text;
        return answers.isEmpty() ? true : answers.takeFirst();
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
};
