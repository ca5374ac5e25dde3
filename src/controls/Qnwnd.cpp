/*
 * Draws and edits the question's inline answer fields itself, keeping each field's text as GBK
 * bytes and its caret, selection and scroll as byte offsets. Keys for this widget pass first
 * through eventFilter and AppKey (navigation, Tab, Delete, Ctrl/Alt); the rest reach
 * keyPressEvent, which hands byte codes to WMChar and text to TypeText, and input-method commits
 * also go through TypeText, which converts to GBK and feeds WMChar byte by byte. WMChar edits
 * mCurrent through Insert and DeleteBackward, and each edit or move ends in PlaceCaret, which
 * clamps the selection, scrolls firstShown and recomputes mCaret. Painting runs OnDraw, then
 * DrawEdit per field, then the caret in paintEvent; the mouse picks the field and selection
 * through PosAt.
 */
#include "Qnwnd.h"

#include "Cellfont.h"
#include "Dbcs.h"
#include "Gbk.h"
#include "Keychar.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>

namespace exam
{

TQNWnd::TQNWnd(QWidget *parent) : TQNBase(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // The cell size must be known before any AddEdit, since capacity, caret and hit positions are
    // all multiples of mCx and mCy.
    MeasureCell();
    // Keys reach the fields before Qt's own focus and shortcut handling (Tab, Ctrl combinations).
    qApp->installEventFilter(this);
}

TQNWnd::~TQNWnd()
{
    qApp->removeEventFilter(this);
    ClearEdit();
}

void TQNWnd::MeasureCell()
{
    const QFontMetrics fm(font());
    // The width of 'A' serves as the width of every byte cell, so a double-byte character takes
    // two cells; the max with 1 keeps the divisions in AddEdit and PosAt off zero.
    mCx = std::max(1, fm.horizontalAdvance(QLatin1Char('A')));
    mCy = std::max(1, fm.height());
}

void TQNWnd::changeEvent(QEvent *e)
{
    // Caret and hit positions follow the new cell size at once, but a field's capacity changes
    // only at its next AddEdit.
    if (e->type() == QEvent::FontChange)
        MeasureCell();
    TQNBase::changeEvent(e);
}

void TQNWnd::SetReadOnly(bool on)
{
    mReadOnly = on;
    update();
}

int TQNWnd::Index(const TQNEdit *edit) const
{
    // -1 for null or a field not in mEdits, which NextField and SetEditting treat as no field.
    for (size_t i = 0; i < mEdits.size(); ++i)
        if (mEdits[i].get() == edit)
            return static_cast<int>(i);
    return -1;
}

TQNEdit *TQNWnd::Edit(int nID) const
{
    for (const auto &e : mEdits)
        if (e->nID == nID)
            return e.get();
    return nullptr;
}

TQNEdit *TQNWnd::AddEdit(int nID, const QRect &rect, const QByteArray &text, bool activate)
{
    TQNEdit *edit = Edit(nID);
    if (!edit) {
        // New fields are appended, so the order NextField walks is the order of first creation.
        mEdits.push_back(std::make_unique<TQNEdit>());
        edit = mEdits.back().get();
        edit->nID = nID;
        if (activate) {
            mCurrent = edit;
            if (!hasFocus() && !mReadOnly)
                setFocus(Qt::OtherFocusReason);
        }
    }
    edit->rect = rect;
    // Capacity in bytes, one cell short of the width: a 100-pixel field with 8-pixel cells shows
    // 100 / 8 - 1 = 11 bytes.
    edit->capacity = std::max(0, rect.width() / mCx - 1);
    if (!text.isEmpty()) {
        edit->text = text;
        // New text collapses the selection onto the old caret, cut back to the new length; the
        // current field instead puts the caret after the last byte.
        edit->SelStart = edit->SelEnd = static_cast<int>(std::min<qsizetype>(edit->SelEnd, text.size()));
        if (edit == mCurrent)
            edit->SelStart = edit->SelEnd = static_cast<int>(text.size());
    }
    if (edit == mCurrent)
        PlaceCaret();
    return edit;
}

void TQNWnd::SetEditting(TQNEdit *edit)
{
    // Pointers not held by mEdits are ignored, so mCurrent stays one of the fields or null.
    if (Index(edit) < 0)
        return;
    if (!hasFocus() && !mReadOnly)
        setFocus(Qt::OtherFocusReason);
    mCurrent = edit;
    edit->SelStart = edit->SelEnd = static_cast<int>(edit->text.size());
    PlaceCaret();
    update();
}

void TQNWnd::ClearEdit()
{
    // mCurrent is cleared before the fields it points into are destroyed; a null mCaret makes
    // paintEvent skip the caret.
    mCurrent = nullptr;
    mDragging = false;
    mEdits.clear();
    mCaret = QRect();
}

void TQNWnd::RedrawField(TQNEdit *edit)
{
    if (edit)
        update(edit->rect.adjusted(-2, -2, 2, 2));
}

void TQNWnd::DrawEditting()
{
    RedrawField(mCurrent);
}

void TQNWnd::ShowCaret()
{
    PlaceCaret();
}

void TQNWnd::PlaceCaret()
{
    // The old rectangle is kept so CaretMoved can repaint both where the caret was and where it
    // is.
    const QRect old = mCaret;
    if (!mCurrent || mReadOnly) {
        mCaret = QRect();
    } else {
        TQNEdit &e = *mCurrent;
        // Both ends are clamped to 0..size first, so the Left and Right keys may step past the
        // ends.
        e.SelEnd = std::clamp(e.SelEnd, 0, static_cast<int>(e.text.size()));
        e.SelStart = std::clamp(e.SelStart, 0, static_cast<int>(e.text.size()));
        // bottom()+1 is the row below the field: a field from row 0 to 19 with mCy 16 gets a caret
        // over rows 3 to 18, leaving the bottom row free for the underline.
        const int y = e.rect.bottom() + 1 - mCy - 1;
        if (e.text.isEmpty()) {
            e.firstShown = 0;
            mCaret = QRect(e.rect.left(), y, 2, mCy);
        } else {
            // Scrolls right one character at a time until the caret fits: with capacity 11,
            // single-byte text, SelEnd 11 and firstShown 0, firstShown becomes 1 and the caret
            // sits in cell 10. The max with 1 guarantees progress.
            while (e.SelEnd >= e.firstShown + e.capacity && e.firstShown < e.SelEnd)
                e.firstShown += std::max(1, CharLenAt(e.text, e.firstShown));
            // Scrolls back left when the caret moved before the first shown byte, such as a Left
            // at the field's left edge.
            while (e.SelEnd < e.firstShown)
                e.firstShown -= std::max(1, CharLenBefore(e.text, e.firstShown));
            mCaret = QRect(e.rect.left() + mCx * (e.SelEnd - e.firstShown), y, 2, mCy);
        }
    }
    CaretMoved(old, mCaret);
}

QVariant TQNWnd::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Without a caret the input method still gets a 2 by mCy rectangle at the origin.
    if (query == Qt::ImCursorRectangle)
        return QRectF(mCaret.isNull() ? QRect(0, 0, 2, mCy) : mCaret);
    if (query == Qt::ImEnabled)
        return !mReadOnly;
    return TQNBase::inputMethodQuery(query);
}

