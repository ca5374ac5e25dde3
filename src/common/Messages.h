#pragma once
// Library code never shows a message box itself: it reports the text, the caption and
// the icon to a sink that a program connects to its message boxes (and tests capture).
#include <QList>
#include <QString>

namespace exam {

enum class MsgIcon { Information, Warning, Error, Question };

class TMessageSink
{
public:
    virtual ~TMessageSink() = default;
    virtual void ShowMessage(const QString &text, const QString &caption, MsgIcon icon) = 0;
};

// Keeps every message; for tests and for tools that print them afterwards.
class TCollectingSink : public TMessageSink
{
public:
    struct Message {
        QString text;
        QString caption;
        MsgIcon icon;
    };
    void ShowMessage(const QString &text, const QString &caption, MsgIcon icon) override
    {
        messages.append({text, caption, icon});
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &m : messages)
            out << m.text;
        return out;
    }
    QList<Message> messages;
};

inline void Report(TMessageSink *sink, const QString &text, const QString &caption, MsgIcon icon)
{
    if (sink)
        sink->ShowMessage(text, caption, icon);
}

} // namespace exam
