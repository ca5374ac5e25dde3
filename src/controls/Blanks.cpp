/*
 * Parses the blank markers of a question text and reads or writes one blank's record in the
 * answers text, where each record opens with a zero byte. ReadBlankMarker drives NextBlankID's
 * scan. FindRecord serves both BlankAnswer and SetBlankAnswer, so reading and writing agree on
 * which record belongs to an id.
 */
#include "Blanks.h"

namespace exam {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal value of a digit run, saturating instead of overflowing.
int DecimalValue(const QByteArray &s, qsizetype from, qsizetype to)
{
    qint64 v = 0;
    for (qsizetype i = from; i < to; ++i) {
        v = v * 10 + (s[i] - '0');
        // The value is a qint64 checked after every digit, so it cannot overflow: "12345678901"
        // stops at 1,000,000,000 after ten digits.
        if (v > 1'000'000'000)
            return 1'000'000'000;
    }
    return static_cast<int>(v);
}

// Finds the record of a blank: the index of the first answer byte and of its end.
bool FindRecord(const QByteArray &answers, int id, qsizetype *textStart, qsizetype *textEnd)
{
    // Bytes before the first zero byte belong to no record; with no zero byte nothing is found.
    // When two records carry the same id, the first one wins.
    qsizetype i = answers.indexOf('\0');
    while (i >= 0) {
        const qsizetype idStart = i + 1;
        qsizetype next = answers.indexOf('\0', idStart);
        const qsizetype recordEnd = next < 0 ? answers.size() : next;
        const qsizetype dot = answers.indexOf('.', idStart);
        // The dot must lie inside this record with at least one byte before it, so records such as
        // "\0.x" or "\0abc" are passed over.
        if (dot > idStart && dot < recordEnd) {
            bool numeric = true;
            for (qsizetype k = idStart; k < dot; ++k)
                numeric = numeric && IsDigit(answers[k]);
            if (numeric && DecimalValue(answers, idStart, dot) == id) {
                *textStart = dot + 1;
                *textEnd = recordEnd;
                return true;
            }
        }
        i = next;
    }
    return false;
}

} // namespace

bool ReadBlankMarker(const QByteArray &stem, qsizetype pos, TBlankMarker *marker)
{
    if (pos < 0 || pos >= stem.size() || stem[pos] != '#')
        return false;
    qsizetype i = pos + 1;
    const qsizetype idStart = i;
    while (i < stem.size() && IsDigit(stem[i]))
        ++i;
    // For "#3.10#" at pos 0 the marker is id 3, width 10, end 6; "#3.#" and "#3.10" without the
    // closing "#" are no markers.
    if (i == idStart || i >= stem.size() || stem[i] != '.')
        return false;
    const qsizetype idEnd = i++;
    const qsizetype widthStart = i;
    while (i < stem.size() && IsDigit(stem[i]))
        ++i;
    if (i == widthStart || i >= stem.size() || stem[i] != '#')
        return false;
    marker->id = DecimalValue(stem, idStart, idEnd);
    marker->width = DecimalValue(stem, widthStart, i);
    marker->end = i + 1;
    return true;
}

QByteArray BlankAnswer(const QByteArray &answers, int id)
{
    qsizetype from = 0, to = 0;
    if (!FindRecord(answers, id, &from, &to))
        return {};
    return answers.mid(from, to - from);
}

void SetBlankAnswer(QByteArray &answers, int id, const QByteArray &text)
{
    // A zero byte would start a new record: the answer ends before it.
    const QByteArray clean = text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
    qsizetype from = 0, to = 0;
    if (FindRecord(answers, id, &from, &to)) {
        answers.replace(from, to - from, clean);
        return;
    }
    // With no record, one is appended: id 7 and text "ab" add a zero byte and then "7.ab".
    answers.append('\0').append(QByteArray::number(id)).append('.').append(clean);
}

bool NextBlankID(const QByteArray &stem, qsizetype &cursor, int *id)
{
    cursor = std::max<qsizetype>(cursor, 0);
    while (cursor < stem.size()) {
        const qsizetype hash = stem.indexOf('#', cursor);
        if (hash < 0)
            break;
        TBlankMarker marker;
        if (ReadBlankMarker(stem, hash, &marker)) {
            *id = marker.id;
            cursor = marker.end;
            return true;
        }
        // A "#" that starts no marker is skipped by one byte: in "#a#1.4#" the scan fails at 0,
        // then reads id 1 from the "#" at 2.
        cursor = hash + 1;
    }
    cursor = stem.size();
    return false;
}

} // namespace exam
