#pragma once
// TFillInTextEdit: the fill-in question's text with its blanks, painted in fixed-width cells on
// the question-control frame; TFillInSpaceDlg "插入空格": a blank's width and answer.
#include "Fillintext.h"
#include "Qnbase.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace exam
{

// The clipboard format of copied fill-in text.
QString FillInMimeType();

class TFillInTextEdit : public TQNBase
{
    Q_OBJECT
public:
    explicit TFillInTextEdit(QWidget *parent = nullptr);

    void SetText(const QByteArray &text);
    QByteArray GetText() const { return FModel.Text(); }
    void SetResult(const QByteArray &result);
    QByteArray GetResult() const { return FModel.Result(); }
    void AddSpace(int width, const QByteArray &answer);
    void SetResultByID(int id, const QByteArray &answer);
    QByteArray GetResultByID(int id) const { return FModel.GetResultByID(id); }

    bool IsSel() const { return FModel.IsSel(); }
    void CopyToClipboard();
    void CopyFromClipboard();
    static bool CanReadFromClipboard();

    TFillInText &Model() { return FModel; }
    // The cell grid as laid out for the current size.
    QSize CellSize() const { return FCell; }
    QRect TextArea() const;
    // Where a blank's box is drawn (relative to the widget); empty when not shown.
    QRect SpaceRect(int id);

    // A click on a blank: the handler may change the answer; true when it did.
    std::function<bool(int id, QByteArray &answer)> OnSpaceClick;

signals:
    // The text or an answer was edited.
    void Changed();
    // The selection may have started or ended (copy wants one).
    void SelectionChanged();

protected:
    void OnDraw(QPainter &p, const QRect &content) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    Qt::CursorShape OnMouseMove(int x, int y, Qt::CursorShape cursor) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery q) const override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void LayoutCells();
    QPoint CellAt(int x, int y) const;
    QRect CaretRect() const;
    void Edited();

    TFillInText FModel;
    QSize FCell;
    bool FSelecting = false;
};

class TFillInSpaceDlg : public QDialog
{
    Q_OBJECT
public:
    TFillInSpaceDlg(const QByteArray &answer, bool widthEnabled, QWidget *parent = nullptr);
    QByteArray Answer() const;
    int SpaceWidth() const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    QComboBox *FWidthBox;
    QRadioButton *FManual;
    QRadioButton *FMachine;
    QLineEdit *FAnswerEdit;
};

} // namespace exam
