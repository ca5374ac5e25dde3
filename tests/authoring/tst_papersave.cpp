// A paper's save is crash-safe: writes that fail from the n-th one on (as a kill or a full
// disk would stop them) leave the old or the new paper and every other paper as it was.
#include "Compoundfile.h"
#include "Papermuster.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace exam;

namespace
{

QByteArray bytes(char c, qsizetype n)
{
    QByteArray b(n, c);
    for (qsizetype i = 0; i < n; i += 97)
        b[i] = char(i / 97);
    return b;
}

struct TSetContent {
    QByteArray a, b, c;
};

void writeSet(const QString &path, const TSetContent &s)
{
    TPaperMuster m;
    QVERIFY(m.CreateFile(path));
    QVERIFY(m.CreateGrade("G1"));
    QVERIFY(m.CreateGrade("G2"));
    const std::pair<const char *, const char *> where[3] = {{"G1", "A"}, {"G1", "B"}, {"G2", "C"}};
    const QByteArray *what[3] = {&s.a, &s.b, &s.c};
    for (int i = 0; i < 3; ++i) {
        QVERIFY(m.SelectGrade(where[i].first));
        QVERIFY(m.CreatePaper(where[i].second));
        QVERIFY(m.WritePaper(what[i]->constData(), what[i]->size()));
    }
}

QByteArray read(TPaperMuster &m, const char *grade, const char *paper)
{
    // The stream as stored (the test's bytes carry no paper header).
    auto g = m.OpenGrade(grade);
    auto s = g ? g->OpenStream(QString::fromLatin1(paper)) : nullptr;
    return s ? s->ReadAll() : QByteArray("<missing>");
}

// Opens the set for writing with grade G1's paper A selected.
void openPaperA(TPaperMuster &m, const QString &path)
{
    QVERIFY(m.OpenFile(path, true));
    QVERIFY(m.SelectGrade("G1"));
    QVERIFY(m.SelectPaper("A"));
}

// Saves `paper` while write number n of the file fails; whether the save said it worked.
bool writeFailingAt(TPaperMuster &m, const QByteArray &paper, int n)
{
    SetCfbWriteFailure(n);
    const bool saved = m.WritePaper(paper.constData(), paper.size());
    SetCfbWriteFailure(0);
    return saved;
}

} // namespace

using namespace Qt::StringLiterals;

class tst_PaperSave : public QObject
{
    Q_OBJECT
private slots:
    void failingWrites_data();
    void failingWrites();
    void repeatedSavesReuseSpace();
};

void tst_PaperSave::failingWrites_data()
{
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<int>("newSize");
    QTest::newRow("regular to larger regular") << 9000 << 30000;
    QTest::newRow("regular to smaller regular") << 30000 << 5000;
    QTest::newRow("mini to regular") << 1000 << 12000;
    QTest::newRow("regular to mini") << 12000 << 700;
    QTest::newRow("mini to mini") << 300 << 3000;
}

void tst_PaperSave::failingWrites()
{
    QFETCH(int, oldSize);
    QFETCH(int, newSize);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"set.TX"_s);
    const TSetContent before{bytes('a', oldSize), bytes('b', 200), bytes('c', 5000)};
    const QByteArray fresh = bytes('n', newSize);
    bool saved = false;
    for (int n = 1; n < 200 && !saved; ++n) {
        writeSet(path, before);
        {
            TPaperMuster m;
            openPaperA(m, path);
            if (QTest::currentTestFailed())
                return;
            saved = writeFailingAt(m, fresh, n);
            if (!saved) {
                // The set was reopened: a later save works.
                QVERIFY(m.SelectGrade("G1"));
                QVERIFY(m.SelectPaper("A"));
                QVERIFY2(m.WritePaper(fresh.constData(), fresh.size()), qPrintable(QString::number(n)));
                QCOMPARE(read(m, "G1", "A"), fresh);
            }
        }
        if (saved)
            QVERIFY(n > 1); // the save writes more than once
        // What a kill at write n leaves: check by failing the same write again on a fresh set.
        writeSet(path, before);
        {
            TPaperMuster m;
            openPaperA(m, path);
            if (QTest::currentTestFailed())
                return;
            writeFailingAt(m, fresh, n);
            m.CloseFile();
        }
        TCompoundFile file;
        QCOMPARE(file.Open(path, TCompoundFile::Mode::Read), CfbError::None);
        QCOMPARE(file.VerifyDirectory(), CfbError::None);
        file.Close();
        TPaperMuster m;
        QVERIFY(m.OpenFile(path, false));
        const QByteArray a = read(m, "G1", "A");
        QVERIFY2(a == before.a || a == fresh, qPrintable(u"write %1: mixed paper"_s.arg(n)));
        if (saved)
            QCOMPARE(a, fresh);
        QCOMPARE(read(m, "G1", "B"), before.b);
        QCOMPARE(read(m, "G2", "C"), before.c);
    }
    QVERIFY(saved);
}

void tst_PaperSave::repeatedSavesReuseSpace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"set.TX"_s);
    const QByteArray paper = bytes('p', 100000);
    writeSet(path, {paper, bytes('b', 200), bytes('c', 5000)});
    const qint64 first = QFileInfo(path).size();
    TPaperMuster m;
    QVERIFY(m.OpenFile(path, true));
    QVERIFY(m.SelectGrade("G1"));
    QVERIFY(m.SelectPaper("A"));
    for (int i = 0; i < 10; ++i) {
        const QByteArray next = bytes(char('0' + i), paper.size());
        QVERIFY(m.WritePaper(next.constData(), next.size()));
    }
    m.CloseFile();
    const qint64 growth = QFileInfo(path).size() - first;
    QVERIFY2(growth <= paper.size() + 4096, qPrintable(QString::number(growth)));
}

QTEST_GUILESS_MAIN(tst_PaperSave)
#include "tst_papersave.moc"
