// controlgallery --screenshots writes one readable PNG per view, and the cell font holds the Chinese
// characters at exactly two cells each.
#include "Cellfont.h"
#include "Childprocess.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

// Runs the gallery program once in initTestCase; each screenshot row then opens one file it wrote
// into mDir, while the cell-font rows need no program at all.
class tst_Gallery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void screenshot_data();
    void screenshot();
    void cellFont_data();
    void cellFont();

private:
    // Lives as long as the test object, so the screenshots written in initTestCase stay on disk
    // for every screenshot row and are removed only when the test ends.
    QTemporaryDir mDir;
};

void tst_Gallery::initTestCase()
{
    QVERIFY(mDir.isValid());
    const QString tools = qEnvironmentVariable("EXAM_TOOLS_DIR");
    // QSKIP in initTestCase skips every test function of the class, the cell-font rows included.
    if (tools.isEmpty())
        QSKIP("EXAM_TOOLS_DIR is not set (run through ctest)");
    const test::TRunResult gallery =
        test::RunProgram(tools + u"/controlgallery"_s, {u"--screenshots"_s, mDir.path()});
    QCOMPARE(gallery.code, 0);
}

void tst_Gallery::screenshot_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    const QSize question(560, 360);
    QTest::newRow("choice") << u"01-choice.png"_s << question;
    QTest::newRow("fill-in") << u"02-fillin.png"_s << question;
    QTest::newRow("typing") << u"03-typing.png"_s << question;
    QTest::newRow("typing report") << u"04-typing-report.png"_s << question;
    QTest::newRow("operation") << u"05-operate.png"_s << QSize(560, 400);
    QTest::newRow("menu") << u"06-menu.png"_s << QSize(130, 520);
    // Skin files are numbered 07 to 12 and zero-padded to two digits: for i = 3 the name is
    // 09-skin3.png.
    for (int i = 1; i <= 6; ++i)
        QTest::addRow("skin %d", i) << u"%1-skin%2.png"_s.arg(6 + i, 2, 10, QLatin1Char('0')).arg(i)
                                    << QSize(320, 180);
    QTest::newRow("message box, one line") << u"13-msgbox-one-line.png"_s << QSize(340, 148);
    QTest::newRow("message box, two lines") << u"14-msgbox-two-lines.png"_s << QSize(340, 148);
    // Tip files continue at 15 without padding: i = 0 gives 15-tip0.png and i = 5 gives
    // 20-tip5.png.
    for (int i = 0; i < 6; ++i)
        QTest::addRow("tip %d", i) << u"%1-tip%2.png"_s.arg(15 + i).arg(i) << QSize(160, 135);
}

void tst_Gallery::screenshot()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const QImage image(mDir.filePath(file));
    QVERIFY2(!image.isNull(), qPrintable(file));
    // The size is compared in logical pixels, so an image carrying a device pixel ratio of 2 at
    // 1120x720 still matches 560x360.
    QCOMPARE(image.size() / image.devicePixelRatio(), size);
    // Not a blank picture: text and frames leave many colours (antialiased glyphs).
    QSet<QRgb> colours;
    // Stepping by two in both directions reads a quarter of the pixels, which is enough to meet
    // the antialiased shades of text.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    // The threshold counts distinct RGB values among the sampled pixels, and the message reports
    // the count found, so a failure shows how far off the picture was.
    QVERIFY2(colours.size() > 12, qPrintable(u"%1 colours"_s.arg(colours.size())));
}

void tst_Gallery::cellFont_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("captions") << u"上一题下一题选择题填空题打字测试操作题"_s;
    QTest::newRow("tips") << u"试卷下载完成，请按[开始]按钮开始考试"_s;
    QTest::newRow("skins") << u"蓝色庄重绿色淡雅棕色夜思淡咖啡粉色回忆水晶紫色"_s;
}

void tst_Gallery::cellFont()
{
    QFETCH(QString, text);
    const QFont font = CellFont(14);
    const QFontMetrics fm(font);
    // The advance of 'A' is one cell: with 7 pixels per cell, each full-width character must
    // advance exactly 14.
    const int cell = fm.horizontalAdvance(u'A');
    for (QChar c : text) {
        QVERIFY2(fm.inFont(c), qPrintable(u"no glyph for %1 in %2"_s.arg(c).arg(font.family())));
        // From U+3000 up lie the ideographs and the full-width comma, which must be double width;
        // the ASCII brackets in the tips row only need a glyph.
        if (c.unicode() >= 0x3000)
            QCOMPARE(fm.horizontalAdvance(c), 2 * cell);
    }
}

QTEST_MAIN(tst_Gallery)
#include "tst_gallery.moc"
