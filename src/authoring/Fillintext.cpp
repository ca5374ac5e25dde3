/*
 * Keeps a fill-in question as GBK bytes with blank markers and lays it out lazily. Each edit marks
 * the layout stale, and Rebuild, run by every reader of lines or blanks, recomputes the blank list
 * and the line cuts. Positions are byte offsets. ItemWidth turns the item at an offset into cells
 * and bytes, so caret moves, hit tests and columns all walk the same items and never stop inside a
 * double-byte character or a marker. The caret line hint decides whether a wrap offset is shown at
 * the end of one line or the start of the next. Answers are kept apart from the text in FResult,
 * keyed by blank id.
 */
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
    // The counter never falls back: with FLast 3 and largestShown 7 this gives 8, and a second
    // call with 7 gives 9, so ids stay apart across pastes for the whole run.
    FLast = std::max(FLast, largestShown) + 1;
    return FLast;
}

void TFillInText::SetText(const QByteArray &t)
{
    FText = t;
    FStale = true;
    // Caret and anchor go to the end, so no selection survives a new text; the hint is dropped
    // because the old lines no longer apply.
    FCaret = FAnchor = FText.size();
    FCaretLineHint = -1;
}

void TFillInText::SetResultByID(int id, const QByteArray &answer)
{
    SetAnswer(FResult, id, answer);
}

QByteArray TFillInText::GetResultByID(int id) const
{
    return AnswerOf(FResult, id);
}

void TFillInText::SetCells(int cellsPerLine)
{
    // A line holds at least one cell, so Rebuild always moves forward; the layout is marked stale
    // only when the count really changes.
    cellsPerLine = std::max(cellsPerLine, 1);
    if (cellsPerLine != FCells) {
        FCells = cellsPerLine;
        FStale = true;
    }
}

const TBlank *TFillInText::BlankAt(qsizetype pos) const
{
    // The match is exact: a position inside a marker finds no blank.
    Rebuild();
    for (const TBlank &b : FBlanks)
        if (b.Pos == pos)
            return &b;
    return nullptr;
}

int TFillInText::ItemWidth(qsizetype pos, qsizetype *length) const
{
    if (const TBlank *b = BlankAt(pos)) {
        *length = b->Length;
        // A blank is never drawn wider than a line, nor narrower than one cell.
        return std::clamp(b->Width, 1, FCells);
    }
    // Otherwise pos must lie inside the text. A lead byte of 0x80 or more takes two cells and the
    // bytes CharLenAt counts; a CR takes no cells, since it only ends the line.
    const unsigned char c = static_cast<unsigned char>(FText[pos]);
    if (c >= 0x80) {
        *length = CharLenAt(FText, pos);
        return 2;
    }
    *length = 1;
    return c == '\r' ? 0 : 1;
}

void TFillInText::Rebuild() const
{
    if (!FStale)
        return;
    FStale = false;
    // The blank list is rebuilt with the lines; nextBlank walks it in step with i, which works
    // because FindBlanks gives the markers in text order.
    FBlanks = FindBlanks(FText);
    FLines.clear();
    qsizetype start = 0;
    int used = 0;
    qsizetype i = 0;
    qsizetype nextBlank = 0;
    while (i < FText.size()) {
        // A CR closes the line and belongs to it, so the next line starts after it.
        if (FText[i] == '\r') {
            ++i;
            FLines.append({start, i});
            start = i;
            used = 0;
            continue;
        }
        int width;
        qsizetype length;
        while (nextBlank < FBlanks.size() && FBlanks[nextBlank].Pos < i)
            ++nextBlank;
        if (nextBlank < FBlanks.size() && FBlanks[nextBlank].Pos == i) {
            width = std::clamp(FBlanks[nextBlank].Width, 1, FCells);
            length = FBlanks[nextBlank].Length;
            // A blank that does not fit moves whole to a new line. On an empty line it stays,
            // since its width is at most FCells.
            if (used > 0 && used + width > FCells) {
                FLines.append({start, i});
                start = i;
                used = 0;
            }
        } else if (static_cast<unsigned char>(FText[i]) >= 0x80) {
            width = 2;
            length = CharLenAt(FText, i);
        } else {
            width = 1;
            length = 1;
        }
        used += width;
        i += length;
        // A line closes once its cells are used up. A double-byte character begun in the last cell
        // still stays: with 40 cells and 39 used, it brings the count to 41 and the line closes
        // after it.
        if (used >= FCells) {
            FLines.append({start, i});
            start = i;
            used = 0;
        }
    }
    // The last line is always added, even when empty: an empty text has the one line {0,0}, and a
    // text ending in a CR or a full line gets an empty line to hold the caret.
    FLines.append({start, FText.size()});
}

