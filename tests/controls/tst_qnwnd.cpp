// Edit fields of the question controls: whole double-byte characters, choice mode, the keys that move
// between fields, keys with Ctrl or Alt, and the frame's buttons.
#include "Choicewnd.h"
#include "Gbk.h"
#include "Qnwnd.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Waits until the window is active, so the focus, caret and key checks work as they would for a
// user; a QVERIFY failing inside this void helper returns from the helper only, and the caller
// goes on.
void ShowActive(QWidget &w)
{
    w.resize(480, 320);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Acts like an input method finishing a composition: the event carries only a commit string and is
// sent synchronously, so the text is in the field when the call returns.
void Commit(QWidget &w, const QString &text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(&w, &e);
}

} // namespace

// The edit fields hold GBK bytes, so SelStart, SelEnd and firstShown are byte offsets, and a
// double-byte character covers two bytes and two cells.
class tst_QNWnd : public QObject
{
    Q_OBJECT
private slots:
    void doubleByte_data();
    void doubleByte();
    void choiceMode_data();
    void choiceMode();
    void fieldKeys_data();
    void fieldKeys();
    void ctrlAltDoNothing_data();
    void ctrlAltDoNothing();
    void scrollKeepsCaretVisible();
    void buttonsClassWide();
    void buttonReleasedOutside();
    void imeCursorAtCaret();
    void readOnly();
};

void tst_QNWnd::doubleByte_data()
{
    QTest::addColumn<QByteArray>("text"); // GBK text of the field before
    QTest::addColumn<int>("caret");       // caret before
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("after"); // GBK text after
    QTest::addColumn<int>("caretAfter");

    const QByteArray aXinB = ToGbk(u"a信b"); // a, 信 (2 bytes), b
    // A commit of two characters stores four bytes and leaves the caret after all of them, at 4.
    QTest::newRow("committed by the input method")
        << QByteArray() << 0 << u"ime:信息"_s << ToGbk(u"信息") << 4;
    // The two bytes arrive in separate calls and must be joined into one double-byte character,
    // which moves the caret from 1 to 3.
    QTest::newRow("two bytes typed one by one")
        << QByteArray("a") << 1 << u"bytes:D0C5"_s << ToGbk(u"a信") << 3;
    QTest::newRow("key event with Chinese text") << QByteArray() << 0 << u"key:技"_s << ToGbk(u"技") << 2;
    // With the caret at 3, just after the two-byte character, Left lands on 1 and never on 2,
    // which lies between its bytes.
    QTest::newRow("left steps over it") << aXinB << 3 << u"left"_s << aXinB << 1;
    QTest::newRow("right steps over it") << aXinB << 1 << u"right"_s << aXinB << 3;
    // From 3, Backspace removes bytes 1 and 2 together, leaving ab with the caret at 1.
    QTest::newRow("backspace removes both bytes") << aXinB << 3 << u"bs"_s << QByteArray("ab") << 1;
    QTest::newRow("delete removes both bytes") << aXinB << 1 << u"del"_s << QByteArray("ab") << 1;
    // A GBK second byte can be below 0x80: 0x81 0x40 is one character.
    QTest::newRow("backspace, second byte below 0x80")
        << QByteArray("\x81\x40z", 3) << 2 << u"bs"_s << QByteArray("z") << 0;
    // The caret at 2 is after the pair, and Left must go to 0; the trail byte 0x40 alone would
    // look like ASCII, so the step must be judged from the lead byte.
    QTest::newRow("left, second byte below 0x80")
        << QByteArray("\x81\x40z", 3) << 2 << u"left"_s << QByteArray("\x81\x40z", 3) << 0;
    // 1.75 cells falls inside the character covering cells 1 to 3, before its middle at 2, so the
    // caret goes to its start at 1 and never to byte 2.
    QTest::newRow("click in its right half") << aXinB << 0 << u"click:1.75"_s << aXinB << 1;
    // 0.8 cells is inside the first character, which covers cells 0 to 2, so the caret goes to 0
    // even though 0x40 read alone would be a character of its own.
    QTest::newRow("click in the right half, second byte below 0x80")
        << QByteArray("\x81\x40z", 3) << 3 << u"click:0.8"_s << QByteArray("\x81\x40z", 3) << 0;
    // 2.6 cells is past the middle of the character covering cells 1 to 3, so the caret goes to
    // its end at 3.
    QTest::newRow("click past its end") << aXinB << 0 << u"click:2.6"_s << aXinB << 3;
    // With the caret at 4, select1 sets SelStart to 1, which selects the character and b; the
    // commit replaces those three bytes, giving a plus the new two bytes with the caret at 3.
    QTest::newRow("typing replaces the selection") << aXinB << 4 << u"select1;ime:术"_s << ToGbk(u"a术") << 3;
    // A character with no GBK code leaves both the text and the caret as they were, and nothing is
    // inserted in its place.
    QTest::newRow("a character GBK cannot hold is refused")
        << QByteArray("a") << 1 << u"ime:😀"_s << QByteArray("a") << 1;
}

