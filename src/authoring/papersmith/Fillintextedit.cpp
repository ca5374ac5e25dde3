/*
 * Paints and edits fill-in text held as GBK bytes in a TFillInText model, on a grid of fixed cells
 * whose size comes from the width of 'A' and the font height. Each text line is one cell height
 * plus 6 px tall, and text starts 10 px right of the content rectangle and 4 px below each line's
 * top. LayoutCells gives the model the column count for the current width before each draw, click,
 * move, key or paste, so wrapping follows the widget's size. A click on a blank hands its answer
 * to OnSpaceClick; any other click starts a selection that mouse moves extend. Any change to the
 * model runs Edited, which repaints and emits Changed and SelectionChanged. TFillInSpaceDlg
 * collects a blank's width and its GBK answer.
 */
#include "Fillintextedit.h"

#include "Gbk.h"
#include "Newpapermuster.h"
#include "Questionfields.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>
#include <iterator>
#include <utility>

namespace exam
{

using namespace Qt::StringLiterals;

QString FillInMimeType()
{
#ifdef Q_OS_WIN
    // Qt's windows-mime naming makes "QN_FILLIN" the native clipboard format name on Windows, the
    // same name used elsewhere.
    return u"application/x-qt-windows-mime;value=\"QN_FILLIN\""_s;
#else
    return u"QN_FILLIN"_s;
#endif
}

TFillInTextEdit::TFillInTextEdit(QWidget *parent) : TQNBase(parent)
{
    SetTitle(u" 填空题"_s);
    // The editor has no "previous" and "next" buttons (no other question control lives here).
    SetCtrlPanlNextVisible(false);
    SetCtrlPanelPriorVisible(false);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
    const QFontMetrics fm(font());
    // The width is held at 1 or more, so the divisions in LayoutCells, CellAt and the hit tests
    // can never divide by zero.
    FCell = QSize(std::max(fm.horizontalAdvance(u'A'), 1), fm.height());
}

QRect TFillInTextEdit::TextArea() const
{
    return ContentRect();
}

void TFillInTextEdit::LayoutCells()
{
    // Reserves 14 px of the width. For example, a 400 px area with 8 px cells gives (400 − 14) / 8
    // = 48 columns.
    FModel.SetCells((TextArea().width() - 14) / FCell.width());
}

void TFillInTextEdit::Edited()
{
    update();
    emit Changed();
    emit SelectionChanged();
}

void TFillInTextEdit::SetText(const QByteArray &text)
{
    FModel.SetText(text);
    update();
    emit SelectionChanged();
}

void TFillInTextEdit::SetResult(const QByteArray &result)
{
    // An unchanged result does not touch the model and causes no repaint.
    if (result != FModel.Result()) {
        FModel.SetResult(result);
        update();
    }
}

void TFillInTextEdit::AddSpace(int width, const QByteArray &answer)
{
    // Lays out first so the model places the new blank using the current column count.
    LayoutCells();
    FModel.AddSpace(width, answer);
    Edited();
}

void TFillInTextEdit::SetResultByID(int id, const QByteArray &answer)
{
    FModel.SetResultByID(id, answer);
    update();
}

void TFillInTextEdit::CopyToClipboard()
{
    const QByteArray bytes = FModel.CopyBytes();
    // With nothing to copy, the clipboard keeps its previous content.
    if (bytes.isEmpty())
        return;
    // QClipboard::setMimeData takes ownership of this object.
    auto *mime = new QMimeData;
    mime->setData(FillInMimeType(), bytes);
    QGuiApplication::clipboard()->setMimeData(mime);
}

bool TFillInTextEdit::CanReadFromClipboard()
{
    const QMimeData *m = QGuiApplication::clipboard()->mimeData();
    return m && (m->hasFormat(FillInMimeType()) || m->hasText());
}

void TFillInTextEdit::CopyFromClipboard()
{
    const QMimeData *m = QGuiApplication::clipboard()->mimeData();
    if (!m)
        return;
    LayoutCells();
    bool done = false;
    // Fill-in bytes win over plain text when both are present, so blanks and their answers survive
    // a copy and paste within the editor.
    if (m->hasFormat(FillInMimeType()))
        done = FModel.PasteBytes(m->data(FillInMimeType()));
    else if (m->hasText())
        done = FModel.PasteText(m->text());
    if (done)
        Edited();
}

QRect TFillInTextEdit::SpaceRect(int id)
{
    LayoutCells();
    const QRect area = TextArea();
    const int lineH = FCell.height() + 6;
    for (const auto &s : FModel.Spaces())
        if (s.Id == id)
            return QRect(area.left() + s.Col * FCell.width() + 10, area.top() + s.Line * lineH + 4,
                         s.Width * FCell.width() - 6, FCell.height() + 3);
    // An id that matches no blank yields an empty QRect.
    return QRect();
}

QPoint TFillInTextEdit::CellAt(int x, int y) const
{
    const QRect area = TextArea();
    const int lineH = FCell.height() + 6;
    // Adding half a cell rounds to the nearest cell boundary, which is where the caret goes. With
    // 8 px cells, an offset of 11 gives 15 / 8 = 1 and an offset of 13 gives 17 / 8 = 2. Clicks
    // left of the margin or above the text are clamped to 0.
    return QPoint(std::max(0, (x - area.left() - 10 + FCell.width() / 2) / FCell.width()),
                  std::max(0, (y - area.top()) / lineH));
}

QRect TFillInTextEdit::CaretRect() const
{
    const QRect area = TextArea();
    const int lineH = FCell.height() + 6;
    // The caret is a 2 px bar at the cell boundary, placed on the same 10 px and 4 px offsets as
    // the text.
    return QRect(area.left() + 10 + FModel.CaretCol() * FCell.width(),
                 area.top() + FModel.CaretLine() * lineH + 4, 2, FCell.height());
}

void TFillInTextEdit::OnDraw(QPainter &p, const QRect &area)
{
    LayoutCells();
    const int lineH = FCell.height() + 6;
    const QByteArray text = FModel.Text();
    const qsizetype selA = FModel.SelStart(), selB = FModel.SelEnd();
    const auto &lines = FModel.Lines();
    // A local list, so box can point into it for the whole loop.
    QList<TFillInText::TSpaceBox> spaces = FModel.Spaces();
    p.setFont(font());
    for (int l = 0; l < lines.size(); ++l) {
        const int top = area.top() + l * lineH + 4;
        int col = 0;
        for (qsizetype pos = lines[l].Start; pos < lines[l].End;) {
            const TFillInText::TSpaceBox *box = nullptr;
            // A linear scan over the blanks; if several start at pos, the last one wins.
            for (const auto &s : spaces)
                if (s.Pos == pos)
                    box = &s;
            qsizetype len;
            int w;
            if (box) {
                len = box->Length;
                w = box->Width;
            } else if (static_cast<unsigned char>(text[pos]) >= 0x80) {
                len = std::min<qsizetype>(2, text.size() - pos);
                w = 2;
            } else {
                len = 1;
                // '\r' takes no cell, so a line break is neither drawn nor highlighted.
                w = text[pos] == '\r' ? 0 : 1;
            }
            const QRect cell(area.left() + 10 + col * FCell.width(), top, w * FCell.width(), FCell.height());
            if (pos >= selA && pos < selB && w > 0)
                p.fillRect(cell, palette().highlight());
            if (box) {
                // Matches SpaceRect: 6 px narrower than the blank's cells, 3 px taller, and
                // underlined along its bottom edge.
                const QRect r(cell.left(), top, w * FCell.width() - 6, FCell.height() + 3);
                p.fillRect(r, QColor(240, 240, 240));
                p.setPen(Qt::black);
                p.drawLine(r.bottomLeft(), r.bottomRight());
                QFont bold = font();
                bold.setBold(true);
                p.setFont(bold);
                p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, FromGbk(box->Answer));
                // Restores the normal font, because later characters on the line are drawn with
                // it.
                p.setFont(font());
            } else if (w > 0) {
                p.setPen(pos >= selA && pos < selB ? palette().highlightedText().color()
                                                   : palette().text().color());
                p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, FromGbk(text.mid(pos, len)));
            }
            col += w;
            pos += len;
        }
    }
    // The caret is drawn only while the editor is focused and enabled.
    if (hasFocus() && isEnabled())
        p.fillRect(CaretRect(), palette().text());
}