const QList<TFillInText::TLine> &TFillInText::Lines() const
{
    // The reference stays valid until the next edit and rebuild.
    Rebuild();
    return FLines;
}

QList<TFillInText::TSpaceBox> TFillInText::Spaces() const
{
    Rebuild();
    QList<TSpaceBox> out;
    for (int l = 0; l < FLines.size(); ++l) {
        int col = 0;
        // Columns are summed from each line's start, so a box's Col is the cell where its marker
        // is drawn.
        for (qsizetype p = FLines[l].Start; p < FLines[l].End;) {
            qsizetype length = 1;
            const int w = ItemWidth(p, &length);
            if (const TBlank *b = BlankAt(p))
                out.append({b->Id, col, l, w, b->Pos, b->Length, AnswerOf(FResult, b->Id)});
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

// Gives the end of the line's content, before a closing CR; callers must have rebuilt the lines
// and must pass a valid index.
qsizetype TFillInText::LineContentEnd(int line) const
{
    const TLine &l = FLines[line];
    if (l.End > l.Start && FText[l.End - 1] == '\r')
        return l.End - 1;
    return l.End;
}

qsizetype TFillInText::PosAt(int col, int line) const
{
    Rebuild();
    // Out-of-range lines clamp to the first or last line.
    line = std::clamp(line, 0, int(FLines.size()) - 1);
    const qsizetype end = LineContentEnd(line);
    int at = 0;
    qsizetype p = FLines[line].Start;
    while (p < end) {
        qsizetype length = 1;
        const int w = ItemWidth(p, &length);
        // The item whose cells cover col wins and its start is returned: in "ab" followed by a
        // double-byte character, cells 2 and 3 both give that character's offset. A column past
        // the content gives the content end, before any CR.
        if (col < at + w)
            return p;
        at += w;
        p += length;
    }
    return end;
}

void TFillInText::SetCaret(qsizetype pos)
{
    Rebuild();
    pos = std::clamp<qsizetype>(pos, 0, FText.size());
    // Snap to an item boundary: never inside a character or a marker.
    qsizetype p = 0;
    // Walks from the text start item by item and stops at the last boundary not past pos, so a
    // position inside a marker or a double-byte character snaps to its start.
    while (p < pos) {
        qsizetype length = 1;
        ItemWidth(p, &length);
        if (p + length > pos)
            break;
        p += length;
    }
    FCaret = FAnchor = p;
    FCaretLineHint = -1;
}

int TFillInText::CaretLine() const
{
    Rebuild();
    // The hint wins while the caret lies in that line's content. The end of a wrapped line and the
    // start of the next are the same offset, and the hint tells which of the two is shown.
    if (FCaretLineHint >= 0 && FCaretLineHint < FLines.size() && FCaret >= FLines[FCaretLineHint].Start &&
        FCaret <= LineContentEnd(FCaretLineHint))
        return FCaretLineHint;
    // Without a hint, the first line holding the caret before its End is taken, which puts a wrap
    // offset on the next line. A caret at the text end falls through to the last line.
    for (int l = 0; l < FLines.size(); ++l)
        if (FCaret >= FLines[l].Start && FCaret < FLines[l].End && FCaret <= LineContentEnd(l))
            return l;
    return int(FLines.size()) - 1;
}

int TFillInText::CaretCol() const
{
    const int line = CaretLine();
    int col = 0;
    for (qsizetype p = FLines[line].Start; p < FCaret;) {
        qsizetype length = 1;
        col += ItemWidth(p, &length);
        p += length;
    }
    return col;
}

void TFillInText::MoveLeft()
{
    const int line = CaretLine();
    // At the line start the caret goes to the previous line's content end. For a wrapped line this
    // is the same offset, so only the shown line changes, and the next press moves a character.
    if (FCaret == FLines[line].Start) {
        if (line > 0) {
            FCaret = FAnchor = LineContentEnd(line - 1);
            FCaretLineHint = line - 1;
        }
        return;
    }
    // The start of the item that ends at the caret.
    qsizetype p = FLines[line].Start, prev = p;
    // Items are walked from the line start, because the byte before the caret cannot tell whether
    // it ends a double-byte character or a marker.
    while (p < FCaret) {
        qsizetype length = 1;
        ItemWidth(p, &length);
        prev = p;
        p += length;
    }
    FCaret = FAnchor = prev;
    FCaretLineHint = line;
}

void TFillInText::MoveRight()
{
    const int line = CaretLine();
    // At the content end the caret goes to the next line's start. This steps over a closing CR, or
    // on a wrap keeps the offset and changes only the line.
    if (FCaret >= LineContentEnd(line)) {
        if (line + 1 < FLines.size()) {
            FCaret = FAnchor = FLines[line + 1].Start;
            FCaretLineHint = line + 1;
        }
        return;
    }
    qsizetype length = 1;
    ItemWidth(FCaret, &length);
    FCaret = FAnchor = FCaret + length;
    FCaretLineHint = line;
}

void TFillInText::MoveUp()
{
    const int line = CaretLine();
    if (line == 0)
        return;
    // The column is kept in cells, so moving up lands on the item covering that column, which may
    // be the start of a wide character or a blank.
    FCaret = FAnchor = PosAt(CaretCol(), line - 1);
    FCaretLineHint = line - 1;
}

void TFillInText::MoveDown()
{
    const int line = CaretLine();
    if (line + 1 >= FLines.size())
        return;
    FCaret = FAnchor = PosAt(CaretCol(), line + 1);
    FCaretLineHint = line + 1;
}

void TFillInText::MoveHome()
{
    const int line = CaretLine();
    FCaret = FAnchor = FLines[line].Start;
    FCaretLineHint = line;
}

void TFillInText::MoveEnd()
{
    const int line = CaretLine();
    FCaret = FAnchor = LineContentEnd(line);
    FCaretLineHint = line;
}

void TFillInText::StartSelection(int col, int line)
{
    Rebuild();
    line = std::clamp(line, 0, int(FLines.size()) - 1);
    // Caret and anchor both move, so a press clears the old selection.
    FCaret = FAnchor = PosAt(col, line);
    FCaretLineHint = line;
}

void TFillInText::ExtendSelection(int col, int line)
{
    Rebuild();
    line = std::clamp(line, 0, int(FLines.size()) - 1);
    // Only the caret moves; the anchor set by the press stays.
    FCaret = PosAt(col, line);
    FCaretLineHint = line;
}

void TFillInText::DeleteRange(qsizetype from, qsizetype to)
{
    // There is no bounds check: from and to must lie in the text, with from not past to. The caret
    // lands where the range began.
    FText.remove(from, to - from);
    FStale = true;
    FCaret = FAnchor = from;
    FCaretLineHint = -1;
}

bool TFillInText::Insert(const QByteArray &bytes)
{
    // The selection is removed first, so typing or pasting over it replaces it.
    if (IsSel())
        DeleteRange(SelStart(), SelEnd());
    if (bytes.isEmpty())
        return false;
    FText.insert(FCaret, bytes);
    FStale = true;
    FCaret = FAnchor = FCaret + bytes.size();
    FCaretLineHint = -1;
    return true;
}

namespace
{

// Keeps printable bytes, double-byte characters and CR; a LF becomes CR unless one precedes it.
QByteArray cleanBytes(const QByteArray &in, bool keepBreaks)
{
    QByteArray out;
    out.reserve(in.size());
    // A lead byte of 0x80 or more keeps its character only when CharLenAt counts two bytes; other
    // lengths are skipped whole.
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
        // Bytes below 0x20 and DEL are dropped. With keepBreaks a CR is kept, and a LF is kept as
        // CR only when the output does not already end in CR, so "a\r\nb" and "a\nb" both give
        // "a\rb".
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
    // A character GBK lacks refuses the whole typed text rather than being dropped.
    if (!IsGbkEncodable(typed))
        return false;
    // Breaks are not kept: a typed CR or LF is dropped, so this path never inserts a line end.
    const QByteArray bytes = cleanBytes(ToGbk(typed), false);
    if (bytes.isEmpty())
        return false;
    return Insert(bytes);
}

bool TFillInText::Backspace()
{
    Rebuild();
    if (IsSel()) {
        DeleteRange(SelStart(), SelEnd());
        return true;
    }
    if (FCaret == 0)
        return false;
    // The blanks are searched only when the byte before the caret is '#'. A blank ending at the
    // caret is removed whole, while its answer stays in FResult.
    if (FText[FCaret - 1] == '#') {
        for (const TBlank &b : FBlanks)
            if (b.Pos + b.Length == FCaret) {
                DeleteRange(b.Pos, FCaret);
                return true;
            }
    }
    // The character before the caret, found by walking from the start: a double-byte
    // character whose trail byte is below 0x80 goes whole.
    const int len = CharLenBefore(FText, FCaret);
    DeleteRange(FCaret - len, FCaret);
    return true;
}

int TFillInText::AddSpace(int width, const QByteArray &answer)
{
    Rebuild();
    // Rebuild first, so the ids are those of the current text. The new id is one above the
    // largest, or 1 in a text without blanks, so an id freed by deleting the top blank is reused
    // and SetAnswer overwrites its old answer.
    int largest = 0;
    for (const TBlank &b : FBlanks)
        largest = std::max(largest, b.Id);
    const int id = largest + 1;
    // Insert replaces any selection with the marker.
    Insert(BlankMarker(id, width));
    SetAnswer(FResult, id, answer);
    return id;
}

QByteArray TFillInText::CopyBytes() const
{
    if (!IsSel())
        return QByteArray();
    QByteArray out = FText.mid(SelStart(), SelEnd() - SelStart());
    // The zero byte ends the content; PasteBytes cuts there.
    out.append('\0');
    return out;
}

bool TFillInText::PasteBytes(const QByteArray &bytes)
{
    Rebuild();
    const qsizetype zero = bytes.indexOf('\0');
    // Only the bytes before the first zero count, and line breaks are kept for a paste.
    const QByteArray pasted = cleanBytes(zero < 0 ? bytes : bytes.left(zero), true);
    if (pasted.isEmpty())
        return false;
    // largest is the top id in this text after the Rebuild above, so pasted ids start above it.
    int largest = 0;
    for (const TBlank &b : FBlanks)
        largest = std::max(largest, b.Id);
    QByteArray out;
    qsizetype from = 0;
    for (const TBlank &b : FindBlanks(pasted)) {
        out.append(pasted.mid(from, b.Pos - from));
        // Each pasted marker gets a fresh id from the run's counter and keeps its width: with
        // largest 4 and the counter at 2, two pasted blanks become 5 and 6.
        const int id = TPasteIds::Instance().Next(largest);
        out.append(BlankMarker(id, b.Width));
        // A deleted blank may have left an answer under this id: the pasted one has none.
        RemoveAnswer(FResult, id);
        // The positions from FindBlanks refer to the pasted bytes, so the text between markers is
        // copied from there.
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
    // The kept text takes the same path as clipboard bytes, so control characters drop and marker
    // text in it is renumbered like a copied blank.
    return PasteBytes(ToGbk(kept));
}

} // namespace exam
