#pragma once
// What the console's window tests share: a prompter that records every message and
// answers questions from a queue, and a helper that acts on the next modal dialog of a
// type once it is up (dialogs run their own event loop).
#include "Prompter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace fixture
{

class TRecordingPrompter : public exam::TPrompter
{
public:
    struct Said {
        QString text, caption;
        exam::MsgIcon icon;
        bool question;
    };
    void Show(QWidget *, const QString &text, const QString &caption, exam::MsgIcon icon) override
    {
        said.append({text, caption, icon, false});
    }
    bool Ask(QWidget *, const QString &text, const QString &caption) override
    {
        said.append({text, caption, exam::MsgIcon::Question, true});
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Said &s : said)
            out << s.text;
        return out;
    }
    QList<Said> said;
    QList<bool> answers; // Yes (true) or No for the next questions; No when empty
};

// Runs `act` on the next modal dialog of type T (polling until it is up, at most 10 s).
template <class T> void OnModal(std::function<void(T *)> act)
{
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, deadline, poll] {
        if (auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget())) {
            act(dlg);
            return;
        }
        if (!deadline->hasExpired())
            QTimer::singleShot(20, *poll);
    };
    QTimer::singleShot(0, *poll);
}

} // namespace fixture
