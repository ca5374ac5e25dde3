#include "Fillintext.h"

#include "Dbcs.h"
#include "Gbk.h"

#include <algorithm>

namespace exam
{

TPasteIds &TPasteIds::Instance()
{
    static TPasteIds ids;
    return ids;
}

int TPasteIds::Next(int largestShown)
{
    last = std::max(last, largestShown) + 1;
    return last;
}

void TFillInText::SetText(const QByteArray &t)
{
    text = t;
    stale = true;
    caret = anchor = text.size();
    caretLineHint = -1;
}

void TFillInText::SetResultByID(int id, const QByteArray &answer)
{
    SetAnswer(result, id, answer);
}

QByteArray TFillInText::GetResultByID(int id) const
{
    return AnswerOf(result, id);
}

void TFillInText::SetCells(int cellsPerLine)
{
    cellsPerLine = std::max(cellsPerLine, 1);
    if (cellsPerLine != cells) {
        cells = cellsPerLine;
        stale = true;
    }
}

const TBlank *TFillInText::blankAt(qsizetype pos) const
{
    rebuild();
    for (const TBlank &b : blanks)
        if (b.Pos == pos)
            return &b;
    return nullptr;
}

int TFillInText::itemWidth(qsizetype pos, qsizetype *length) const
{
    if (const TBlank *b = blankAt(pos)) {
        *length = b->Length;
        return std::clamp(b->Width, 1, cells);
    }
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
        *length = CharLenAt(text, pos);
        return 2;
    }
    *length = 1;
    return c == '\r' ? 0 : 1;
}

void TFillInText::rebuild() const
{
    if (!stale)
        return;
    stale = false;
    blanks = FindBlanks(text);
    lines.clear();
    qsizetype start = 0;
    int used = 0;
    qsizetype i = 0;
    qsizetype nextBlank = 0;
    while (i < text.size()) {
        if (text[i] == '\r') {
            ++i;
            lines.append({start, i});
            start = i;
            used = 0;
            continue;
        }
        int width;
        qsizetype length;
        while (nextBlank < blanks.size() && blanks[nextBlank].Pos < i)
            ++nextBlank;
        if (nextBlank < blanks.size() && blanks[nextBlank].Pos == i) {
            width = std::clamp(blanks[nextBlank].Width, 1, cells);
            length = blanks[nextBlank].Length;
            if (used > 0 && used + width > cells) {
                lines.append({start, i});
                start = i;
                used = 0;
            }
        } else if (static_cast<unsigned char>(text[i]) >= 0x80) {
            width = 2;
            length = CharLenAt(text, i);
        } else {
            width = 1;
            length = 1;
        }
        used += width;
        i += length;
        if (used >= cells) {
            lines.append({start, i});
            start = i;
            used = 0;
        }
    }
    lines.append({start, text.size()});
}

const QList<TFillInText::TLine> &TFillInText::Lines() const
{
    rebuild();
    return lines;
}

QList<TFillInText::TSpaceBox> TFillInText::Spaces() const
{
    rebuild();
    QList<TSpaceBox> out;
    for (int l = 0; l < lines.size(); ++l) {
        int col = 0;
        for (qsizetype p = lines[l].Start; p < lines[l].End;) {
            qsizetype length = 1;
            const int w = itemWidth(p, &length);
            if (const TBlank *b = blankAt(p))
                out.append({b->Id, col, l, w, b->Pos, b->Length, AnswerOf(result, b->Id)});
            col += w;
            p += length;
        }
    }
    return out;
}

int TFillInText::SpaceAt(int col, int line) const
{
    for (const TSpaceBox &s : Spaces())
        if (s.Line == line && col >= s.Col && col < s.Col + s.Width)
            return s.Id;
    return 0;
}

qsizetype TFillInText::lineContentEnd(int line) const
{
    const TLine &l = lines[line];
    if (l.End > l.Start && text[l.End - 1] == '\r')
        return l.End - 1;
    return l.End;
}

