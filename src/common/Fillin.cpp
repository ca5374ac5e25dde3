#include "Fillin.h"

#include <algorithm>

namespace exam
{
namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a decimal number of at most 9 digits at p; returns the digits consumed (0: none).
qsizetype readNumber(QByteArrayView text, qsizetype p, int &value)
{
    qsizetype n = 0;
    value = 0;
    while (p + n < text.size() && isDigit(text[p + n]) && n < 9) {
        value = value * 10 + (text[p + n] - '0');
        ++n;
    }
    return n;
}

struct EntrySpan {
    int Id;
    qsizetype Head;      // the zero byte that opens the entry
    qsizetype TextStart; // first byte of the answer text
    qsizetype TextEnd;   // the next zero byte or the end
};

// Entries: zero byte, decimal id, ".", text up to the next zero byte. Bytes before the
// first zero byte and entries without a well-formed "id." head are passed over.
QList<EntrySpan> entrySpans(QByteArrayView result)
{
    QList<EntrySpan> out;
    qsizetype p = result.indexOf('\0');
    while (p >= 0 && p < result.size()) {
        qsizetype next = result.indexOf('\0', p + 1);
        const qsizetype end = next < 0 ? result.size() : next;
        int id = 0;
        const qsizetype digits = readNumber(result, p + 1, id);
        if (digits > 0 && p + 1 + digits < end && result[p + 1 + digits] == '.')
            out.append({id, p, p + 2 + digits, end});
        p = next;
    }
    return out;
}

} // namespace

QByteArray BlankMarker(int id, int width)
{
    return '#' + QByteArray::number(id) + '.' + QByteArray::number(width) + '#';
}

QList<TBlank> FindBlanks(QByteArrayView subject)
{
    QList<TBlank> out;
    qsizetype p = 0;
    while (p < subject.size()) {
        const char c = subject[p];
        if (c != '#') {
            // Skip both bytes of a double-byte character so a trail byte is never a '#'.
            p += (quint8(c) >= 0x81 && quint8(c) <= 0xFE && p + 1 < subject.size()) ? 2 : 1;
            continue;
        }
        int id = 0, width = 0;
        const qsizetype idDigits = readNumber(subject, p + 1, id);
        qsizetype q = p + 1 + idDigits;
        if (idDigits > 0 && q < subject.size() && subject[q] == '.') {
            const qsizetype wDigits = readNumber(subject, q + 1, width);
            const qsizetype close = q + 1 + wDigits;
            if (wDigits > 0 && close < subject.size() && subject[close] == '#') {
                out.append({id, width, p, close + 1 - p});
                p = close + 1;
                continue;
            }
        }
        ++p;
    }
    return out;
}

int NextBlankId(QByteArrayView subject)
{
    int largest = 0;
    for (const TBlank &b : FindBlanks(subject))
        largest = std::max(largest, b.Id);
    return largest + 1;
}

int InsertBlank(QByteArray &subject, qsizetype pos, int width)
{
    const int id = NextBlankId(subject);
    subject.insert(std::clamp<qsizetype>(pos, 0, subject.size()), BlankMarker(id, width));
    return id;
}

QList<TFillInAnswer> ParseAnswers(QByteArrayView result)
{
    QList<TFillInAnswer> out;
    for (const EntrySpan &e : entrySpans(result))
        out.append({e.Id, result.sliced(e.TextStart, e.TextEnd - e.TextStart).toByteArray()});
    return out;
}

QByteArray AnswerOf(QByteArrayView result, int id, bool *found)
{
    for (const EntrySpan &e : entrySpans(result)) {
        if (e.Id == id) {
            if (found)
                *found = true;
            return result.sliced(e.TextStart, e.TextEnd - e.TextStart).toByteArray();
        }
    }
    if (found)
        *found = false;
    return QByteArray();
}

void SetAnswer(QByteArray &result, int id, QByteArrayView answer)
{
    for (const EntrySpan &e : entrySpans(result)) {
        if (e.Id == id) {
            result.replace(e.TextStart, e.TextEnd - e.TextStart, answer);
            return;
        }
    }
    result.append('\0');
    result.append(QByteArray::number(id));
    result.append('.');
    result.append(answer);
}

void RemoveAnswer(QByteArray &result, int id)
{
    for (const EntrySpan &e : entrySpans(result)) {
        if (e.Id == id) {
            result.remove(e.Head, e.TextEnd - e.Head);
            return;
        }
    }
}

QList<QByteArray> Alternatives(QByteArrayView answer)
{
    QList<QByteArray> out;
    for (const QByteArrayView part : answer.toByteArray().split(';'))
        if (!part.isEmpty())
            out.append(part.toByteArray());
    return out;
}

} // namespace exam