void TQNWnd::DrawEdit(QPainter &p, TQNEdit &e)
{
    // Only the current field scrolls and shows a selection and the active colour; the others are
    // always drawn from byte 0.
    const bool current = &e == mCurrent;
    const QColor back = current ? EditActiveColor : EditDeActiveColor;
    const int y = e.rect.bottom() + 1 - mCy - 1;
    p.setFont(font());
    if (!current)
        e.firstShown = 0;
    const int lo = std::min(e.SelStart, e.SelEnd), hi = std::max(e.SelStart, e.SelEnd);
    const bool selection = current && lo != hi;
    if (!selection)
        p.fillRect(e.rect, back);
    // The part shown: from the first shown byte, capacity bytes, a double-byte character whole.
    QByteArray shown;
    int start = current ? e.firstShown : 0;
    {
        qsizetype i = start;
        // Other fields take the whole text; the current one stops once capacity bytes are reached,
        // yet takes at least one character when capacity is 0.
        while (i < e.text.size() && (!current || i - start < std::max(e.capacity, 1))) {
            const int len = CharLenAt(e.text, i);
            i += len;
        }
        shown = e.text.mid(start, i - start);
    }
    // Draws bytes from..to clamped to the shown range: with start 2, six bytes shown and a
    // selection 0..5, the selected piece becomes 2..5 and the piece before it is empty.
    auto piece = [&](int from, int to, const QColor &fg, const QColor &bg) {
        from = std::clamp(from, start, static_cast<int>(start + shown.size()));
        to = std::clamp(to, start, static_cast<int>(start + shown.size()));
        if (to <= from)
            return;
        const int x = e.rect.left() + (from - start) * mCx;
        p.fillRect(QRect(x, y, (to - from) * mCx, mCy), bg);
        p.setPen(fg);
        DrawCells(p, x, y, e.text.mid(from, to - from), mCx, mCy);
    };
    if (selection) {
        p.fillRect(e.rect, back);
        piece(start, lo, EditTextColor, back);
        piece(lo, hi, EditSelColor, EditSelBackColor);
        piece(hi, start + static_cast<int>(shown.size()), EditTextColor, back);
    } else {
        p.setPen(EditTextColor);
        DrawCells(p, e.rect.left(), y, shown, mCx, mCy);
    }
    if (mUnderLine) {
        p.setPen(EditTextColor);
        p.drawLine(e.rect.left(), e.rect.bottom(), e.rect.right(), e.rect.bottom());
    }
}