qsizetype TFillInText::PosAt(int col, int line) const
{
    rebuild();
    line = std::clamp(line, 0, int(lines.size()) - 1);
    const qsizetype end = lineContentEnd(line);
    int at = 0;
    qsizetype p = lines[line].Start;
    while (p < end) {
        qsizetype length = 1;
        const int w = itemWidth(p, &length);
        if (col < at + w)
            return p;
        at += w;
        p += length;
    }
    return end;
}

void TFillInText::SetCaret(qsizetype pos)
{
    rebuild();
    pos = std::clamp<qsizetype>(pos, 0, text.size());
    // Snap to an item boundary: never inside a character or a marker.
    qsizetype p = 0;
    while (p < pos) {
        qsizetype length = 1;
        itemWidth(p, &length);
        if (p + length > pos)
            break;
        p += length;
    }
    caret = anchor = p;
    caretLineHint = -1;
}

int TFillInText::CaretLine() const
{
    rebuild();
    if (caretLineHint >= 0 && caretLineHint < lines.size() && caret >= lines[caretLineHint].Start &&
        caret <= lineContentEnd(caretLineHint))
        return caretLineHint;
    for (int l = 0; l < lines.size(); ++l)
        if (caret >= lines[l].Start && caret < lines[l].End && caret <= lineContentEnd(l))
            return l;
    return int(lines.size()) - 1;
}

int TFillInText::CaretCol() const
{
    const int line = CaretLine();
    int col = 0;
    for (qsizetype p = lines[line].Start; p < caret;) {
        qsizetype length = 1;
        col += itemWidth(p, &length);
        p += length;
    }
    return col;
}

void TFillInText::MoveLeft()
{
    const int line = CaretLine();
    if (caret == lines[line].Start) {
        if (line > 0) {
            caret = anchor = lineContentEnd(line - 1);
            caretLineHint = line - 1;
        }
        return;
    }
    // The start of the item that ends at the caret.
    qsizetype p = lines[line].Start, prev = p;
    while (p < caret) {
        qsizetype length = 1;
        itemWidth(p, &length);
        prev = p;
        p += length;
    }
    caret = anchor = prev;
    caretLineHint = line;
}

void TFillInText::MoveRight()
{
    const int line = CaretLine();
    if (caret >= lineContentEnd(line)) {
        if (line + 1 < lines.size()) {
            caret = anchor = lines[line + 1].Start;
            caretLineHint = line + 1;
        }
        return;
    }
    qsizetype length = 1;
    itemWidth(caret, &length);
    caret = anchor = caret + length;
    caretLineHint = line;
}

void TFillInText::MoveUp()
{
    const int line = CaretLine();
    if (line == 0)
        return;
    caret = anchor = PosAt(CaretCol(), line - 1);
    caretLineHint = line - 1;
}

void TFillInText::MoveDown()
{
    const int line = CaretLine();
    if (line + 1 >= lines.size())
        return;
    caret = anchor = PosAt(CaretCol(), line + 1);
    caretLineHint = line + 1;
}

void TFillInText::MoveHome()
{
    const int line = CaretLine();
    caret = anchor = lines[line].Start;
    caretLineHint = line;
}

void TFillInText::MoveEnd()
{
    const int line = CaretLine();
    caret = anchor = lineContentEnd(line);
    caretLineHint = line;
}

void TFillInText::StartSelection(int col, int line)
{
    rebuild();
    line = std::clamp(line, 0, int(lines.size()) - 1);
    caret = anchor = PosAt(col, line);
    caretLineHint = line;
}

void TFillInText::ExtendSelection(int col, int line)
{
    rebuild();
    line = std::clamp(line, 0, int(lines.size()) - 1);
    caret = PosAt(col, line);
    caretLineHint = line;
}

void TFillInText::deleteRange(qsizetype from, qsizetype to)
{
    text.remove(from, to - from);
    stale = true;
    caret = anchor = from;
    caretLineHint = -1;
}