void TFillInTextEdit::OnLButtonDown(int x, int y)
{
    LayoutCells();
    const QPoint cell = CellAt(x, y);
    // Blanks are hit-tested on the cell under the pointer by truncation, while CellAt's rounding
    // is used only for caret and selection.
    const QPoint exact((x - TextArea().left() - 10) / FCell.width(), cell.y());
    // SpaceAt returns 0 when no blank is there, so a nonzero id means a blank was hit.
    if (const int id = FModel.SpaceAt(exact.x(), exact.y())) {
        FModel.ClearSelection();
        QByteArray answer = FModel.GetResultByID(id);
        const QByteArray before = answer;
        // The model changes only when the handler accepts and the answer really differs; a cancel
        // or the same answer edits nothing.
        if (OnSpaceClick && OnSpaceClick(id, answer) && answer != before) {
            FModel.SetResultByID(id, answer);
            Edited();
        }
        update();
        emit SelectionChanged();
        // A click on a blank neither takes focus nor starts a selection.
        return;
    }
    setFocus(Qt::MouseFocusReason);
    FModel.StartSelection(cell.x(), cell.y());
    // FSelecting stays true until OnLButtonUp, so mouse moves in between extend the selection.
    FSelecting = true;
    update();
    emit SelectionChanged();
}

