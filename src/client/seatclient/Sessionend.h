#pragma once
// The end of the user's session (SIGTERM, SIGHUP) as a signal on the event loop.
#include <QObject>

class QSocketNotifier;

namespace exam
{

class TSessionEnd : public QObject
{
    Q_OBJECT
public:
    explicit TSessionEnd(QObject *parent = nullptr);
    ~TSessionEnd() override;

signals:
    void Ending();

private:
    QSocketNotifier *FNotifier = nullptr;
};

} // namespace exam