void TQNWnd::OnDraw(QPainter &p, const QRect &)
{
    for (auto &e : mEdits)
        if (!e->rect.isEmpty())
            DrawEdit(p, *e);
}

void TQNWnd::paintEvent(QPaintEvent *e)
{
    TQNBase::paintEvent(e);
    // Painted after the base paint so the caret lies over the fields, and only while the widget
    // has focus.
    if (hasFocus() && mCurrent && !mReadOnly && !mCaret.isNull()) {
        QPainter p(this);
        p.fillRect(mCaret, EditTextColor);
    }
}

// ---- keys ----------------------------------------------------------------------------------------

bool TQNWnd::TypeText(const QString &text)
{
    bool ok = true;
    // When ToGbk reports failure through ok, nothing is typed, not even the characters before the
    // refused one.
    const QByteArray bytes = ToGbk(text, &ok);
    if (!ok)
        return false;
    TypeBytes(bytes);
    return true;
}

void TQNWnd::TypeBytes(const QByteArray &bytes)
{
    for (char c : bytes)
        WMChar(static_cast<unsigned char>(c));
}

void TQNWnd::keyPressEvent(QKeyEvent *e)
{
    ForwardKey(
        e, [this](unsigned char code) { WMChar(code); }, [this](const QString &text) { TypeText(text); });
}

void TQNWnd::inputMethodEvent(QInputMethodEvent *e)
{
    if (!e->commitString().isEmpty())
        TypeText(e->commitString());
    e->accept();
}

void TQNWnd::WMChar(unsigned char ch)
{
    if (mReadOnly || !mCurrent)
        return;
    // A stored lead byte makes this byte its trail whatever its value; in choice mode the pair is
    // dropped.
    if (mPendingLead >= 0) {
        QByteArray pair;
        pair.append(static_cast<char>(mPendingLead)).append(static_cast<char>(ch));
        mPendingLead = -1;
        // A zero byte never enters a field: it would end the record of the answers text.
        if (!mChoice && ch != 0)
            Insert(pair);
        return;
    }
    switch (ch) {
    case 8:
        if (!mChoice)
            DeleteBackward();
        return;
    // Tab wraps to the first field; Enter or line feed does not wrap.
    case 9:
        NextField(true);
        return;
    case 10:
    case 13:
        NextField(false);
        return;
    default:
        break;
    }
    // In choice mode the field holds one of A to D, with a to d taken as upper case; any other
    // byte only repaints the field and keeps the old answer.
    if (mChoice) {
        char letter = static_cast<char>(ch);
        if (letter >= 'a' && letter <= 'd')
            letter = static_cast<char>(letter - 'a' + 'A');
        if (letter >= 'A' && letter <= 'D') {
            mCurrent->text = QByteArray(1, letter);
            mCurrent->SelStart = mCurrent->SelEnd = 1;
            // OnChoice runs after the text changed, so an override sees the new answer in
            // mCurrent.
            OnChoice(letter);
            PlaceCaret();
            update();
        } else {
            DrawEditting();
        }
        return;
    }
    // A GBK lead byte waits in mPendingLead for the next byte; focusOutEvent drops it.
    if (IsGbkLeadByte(ch)) {
        mPendingLead = ch;
        return;
    }
    // Printable ASCII and high bytes that are not lead bytes go in as single bytes; other control
    // bytes are ignored.
    if ((ch >= 32 && ch < 127) || ch >= 0x80)
        Insert(QByteArray(1, static_cast<char>(ch)));
}

