#pragma once
// A question frame with inline edit fields that the control draws and edits itself: caret, selection,
// scrolling and whole double-byte characters, all counted in GBK bytes.
#include "Qnbase.h"

#include <QByteArray>
#include <memory>
#include <vector>

namespace exam
{

struct TQNEdit {
    int nID = 0;
    QRect rect;         // client coordinates
    QByteArray text;    // GBK
    int capacity = 0;   // bytes shown at once
    int firstShown = 0; // horizontal scroll offset in bytes
    int SelStart = 0;   // the other end of the selection
    int SelEnd = 0;     // caret

    // Removes the selected bytes, the caret where they were; false when none are selected.
    bool RemoveSelection();
};

class TQNWnd : public TQNBase
{
    Q_OBJECT
public:
    explicit TQNWnd(QWidget *parent = nullptr);
    ~TQNWnd() override;

    QColor EditActiveColor = QColor(255, 255, 225);
    QColor EditDeActiveColor = Qt::white;
    QColor EditTextColor = Qt::black;
    QColor EditSelColor = Qt::white;
    QColor EditSelBackColor = QColor(0, 78, 158);

    bool Choice() const { return mChoice; }
    void SetChoice(bool on) { mChoice = on; }
    bool UnderLine() const { return mUnderLine; }
    void SetUnderLine(bool on) { SetLook(this, mUnderLine, on); }
    bool ReadOnly() const { return mReadOnly; }
    void SetReadOnly(bool on);

    // Creates a field or moves an existing one with the same id; a non-empty text replaces its text.
    TQNEdit *AddEdit(int nID, const QRect &rect, const QByteArray &text, bool activate);
    void SetEditting(TQNEdit *edit);
    virtual void ClearEdit();
    void DrawEditting();
    void ShowCaret();

    TQNEdit *Current() const { return mCurrent; }
    TQNEdit *Edit(int nID) const;
    const std::vector<std::unique_ptr<TQNEdit>> &Edits() const { return mEdits; }
    int CharWidth() const { return mCx; }
    int CharHeight() const { return mCy; }
    QRect CaretRect() const { return mCaret; }

    // Feeds typed bytes as the character handler receives them (a lead byte waits for its trail byte).
    void TypeBytes(const QByteArray &bytes);
    // Typed Unicode text: converted to GBK; a character GBK cannot hold is refused. False when refused.
    bool TypeText(const QString &text);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void QNMouseMove(int nID, QRect rcItem, int xPos, int yPos);

protected:
    virtual void OnChoice(char letter) {}
    void OnDraw(QPainter &p, const QRect &content) override;
    void OnClose() override { ClearEdit(); }
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    Qt::CursorShape OnMouseMove(int x, int y, Qt::CursorShape cursor) override;

    void DrawEdit(QPainter &p, TQNEdit &edit);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *) override;
    void inputMethodEvent(QInputMethodEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void changeEvent(QEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void MeasureCell();
    void WMChar(unsigned char ch);
    bool AppKey(QKeyEvent *e);
    void NextField(bool wrap);
    void Insert(const QByteArray &bytes);
    void DeleteBackward();
    void DeleteForward();
    int PosAt(const TQNEdit &edit, int x, int y, bool clamp) const;
    TQNEdit *EditAt(int x, int y) const;
    void PlaceCaret();
    void RedrawField(TQNEdit *edit);
    int Index(const TQNEdit *edit) const;

    std::vector<std::unique_ptr<TQNEdit>> mEdits;
    TQNEdit *mCurrent = nullptr;
    bool mChoice = false, mUnderLine = false, mReadOnly = false;
    int mCx = 8, mCy = 16;
    QRect mCaret;
    bool mDragging = false;
    int mPendingLead = -1; // a lead byte waiting for its trail byte
};

} // namespace exam