void TFillInTextEdit::OnLButtonUp(int, int)
{
    FSelecting = false;
}

Qt::CursorShape TFillInTextEdit::OnMouseMove(int x, int y, Qt::CursorShape cursor)
{
    LayoutCells();
    const QPoint cell = CellAt(x, y);
    if (FSelecting) {
        FModel.ExtendSelection(cell.x(), cell.y());
        update();
        emit SelectionChanged();
    }
    // Outside the text area the cursor passed in is returned unchanged.
    if (!TextArea().contains(x, y))
        return cursor;
    if (FModel.SpaceAt((x - TextArea().left() - 10) / FCell.width(), cell.y()))
        return Qt::PointingHandCursor;
    return Qt::IBeamCursor;
}

bool TFillInTextEdit::event(QEvent *e)
{
    // Keys with Ctrl or Alt never reach a shortcut while the editor has the focus: the
    // editor takes its copy and paste keys itself and swallows the others.
    if (e->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            e->accept();
            return true;
        }
    }
    return TQNBase::event(e);
}

void TFillInTextEdit::keyPressEvent(QKeyEvent *e)
{
    LayoutCells();
    // Paste (Ctrl+V) takes fill-in text or plain text as the paste button does; copy (Ctrl+C)
    // puts the selection on the clipboard. Other keys with Ctrl or Alt do nothing.
    if (e->matches(QKeySequence::Paste)) {
        CopyFromClipboard();
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        e->accept();
        return;
    }
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        e->accept();
        return;
    }
    // The caret's keys and the move each makes.
    using TMove = void (TFillInText::*)();
    // The six caret keys and the model method each one calls; a key not in this table falls
    // through to editing.
    static constexpr std::pair<int, TMove> kMoves[] = {
        {Qt::Key_Left, &TFillInText::MoveLeft}, {Qt::Key_Right, &TFillInText::MoveRight},
        {Qt::Key_Up, &TFillInText::MoveUp},     {Qt::Key_Down, &TFillInText::MoveDown},
        {Qt::Key_Home, &TFillInText::MoveHome}, {Qt::Key_End, &TFillInText::MoveEnd}};
    const auto move = std::find_if(std::begin(kMoves), std::end(kMoves),
                                   [e](const auto &m) { return m.first == e->key(); });
    // Caret moves change no text, so they do not run Edited.
    if (move != std::end(kMoves)) {
        (FModel.*move->second)();
    } else if (e->key() == Qt::Key_Backspace) {
        if (FModel.Backspace())
            Edited();
    } else if (e->key() != Qt::Key_Delete && !e->text().isEmpty() && FModel.TypeText(e->text())) {
        Edited();
    }
    // Repaints and signals even for keys that changed nothing, so the caret and the copy button
    // stay current.
    update();
    emit SelectionChanged(); // a caret move ends a selection
    e->accept();
}