bool TFillInText::Insert(const QByteArray &bytes)
{
    if (IsSel())
        deleteRange(SelStart(), SelEnd());
    if (bytes.isEmpty())
        return false;
    text.insert(caret, bytes);
    stale = true;
    caret = anchor = caret + bytes.size();
    caretLineHint = -1;
    return true;
}

namespace
{

// Keeps printable bytes, double-byte characters and CR; a LF becomes CR unless one precedes it.
QByteArray cleanBytes(const QByteArray &in, bool keepBreaks)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c >= 0x80) {
            const int len = CharLenAt(in, i);
            if (len == 2)
                out.append(in.constData() + i, 2);
            i += len;
            continue;
        }
        ++i;
        if (c >= 0x20 && c != 0x7F)
            out.append(char(c));
        else if (keepBreaks && c == '\r')
            out.append('\r');
        else if (keepBreaks && c == '\n' && (out.isEmpty() || out.back() != '\r'))
            out.append('\r');
    }
    return out;
}

} // namespace

bool TFillInText::TypeText(QStringView typed)
{
    if (!IsGbkEncodable(typed))
        return false;
    const QByteArray bytes = cleanBytes(ToGbk(typed), false);
    if (bytes.isEmpty())
        return false;
    return Insert(bytes);
}

bool TFillInText::Backspace()
{
    rebuild();
    if (IsSel()) {
        deleteRange(SelStart(), SelEnd());
        return true;
    }
    if (caret == 0)
        return false;
    if (text[caret - 1] == '#') {
        for (const TBlank &b : blanks)
            if (b.Pos + b.Length == caret) {
                deleteRange(b.Pos, caret);
                return true;
            }
    }
    // The character before the caret, found by walking from the start: a double-byte
    // character whose trail byte is below 0x80 goes whole.
    const int len = CharLenBefore(text, caret);
    deleteRange(caret - len, caret);
    return true;
}

int TFillInText::AddSpace(int width, const QByteArray &answer)
{
    rebuild();
    int largest = 0;
    for (const TBlank &b : blanks)
        largest = std::max(largest, b.Id);
    const int id = largest + 1;
    Insert(BlankMarker(id, width));
    SetAnswer(result, id, answer);
    return id;
}

QByteArray TFillInText::CopyBytes() const
{
    if (!IsSel())
        return QByteArray();
    QByteArray out = text.mid(SelStart(), SelEnd() - SelStart());
    out.append('\0');
    return out;
}

bool TFillInText::PasteBytes(const QByteArray &bytes)
{
    rebuild();
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArray pasted = cleanBytes(zero < 0 ? bytes : bytes.left(zero), true);
    if (pasted.isEmpty())
        return false;
    int largest = 0;
    for (const TBlank &b : blanks)
        largest = std::max(largest, b.Id);
    QByteArray out;
    qsizetype from = 0;
    for (const TBlank &b : FindBlanks(pasted)) {
        out.append(pasted.mid(from, b.Pos - from));
        const int id = TPasteIds::Instance().Next(largest);
        out.append(BlankMarker(id, b.Width));
        // A deleted blank may have left an answer under this id: the pasted one has none.
        RemoveAnswer(result, id);
        from = b.Pos + b.Length;
    }
    out.append(pasted.mid(from));
    return Insert(out);
}

bool TFillInText::PasteText(QStringView t)
{
    QString kept;
    kept.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        // Keep surrogate pairs together when GBK holds the character (it never does, but
        // the pair must not be split into two refusals).
        const qsizetype n = (t[i].isHighSurrogate() && i + 1 < t.size()) ? 2 : 1;
        const QStringView ch = t.mid(i, n);
        bool ok = false;
        const QByteArray b = ToGbk(ch, &ok);
        // A character GBK lacks (its substitute "?" included) is dropped.
        if (ch[0].unicode() != 0 && ok && (b != "?" || ch == u"?"))
            kept.append(ch);
        i += n - 1;
    }
    return PasteBytes(ToGbk(kept));
}

} // namespace exam
