#pragma once
// The answer window beside the exam bar: one question at a time in the control of its kind.
#include "Skindlg.h"

class QWidget;

namespace exam
{

class TChoiceWnd;
class TFillinWnd;
class TOperateWnd;
class TQNBase;
class TTypedWnd;

class TReplyDlg : public TSkinDlg
{
    Q_OBJECT
public:
    // examBar: the window it stands beside and snaps to.
    TReplyDlg(const QString &caption, QWidget *examBar);

    // Shows the window beside the exam bar with the control of the kind in front.
    TQNBase *ShowKind(int kind);
    // The question controls, one per kind.
    TChoiceWnd *ChoiceWnd() const { return FChoiceWnd; }
    TFillinWnd *FillinWnd() const { return FFillinWnd; }
    TTypedWnd *TypedWnd() const { return FTypedWnd; }
    TOperateWnd *OperateWnd() const { return FOperateWnd; }
    TQNBase *Current() const;
    // The exam bar moved by delta: follow it without snapping.
    void FollowBy(QPoint delta);

signals:
    void NetBtnClick();
    void PirorBtnClick();

protected:
    void moveEvent(QMoveEvent *) override;
    void SkinChanged() override;

private:
    void setup(TQNBase *w, const QString &title, int fontSize);

    QWidget *FExamBar;
    bool FFollowing = false;
    bool FSnapping = false;

    TChoiceWnd *FChoiceWnd = nullptr;
    TFillinWnd *FFillinWnd = nullptr;
    TTypedWnd *FTypedWnd = nullptr;
    TOperateWnd *FOperateWnd = nullptr;
};

} // namespace exam