void tst_QNWnd::doubleByte()
{
    QFETCH(QByteArray, text);
    QFETCH(int, caret);
    QFETCH(QString, action);
    QFETCH(QByteArray, after);
    QFETCH(int, caretAfter);

    TQNWnd w;
    ShowActive(w);
    TQNEdit *e = w.AddEdit(1, QRect(20, 60, 300, w.CharHeight() + 4), text, true);
    QVERIFY(w.hasFocus());
    // Giving SelStart and SelEnd the same byte offset places a bare caret with no selection.
    e->SelStart = e->SelEnd = caret;
    // Steps are split at semicolons and run in order, so select1;ime: first widens the selection
    // and then types over it.
    for (const QString &step : action.split(u';')) {
        if (step.startsWith(u"ime:"))
            Commit(w, step.mid(4));
        else if (step.startsWith(u"bytes:"))
            w.TypeBytes(QByteArray::fromHex(step.mid(6).toLatin1()));
        else if (step.startsWith(u"key:"))
            QTest::sendKeyEvent(QTest::Click, &w, Qt::Key_unknown, step.mid(4), Qt::NoModifier);
        else if (step == u"left")
            QTest::keyClick(&w, Qt::Key_Left);
        else if (step == u"right")
            QTest::keyClick(&w, Qt::Key_Right);
        else if (step == u"bs")
            QTest::keyClick(&w, Qt::Key_Backspace);
        else if (step == u"del")
            QTest::keyClick(&w, Qt::Key_Delete);
        else if (step == u"select1")
            e->SelStart = 1;
        else if (step.startsWith(u"click:")) {
            // The click point is given in cells from the field's left edge, at its vertical
            // middle; the int cast truncates, so 1.75 cells of 8 pixels each is 14 pixels.
            const double cells = step.mid(6).toDouble();
            const int x = e->rect.left() + static_cast<int>(cells * w.CharWidth());
            QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(x, e->rect.center().y()));
        }
    }
    // Both selection ends are checked, so a leftover selection fails the row just as a wrong caret
    // would.
    QCOMPARE(e->text, after);
    QCOMPARE(e->SelEnd, caretAfter);
    QCOMPARE(e->SelStart, caretAfter);
}

void tst_QNWnd::choiceMode_data()
{
    QTest::addColumn<QString>("keys"); // letters typed, "<" Backspace, "!" Delete
    QTest::addColumn<QByteArray>("answer");
    // In choice mode a letter replaces the whole answer instead of being inserted, and it is
    // stored in upper case.
    QTest::newRow("lower case b shows B") << u"b"_s << QByteArray("B");
    QTest::newRow("the last letter wins") << u"aD"_s << QByteArray("D");
    QTest::newRow("backspace does nothing") << u"c<"_s << QByteArray("C");
    QTest::newRow("delete does nothing") << u"c!"_s << QByteArray("C");
    // e and x are ignored and b stays, so only A to D are accepted as answers.
    QTest::newRow("letters past D are ignored") << u"bex"_s << QByteArray("B");
    // The subject below fills only two option texts, yet D is accepted: the letters allowed do not
    // depend on which options are given.
    QTest::newRow("C and D without those options") << u"d"_s << QByteArray("D");
}

void tst_QNWnd::choiceMode()
{
    QFETCH(QString, keys);
    QFETCH(QByteArray, answer);
    TChoiceWnd w;
    ShowActive(w);
    // Subject id 7 has a GBK question and two option texts; the other options are empty.
    w.AddSuject(7, 1, ToGbk(u"下列哪个是输入设备？"), ToGbk(u"键盘"), ToGbk(u"显示器"), {}, {}, {});
    w.repaint(); // the answer field is laid out by painting
    // Edit looks the field up by subject id, so it must find the field for 7 once painting has
    // laid it out.
    QVERIFY(w.Edit(7));
    for (QChar c : keys) {
        if (c == u'<')
            QTest::keyClick(&w, Qt::Key_Backspace);
        else if (c == u'!')
            QTest::keyClick(&w, Qt::Key_Delete);
        else
            QTest::keyClick(&w, c.toLatin1());
    }
    // GetResult fills id and the answer through its reference arguments, and the field's own text
    // must agree with the answer it reports.
    int id = 0;
    QByteArray result;
    w.GetResult(id, result);
    QCOMPARE(id, 7);
    QCOMPARE(result, answer);
    QCOMPARE(w.Edit(7)->text, answer);
}

