#pragma once
// Answering a modal dialog from a test: a dialog runs its own event loop, so the test
// arranges beforehand what to do once the dialog is up, then opens it.
#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace testsupport
{

// Whether the dialog a watch waits for has come up (and been acted on).
class TModalWatch
{
public:
    bool Seen() const { return *FSeen; }
    std::shared_ptr<bool> FSeen = std::make_shared<bool>(false);
};

// Runs `act` once on the next modal dialog of type T (and for which `which`, when given,
// holds), looking every 20 ms from 20 ms on (a dialog that has just come up has its keys and
// focus by then); after `timeoutMs` without such a dialog it gives up without acting.
template <class T = QWidget>
TModalWatch OnNextModal(std::function<void(T *)> act, std::function<bool(T *)> which = {},
                        int timeoutMs = 10000)
{
    TModalWatch watch;
    auto seen = watch.FSeen;
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    auto poll = std::make_shared<std::function<void()>>();
    // The poll holds itself only through the timer's copy, so it ends when it stops rearming.
    *poll = [act, which, deadline, seen, weak = std::weak_ptr<std::function<void()>>(poll)] {
        auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget());
        if (dlg && (!which || which(dlg))) {
            *seen = true;
            act(dlg);
            return;
        }
        if (auto again = weak.lock(); again && !deadline->hasExpired())
            QTimer::singleShot(20, [again] { (*again)(); });
    };
    QTimer::singleShot(20, [poll] { (*poll)(); });
    return watch;
}

} // namespace testsupport
