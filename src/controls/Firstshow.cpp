/*
 * Runs a piece of work after a widget is first shown. A helper object parented to the widget
 * filters its events; on the first Show event it removes its filter, hands the work to a
 * single-shot timer with the widget as context, and deletes itself. Both the helper and the timer
 * go with the widget.
 */
#include "Firstshow.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace exam
{

namespace
{

// Watches its widget for the first Show event, then schedules the work and goes.
class TFirstShow : public QObject
{
public:
    TFirstShow(QWidget *widget, int delayMs, std::function<void()> work)
        : QObject(widget), FWidget(widget), FDelay(delayMs), FWork(std::move(work))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == FWidget && event->type() == QEvent::Show) {
            FWidget->removeEventFilter(this);
            QTimer::singleShot(FDelay, FWidget, std::move(FWork));
            deleteLater();
        }
        // Returning false lets the Show event reach the widget as usual.
        return false;
    }

private:
    QWidget *FWidget;
    int FDelay;
    std::function<void()> FWork;
};

} // namespace

void RunWhenFirstShown(QWidget *widget, int delayMs, std::function<void()> work)
{
    new TFirstShow(widget, delayMs, std::move(work));
}

} // namespace exam