void TQNWnd::NextField(bool wrap)
{
    const int i = Index(mCurrent);
    if (i < 0)
        return;
    if (i + 1 < static_cast<int>(mEdits.size())) {
        mCurrent = mEdits[i + 1].get();
    } else if (wrap) {
        mCurrent = mEdits.front().get();
    } else {
        // At the last field Enter calls OnNext, which by default emits NextBtnClick, instead of
        // moving.
        OnNext();
        return;
    }
    mCurrent->SelStart = mCurrent->SelEnd = static_cast<int>(mCurrent->text.size());
    PlaceCaret();
    update();
}

bool TQNEdit::RemoveSelection()
{
    // The ends may be in either order: SelStart 5 and SelEnd 2 remove bytes 2 to 4 and leave both
    // at 2.
    if (SelStart == SelEnd)
        return false;
    const int lo = std::min(SelStart, SelEnd), hi = std::max(SelStart, SelEnd);
    text.remove(lo, hi - lo);
    SelStart = SelEnd = lo;
    return true;
}

void TQNWnd::Insert(const QByteArray &bytes)
{
    TQNEdit &e = *mCurrent;
    // Typing over a selection replaces it; the caret ends just after the inserted bytes.
    e.RemoveSelection();
    e.text.insert(e.SelEnd, bytes);
    e.SelStart = e.SelEnd = e.SelEnd + static_cast<int>(bytes.size());
    PlaceCaret();
    DrawEditting();
}

void TQNWnd::DeleteBackward()
{
    TQNEdit &e = *mCurrent;
    // Without a selection, removes the whole character before the caret as CharLenBefore measures
    // it; at byte 0 nothing changes.
    if (!e.RemoveSelection() && e.SelEnd > 0) {
        const int len = CharLenBefore(e.text, e.SelEnd);
        e.text.remove(e.SelEnd - len, len);
        e.SelStart = e.SelEnd = e.SelEnd - len;
    }
    PlaceCaret();
    DrawEditting();
}

void TQNWnd::DeleteForward()
{
    TQNEdit &e = *mCurrent;
    // At the end of the text, with no selection, nothing is removed.
    if (!e.RemoveSelection() && e.SelEnd < e.text.size())
        e.text.remove(e.SelEnd, CharLenAt(e.text, e.SelEnd));
    PlaceCaret();
    DrawEditting();
}

bool TQNWnd::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            // Shortcuts of the window (paste and the like) do not act while a field takes keys.
            if (!mReadOnly && mCurrent && isVisible() &&
                (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                event->accept();
                return true;
            }
            return false;
        }
        // True consumes the key so keyPressEvent never sees it; false lets it through.
        return AppKey(ke);
    }
    return TQNBase::eventFilter(watched, event);
}