void TFillInTextEdit::inputMethodEvent(QInputMethodEvent *e)
{
    LayoutCells();
    // Only the input method's committed string reaches the model; preedit text is never shown.
    if (!e->commitString().isEmpty() && FModel.TypeText(e->commitString()))
        Edited();
    e->accept();
}

QVariant TFillInTextEdit::inputMethodQuery(Qt::InputMethodQuery q) const
{
    if (q == Qt::ImCursorRectangle)
        return CaretRect();
    if (q == Qt::ImEnabled)
        return isEnabled();
    return TQNBase::inputMethodQuery(q);
}

void TFillInTextEdit::focusInEvent(QFocusEvent *e)
{
    // OnDraw paints the caret only while focused, so a focus change needs a repaint.
    update();
    TQNBase::focusInEvent(e);
}

void TFillInTextEdit::focusOutEvent(QFocusEvent *e)
{
    update();
    TQNBase::focusOutEvent(e);
}

TFillInSpaceDlg::TFillInSpaceDlg(const QByteArray &answer, bool widthEnabled, QWidget *parent)
    : QDialog(parent)
{
    QWidget *page = DialogFrame(this, u"插入空格"_s, u"常规"_s);
    auto *form = new QFormLayout(page);
    auto *row = new QHBoxLayout;
    FWidthBox = new QComboBox(page);
    FWidthBox->setObjectName(u"WidthBox"_s);
    FWidthBox->setEditable(true);
    FWidthBox->addItems({u"10"_s, u"20"_s, u"30"_s, u"40"_s, u"50"_s});
    // The default of 20 matches the fallback SpaceWidth uses for an unreadable width box.
    FWidthBox->setCurrentText(u"20"_s);
    // Digits only, with no decimal point, for the same key rules as the other number boxes.
    FWidthBox->setValidator(new TDigitValidator(false, FWidthBox));
    FWidthBox->setEnabled(widthEnabled);
    row->addWidget(FWidthBox);
    row->addWidget(new QLabel(u"字符(一个汉字占两个字符)"_s, page));
    form->addRow(u"空格大小"_s, row);
    auto *marking = new QHBoxLayout;
    FManual = new QRadioButton(u"手动阅卷"_s, page);
    FManual->setObjectName(u"ManualMarking"_s);
    FMachine = new QRadioButton(u"机器阅卷"_s, page);
    FMachine->setObjectName(u"MachineMarking"_s);
    marking->addWidget(FManual);
    marking->addWidget(FMachine);
    form->addRow(u"阅   卷"_s, marking);
    FAnswerEdit = new QLineEdit(FromGbk(answer), page);
    FAnswerEdit->setObjectName(u"AnswerEdit"_s);
    form->addRow(u"正确答案"_s, FAnswerEdit);
    form->addRow(u"说   明"_s, new QLabel(u"1.只有在列出所有的正确答案的前题下，机器\n才能正确阅卷.\n"
                                          u"2.各正确答案用“;”(分号，半角)分开."_s,
                                          page));
    // The answer box is editable only while machine marking is ticked.
    connect(FMachine, &QRadioButton::toggled, FAnswerEdit, &QLineEdit::setEnabled);
    (answer.isEmpty() ? FManual : FMachine)->setChecked(true);
    // Needed because FMachine starts unchecked and does not toggle when FManual is checked, so the
    // connection above would leave the box's enabled state unset.
    FAnswerEdit->setEnabled(!answer.isEmpty());
}

void TFillInSpaceDlg::showEvent(QShowEvent *e)
{
    // Centred on the main window once its layout has given it its size.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        // Adjusts the size first, so the centring uses the dialog's final frame.
        adjustSize();
        QRect r = frameGeometry();
        r.moveCenter(owner->frameGeometry().center());
        move(r.topLeft());
    }
    QDialog::showEvent(e);
}

QByteArray TFillInSpaceDlg::Answer() const
{
    // Returns the box's text as GBK bytes, the encoding the model stores.
    return ToGbk(FAnswerEdit->text());
}

int TFillInSpaceDlg::SpaceWidth() const
{
    // Gives 20 when the box holds no number.
    return NumberOr(FWidthBox->currentText(), 20);
}

} // namespace exam
