// The private X display of the end-to-end tests: a real program's window is found by its
// exact title, takes the focus, and is gone once the program ends.
#include "Xsession.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_xsession : public QObject
{
    Q_OBJECT
private slots:
    void windowFoundFocusedAndGone()
    {
        exam::test::TXSession x;
        QVERIFY2(x.start(), "Xvfb and xdotool are installed by scripts/install-deps");
        QProcess program;
        QVERIFY(x.launch(program, u"controlgallery"_s));
        const QString win = x.waitWindow(u"controlgallery"_s);
        QVERIFY(!win.isEmpty());
        QVERIFY(x.findWindow(u"control"_s).isEmpty()); // titles match exactly
        QVERIFY(x.focus(win));
        QCOMPARE(x.activeTitle(), u"controlgallery"_s);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QVERIFY(x.waitGone(u"controlgallery"_s, 5000));
    }
};

QTEST_GUILESS_MAIN(tst_xsession)
#include "tst_xsession.moc"