void tst_QNWnd::fieldKeys_data()
{
    QTest::addColumn<int>("start"); // index of the current field (three fields)
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("current"); // index afterwards
    QTest::addColumn<int>("nextClicks");
    QTest::newRow("enter moves on") << 0 << int(Qt::Key_Return) << 1 << 0;
    // Return in the last field stays in that field and emits NextBtnClick once, as a press of the
    // frame's next button would.
    QTest::newRow("enter in the last field acts as next") << 2 << int(Qt::Key_Return) << 2 << 1;
    QTest::newRow("keypad enter in the last field") << 2 << int(Qt::Key_Enter) << 2 << 1;
    QTest::newRow("tab moves on") << 1 << int(Qt::Key_Tab) << 2 << 0;
    // Tab wraps from the last field to the first and never emits NextBtnClick.
    QTest::newRow("tab in the last field wraps") << 2 << int(Qt::Key_Tab) << 0 << 0;
}

void tst_QNWnd::fieldKeys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, current);
    QFETCH(int, nextClicks);
    TQNWnd w;
    ShowActive(w);
    // Three fields with ids 10 to 12 hold two bytes each (x0, x1, x2), which is why the caret at
    // the end is 2; only the first is added as current.
    for (int i = 0; i < 3; ++i)
        w.AddEdit(10 + i, QRect(20, 50 + 30 * i, 200, 20), QByteArray("x") + char('0' + i), i == 0);
    // SetEditting makes the start field current, whichever field was added as current.
    w.SetEditting(w.Edits()[start].get());
    // The spy is attached before the key, so a signal emitted while the key is handled is counted.
    QSignalSpy next(&w, &TQNBase::NextBtnClick);
    QTest::keyClick(&w, static_cast<Qt::Key>(key));
    QCOMPARE(w.Current(), w.Edits()[current].get());
    QCOMPARE(next.count(), nextClicks);
    QCOMPARE(w.Current()->SelEnd, 2); // the new current field has the caret at its end
    QVERIFY(w.hasFocus());
}

void tst_QNWnd::ctrlAltDoNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("ctrl+v does not paste") << int(Qt::Key_V) << int(Qt::ControlModifier);
    QTest::newRow("ctrl+x does not cut") << int(Qt::Key_X) << int(Qt::ControlModifier);
    QTest::newRow("ctrl+a") << int(Qt::Key_A) << int(Qt::ControlModifier);
    QTest::newRow("alt+b") << int(Qt::Key_B) << int(Qt::AltModifier);
    QTest::newRow("ctrl+backspace") << int(Qt::Key_Backspace) << int(Qt::ControlModifier);
    QTest::newRow("ctrl+alt+c") << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::AltModifier);
}

void tst_QNWnd::ctrlAltDoNothing()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // A known clipboard text shows whether Ctrl+X wrote to the clipboard or Ctrl+V read from it.
    QApplication::clipboard()->setText(u"pasted"_s);
    TQNWnd w;
    ShowActive(w);
    TQNEdit *e = w.AddEdit(1, QRect(20, 60, 300, 20), "abc", true);
    e->SelStart = 0; // everything selected
    // Every row expects the field and the clipboard untouched, so the key must be ignored whatever
    // Ctrl or Alt combination it carries, Backspace included.
    QTest::keyClick(&w, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(e->text, QByteArray("abc"));
    QCOMPARE(QApplication::clipboard()->text(), u"pasted"_s);
}