bool TQNWnd::AppKey(QKeyEvent *e)
{
    if (mReadOnly || !isVisible() || !mCurrent)
        return false;
    TQNEdit &f = *mCurrent;
    switch (e->key()) {
    case Qt::Key_Tab:
        NextField(true);
        return true;
    case Qt::Key_End:
        f.SelStart = f.SelEnd = static_cast<int>(f.text.size());
        break;
    case Qt::Key_Home:
        // Home resets the scroll directly; End leaves it to PlaceCaret to scroll.
        f.firstShown = 0;
        f.SelStart = f.SelEnd = 0;
        break;
    case Qt::Key_Left:
        // Left and Right move by whole characters and collapse any selection.
        f.SelEnd -= CharLenBefore(f.text, f.SelEnd);
        f.SelStart = f.SelEnd;
        break;
    case Qt::Key_Right:
        f.SelEnd += CharLenAt(f.text, f.SelEnd);
        f.SelStart = f.SelEnd;
        break;
    case Qt::Key_Delete:
        // Delete is consumed even in choice mode, where it does nothing.
        if (!mChoice)
            DeleteForward();
        return true;
    default:
        // The fields have no clipboard or shortcut keys.
        return (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0;
    }
    PlaceCaret();
    DrawEditting();
    return true;
}

// ---- mouse ---------------------------------------------------------------------------------------

int TQNWnd::PosAt(const TQNEdit &e, int x, int y, bool clamp) const
{
    // With clamp a drag beyond the field selects up to its edge; without it a point outside gives
    // -1.
    if (clamp)
        x = std::clamp(x, e.rect.left(), e.rect.right());
    else if (!e.rect.contains(x, y))
        return -1;
    if (e.text.isEmpty())
        return 0;
    // Rounds to the nearest cell boundary and adds the scroll: x 13 pixels into a field with
    // 8-pixel cells and firstShown 2 gives (13 + 4) / 8 + 2 = 4, which CharStart then moves to the
    // start of its character.
    const int n = (x + mCx / 2 - e.rect.left()) / mCx + e.firstShown;
    if (n >= e.text.size())
        return static_cast<int>(e.text.size());
    return static_cast<int>(CharStart(e.text, n));
}

TQNEdit *TQNWnd::EditAt(int x, int y) const
{
    for (const auto &e : mEdits)
        if (e->rect.contains(x, y))
            return e.get();
    return nullptr;
}

void TQNWnd::OnLButtonDown(int x, int y)
{
    if (mReadOnly)
        return;
    setFocus(Qt::MouseFocusReason);
    // A press in the current field sets the caret and starts a drag; a press in another field
    // makes it current with the caret at its end; a press elsewhere only takes focus.
    if (mCurrent && mCurrent->rect.contains(x, y)) {
        const int pos = PosAt(*mCurrent, x, y, false);
        mCurrent->SelStart = mCurrent->SelEnd = pos;
        mDragging = true;
        PlaceCaret();
        DrawEditting();
    } else if (TQNEdit *other = EditAt(x, y)) {
        mCurrent = other;
        other->SelStart = other->SelEnd = static_cast<int>(other->text.size());
        PlaceCaret();
        update();
    }
}

void TQNWnd::OnLButtonUp(int x, int y)
{
    if (mDragging && mCurrent) {
        // The drag moves SelStart, so the caret stays where the button went down.
        mCurrent->SelStart = PosAt(*mCurrent, x, y, true);
        DrawEditting();
    }
    mDragging = false;
}

Qt::CursorShape TQNWnd::OnMouseMove(int x, int y, Qt::CursorShape cursor)
{
    // Read-only controls report the field under the pointer, id 0 and a null rectangle when there
    // is none.
    if (mReadOnly) {
        const TQNEdit *e = EditAt(x, y);
        emit QNMouseMove(e ? e->nID : 0, e ? e->rect : QRect(), x, y);
        return cursor;
    }
    if (mDragging && mCurrent) {
        const int pos = PosAt(*mCurrent, x, y, true);
        if (pos != mCurrent->SelStart) {
            mCurrent->SelStart = pos;
            DrawEditting();
        }
    }
    if (mCurrent && mCurrent->rect.contains(x, y))
        return Qt::IBeamCursor;
    return cursor;
}

void TQNWnd::focusInEvent(QFocusEvent *e)
{
    PlaceCaret();
    TQNBase::focusInEvent(e);
}

void TQNWnd::focusOutEvent(QFocusEvent *e)
{
    // A waiting lead byte is dropped so it cannot pair with a byte typed later; the old caret area
    // is repainted since paintEvent draws no caret without focus.
    mPendingLead = -1;
    update(mCaret.adjusted(-1, -1, 1, 1));
    TQNBase::focusOutEvent(e);
}

} // namespace exam
