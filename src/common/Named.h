#pragma once
// Names that a user types for files, schools, classes, students, paper sets, grades or
// papers must not hold any of \ / : * ? " < > |.
#include <QByteArray>
#include <QString>

namespace exam {

class TPrompter;

// Byte-wise check of GBK text: the trail byte of a double-byte character that equals
// one of the nine characters counts as a match too. With a sink, a refusal is reported.
bool IsValidName(QByteArrayView gbkText, TPrompter *sink = nullptr);
inline bool IsValidName(const QByteArray &gbkText, TPrompter *sink = nullptr)
{
    return IsValidName(QByteArrayView(gbkText), sink);
}

// The same check on a text typed into a window (converted to GBK first).
bool IsValidName(const QString &text, TPrompter *sink = nullptr);

// The text of the refusal message.
QString InvalidNameMessage();

} // namespace exam