void tst_QNWnd::scrollKeepsCaretVisible()
{
    TQNWnd w;
    ShowActive(w);
    const int cx = w.CharWidth();
    TQNEdit *e = w.AddEdit(1, QRect(20, 60, 6 * cx, 20), QByteArray(), true);
    // A field 6 character widths wide reports a capacity of 5 bytes.
    QCOMPARE(e->capacity, 5);
    Commit(w, u"信息技术abc"_s); // 11 bytes in a field showing 5
    QCOMPARE(e->SelEnd, 11);
    // The view must scroll past byte 0 so that the caret at byte 11 stays between the field's left
    // and right edges.
    QVERIFY(e->firstShown > 0);
    QVERIFY(w.CaretRect().left() >= e->rect.left());
    QVERIFY(w.CaretRect().left() <= e->rect.right());
    QCOMPARE(e->firstShown % 2, 0); // the offset never falls inside a character (all double-byte before)
    // Home takes the caret to byte 0, and the view scrolls back with it until the caret sits on
    // the field's left edge.
    QTest::keyClick(&w, Qt::Key_Home);
    QCOMPARE(e->firstShown, 0);
    QCOMPARE(w.CaretRect().left(), e->rect.left());
    // A field without the caret shows its beginning.
    TQNEdit *other = w.AddEdit(2, QRect(20, 100, 6 * cx, 20), QByteArray(), false);
    // Moving the caret to another field and repainting must reset the first field's scroll offset
    // to 0.
    w.SetEditting(other);
    w.repaint();
    QCOMPARE(e->firstShown, 0);
}

void tst_QNWnd::buttonsClassWide()
{
    TQNWnd a, b;
    ShowActive(a);
    b.resize(400, 300);
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    // Hiding the prior button through a alone also hides it on b, so the setting is shared by the
    // class; the next button stays on both.
    a.SetCtrlPanelPriorVisible(false);
    // Both controls are repainted before their button rectangles are read, as the painted layout
    // is what the checks inspect.
    a.repaint();
    b.repaint();
    QVERIFY(a.ButtonRect(qbPrior).isEmpty());
    QVERIFY(b.ButtonRect(qbPrior).isEmpty());
    QVERIFY(!b.ButtonRect(qbNext).isEmpty());
    TQNWnd c; // constructing another control shows both buttons again
    // CtrlPanelPriorVisible is static and is read here without any instance.
    QVERIFY(TQNBase::CtrlPanelPriorVisible());
}

void tst_QNWnd::buttonReleasedOutside()
{
    TQNWnd w;
    ShowActive(w);
    w.repaint();
    const QRect next = w.ButtonRect(qbNext);
    QVERIFY(!next.isEmpty());
    QSignalSpy spy(&w, &TQNBase::NextBtnClick);
    // Hovering gives the hot style, and moving away gives normal again.
    QTest::mouseMove(&w, next.center());
    QCOMPARE(w.ButtonStyle(qbNext), bsHot);
    QTest::mouseMove(&w, QPoint(10, 100));
    QCOMPARE(w.ButtonStyle(qbNext), bsNormal);
    // A press inside followed by a release outside must not emit NextBtnClick; only press and
    // release both on the button, as in the mouseClick below, count once.
    QTest::mousePress(&w, Qt::LeftButton, {}, next.center());
    QCOMPARE(w.ButtonStyle(qbNext), bsPressed);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(10, 100));
    QCOMPARE(spy.count(), 0);
    QTest::mouseClick(&w, Qt::LeftButton, {}, next.center());
    QCOMPARE(spy.count(), 1);
}

void tst_QNWnd::imeCursorAtCaret()
{
    TQNWnd w;
    ShowActive(w);
    TQNEdit *e = w.AddEdit(1, QRect(20, 60, 300, 20), "ab", true);
    Q_UNUSED(e);
    // The input method's cursor rectangle must equal the caret: with ab and the caret at 2, its
    // left edge is the field's x of 20 plus two character widths.
    const QRect r = w.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QCOMPARE(r.left(), 20 + 2 * w.CharWidth());
    QCOMPARE(r, w.CaretRect());
}

void tst_QNWnd::readOnly()
{
    TQNWnd w;
    ShowActive(w);
    TQNEdit *e = w.AddEdit(4, QRect(20, 60, 200, 20), "ab", true);
    // In read-only mode, typed letters, committed text and Backspace all leave ab unchanged.
    w.SetReadOnly(true);
    QSignalSpy moves(&w, &TQNWnd::QNMouseMove);
    QTest::keyClicks(&w, u"xy"_s);
    Commit(w, u"信"_s);
    QTest::keyClick(&w, Qt::Key_Backspace);
    QCOMPARE(e->text, QByteArray("ab"));
    // Mouse moves are still reported: over the field the signal carries its id 4 and its rect, and
    // off any field the id is 0.
    QTest::mouseMove(&w, e->rect.center());
    QTest::mouseMove(&w, QPoint(300, 200));
    QCOMPARE(moves.count(), 2);
    QCOMPARE(moves.at(0).at(0).toInt(), 4);
    QCOMPARE(moves.at(0).at(1).toRect(), e->rect);
    QCOMPARE(moves.at(1).at(0).toInt(), 0);
}

QTEST_MAIN(tst_QNWnd)
#include "tst_qnwnd.moc"
