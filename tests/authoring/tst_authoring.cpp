// The authoring window's flows without windows: paper sets, grades, papers, the edited
// paper, the student folder, import and the enabled actions, answered by a script.
#include "Authoring.h"
#include "Enumfile.h"
#include "Gbk.h"
#include "Scriptedui.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Creates the parent folders first, so nested paths such as sub/deeper/x.txt can be written at
// once; a failed QVERIFY here returns only from this helper, though the test is still marked
// failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Opens a fresh TPaperMuster instead of the window's own, so the test sees what actually reached
// the file; the literal "<missing>" is returned when the set, grade or stream cannot be opened, so
// a lost paper never compares equal to an empty stream.
QByteArray readStored(const QString &set, const QString &grade, const QString &paper)
{
    // The stream as stored, whatever its header says.
    TPaperMuster m;
    if (!m.OpenFile(set, false))
        return "<missing>";
    // Grade and paper names reach the muster as GBK bytes, as everywhere the tests call
    // TPaperMuster directly.
    auto g = m.OpenGrade(ToGbk(grade));
    auto s = g ? g->OpenStream(paper) : nullptr;
    return s ? s->ReadAll() : QByteArray("<missing>");
}

} // namespace

// Each test row drives a fresh TAuthoring through the scripted UI, in-memory tree and list, and a
// temporary directory; queued ui.answers are consumed in order by Ask, and once they run out every
// question is answered Yes.
class tst_Authoring : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newSetGradePaperOpenSave();
    void saveFailures_data();
    void saveFailures();
    void saveStoresQuestionOnScreen();
    void failedOpenLeavesNothingCurrent_data();
    void failedOpenLeavesNothingCurrent();
    void editedPaperSurvives_data();
    void editedPaperSurvives();
    void studentFolderGuards_data();
    void studentFolderGuards();
    void secondProcessFolder();
    void newStudentFolderTakesFiles();
    void newPaperNames_data();
    void newPaperNames();
    void importNames();
    void importFailureLeavesNoPaper();
    void unflaggedChangesAsk_data();
    void unflaggedChangesAsk();
    void deleteGrade();
    void enabledActions_data();
    void enabledActions();
    void stateAnnounced_data();
    void stateAnnounced();
    void helpers_data();
    void helpers();

private:
    // A set with grade 初一 and papers P and Q; P open in a; the folder holds a.txt.
    void openFixture();
    // Held by pointer so init can replace it for every row; the old directory and everything in it
    // is removed as it is destroyed.
    std::unique_ptr<QTemporaryDir> dir;
    // Declared before a, so it is built before and destroyed after the TAuthoring that holds its
    // address.
    TScriptedUi ui{testsupport::TAnswer::Yes};
    TMemoryTree tree;
    TMemoryList list;
    // Tests reset this to close the window part-way through; closing is what removes the marked
    // student folder.
    std::unique_ptr<TAuthoring> a;
    QString set, folder;
};

void tst_Authoring::init()
{
    // A new directory per row gives every row its own set file and student folder.
    dir = std::make_unique<QTemporaryDir>();
    // The ui, tree and list outlive each row, so they are cleared rather than rebuilt; flush is
    // dropped so a lambda from an earlier row cannot reach a destroyed TAuthoring.
    ui.clear();
    ui.flush = nullptr;
    tree.Clear();
    list.Clear();
    a = std::make_unique<TAuthoring>(&ui, &tree, &list);
    set = dir->filePath(u"set.TX"_s);
    folder = dir->filePath(u"临时文件夹"_s);
    // The folder does not exist yet; choosing it must still succeed before any paper is opened.
    QVERIFY(a->SetStudentDir(folder));
}

void tst_Authoring::cleanup()
{
    // Closes the window while dir still exists, so whatever closing removes or writes happens
    // inside the temporary directory.
    a.reset();
}

void tst_Authoring::openFixture()
{
    ui.answers = {true, true, false}; // new grade: yes; new paper: yes; open: no
    // Each returned TNext names the follow-up step that the Yes answers accepted; the fixture then
    // performs that step itself.
    QCOMPARE(a->CreateFile(set), TNext::NewGrade);
    QCOMPARE(a->NewGrade(u"初一"_s), TNext::NewPaper);
    const QString grade = u"初一"_s;
    QCOMPARE(a->NewPaper(grade, u"P"_s, {}), TNext::None);
    ui.answers = {false};
    QCOMPARE(a->NewPaper(grade, u"Q"_s, {u"P"_s}), TNext::None);
    // No message shown means every step so far succeeded silently.
    QVERIFY(ui.shown.isEmpty());
    QVERIFY(a->OpenPaper(grade, u"P"_s));
    // a.txt is written after P opens and FolderOpened is called, so the Save that follows packs
    // it; every test then starts from a saved, clean paper whose folder holds a.txt besides the
    // marker file.
    writeFile(folder + u"/a.txt"_s, "hello");
    a->FolderOpened();
    QVERIFY(a->Save());
    // Drops the fixture's messages and questions so each test counts only its own.
    ui.clear();
}

void tst_Authoring::newSetGradePaperOpenSave()
{
    openFixture();
    // An empty paper opened with the defaults, then saved with the header fields.
    QCOMPARE(a->Teacher(), u"命题老师"_s);
    QCOMPARE(a->ExamTimeText(), u"30"_s);
    QVERIFY(a->OwnClock());
    QVERIFY(a->PaperView());
    a->SetTeacher(u"王老师"_s);
    QVERIFY(a->IsPaperDirty());
    a->SetCurrentKind(qkFillIn);
    // The returned GUID carries its kind, which KindOfGUID recovers as the kind selected just
    // before.
    const qint32 g = a->AddQuestion();
    QCOMPARE(KindOfGUID(g), int(qkFillIn));
    QVERIFY(a->Save());
    QVERIFY(!a->IsPaperDirty());
    a.reset(); // closing removes the marked folder
    QVERIFY(!QFileInfo::exists(folder));

    // Given a folder, TSubjects unpacks the paper's stored files there on Load; that is how the
    // test sees that a.txt travelled inside the stream.
    TSubjects loaded(nullptr, dir->filePath(u"out"_s));
    loaded.Load(readStored(set, u"初一"_s, u"P"_s));
    // The title header holds the paper name as raw bytes, while the author header holds the
    // teacher's name in GBK.
    QCOMPARE(loaded.HeaderText(htTitle), QByteArray("P"));
    QCOMPARE(FromGbk(loaded.HeaderText(htAuthor)), u"王老师"_s);
    QCOMPARE(loaded.ExamTime(), 30);
    QVERIFY(loaded.TypingOwnClock());
    QCOMPARE(loaded.Count(qkFillIn), 1);
    QFile f(dir->filePath(u"out/a.txt"_s));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("hello"));
}

// logged is a regular expression anchored at both ends; QTest::ignoreMessage makes the row fail if
// Save never emits that warning.
void tst_Authoring::saveFailures_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged"); // the operator's log line on stderr
    QTest::newRow("folder over 64 MiB: nothing written")
        << u"large"_s << u"超过64M"_s << u"^paper \"P\" could not be packed; nothing written$"_s;
    QTest::newRow("write fails: paper kept")
        << u"write"_s << u"试卷保存失败！"_s << u"^paper \"P\" could not be saved to \".*set\\.TX\"$"_s;
}

void tst_Authoring::saveFailures()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    QFETCH(QString, logged);
    openFixture();
    // Captures the stored stream before the unsaved edit, so the end of the test can prove the
    // failed Save left the file's bytes as they were.
    const QByteArray before = [&] {
        TPaperMuster &m = a->Muster();
        m.SelectGrade(ToGbk(u"初一"_s));
        m.SelectPaper("P");
        QByteArray b;
        m.ReadPaper(b);
        return b;
    }();
    a->SetCurrentKind(qkChoice);
    a->AddQuestion();
    if (how == u"large"_s) {
        QFile big(folder + u"/big.bin"_s);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte over kPackLimit is enough for packing to refuse, and resizing without writing
        // keeps the file cheap to create.
        QVERIFY(big.resize(kPackLimit + 1)); // sparse
    } else {
        // The paper's stream goes away behind the window's back: the write cannot be done.
        QVERIFY(a->Muster().SelectGrade(ToGbk(u"初一"_s)));
        QVERIFY(a->Muster().RenamePaper("P", "P2"));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
    QVERIFY(!a->Save());
    QVERIFY(ui.shown.join(u'|').contains(message));
    // A failed Save keeps everything: the edit stays dirty, the paper stays current and the
    // student folder keeps a.txt.
    QVERIFY(a->IsPaperDirty());
    QVERIFY(a->PaperCurrent());
    QVERIFY(QFileInfo::exists(folder + u"/a.txt"_s));
    {
        TPaperMuster &m = a->Muster();
        QVERIFY(m.SelectGrade(ToGbk(u"初一"_s)));
        // After the rename, the unchanged bytes are found under P2.
        QVERIFY(m.SelectPaper(how == u"large"_s ? "P" : "P2"));
        QByteArray now;
        QVERIFY(m.ReadPaper(now));
        QCOMPARE(now, before);
    }
    // The close that asked stops: the folder stays.
    ui.answers = {true};
    QVERIFY(!a->Close());
    QVERIFY(QFileInfo::exists(folder + u"/a.txt"_s));
}

void tst_Authoring::saveStoresQuestionOnScreen()
{
    openFixture();
    a->SetCurrentKind(qkChoice);
    const qint32 g = a->AddQuestion();
    // flush stands in for the editor widget: the only way the on-screen fields reach question g is
    // through FlushEditor, so the stored result proves SaveCheck flushes before writing; Points
    // travels as the text "9" and comes back as the integer 9.
    ui.flush = [&] {
        TQuestionFields f;
        f.Kind = qkChoice;
        f.Points = u"9"_s;
        f.Choice.Subject = u"最后的编辑"_s;
        a->StoreQuestion(g, f);
    };
    ui.answers = {true};
    QVERIFY(a->SaveCheck()); // Yes saves
    // Exactly one question, the save prompt, was asked.
    QCOMPARE(ui.asked.size(), 1);
    a.reset();
    TSubjects loaded;
    loaded.Load(readStored(set, u"初一"_s, u"P"_s));
    // The cast relies on First(qkChoice) returning the choice question added above.
    auto *q = static_cast<TChoice *>(loaded.First(qkChoice));
    QVERIFY(q);
    QCOMPARE(FromGbk(q->Subject), u"最后的编辑"_s);
    QCOMPARE(q->Points, 9);
}

void tst_Authoring::failedOpenLeavesNothingCurrent_data()
{
    QTest::addColumn<QByteArray>("stored");
    // 300 filler bytes whose first eight are overwritten with two little-endian 32-bit values; the
    // row name is the only label this stream is given.
    QByteArray other(300, 'x');
    qToLittleEndian<quint32>(366, other.data());
    qToLittleEndian<quint32>(100000, other.data() + 4);
    QTest::newRow("other version") << other;
    // A real one-question paper saved in full, then cut by three bytes, so a stream that starts as
    // TSubjects writes it ends before its data does.
    TSubjects s(nullptr);
    s.AddQuestion(qkChoice, s.NewGUID(qkChoice));
    QByteArray full;
    s.Save(full);
    QTest::newRow("cut short") << full.left(full.size() - 3);
}

void tst_Authoring::failedOpenLeavesNothingCurrent()
{
    QFETCH(QByteArray, stored);
    openFixture();
    TPaperMuster &m = a->Muster();
    QVERIFY(m.SelectGrade(ToGbk(u"初一"_s)));
    QVERIFY(m.SelectPaper("Q"));
    // The broken bytes go straight through the muster, bypassing TAuthoring, and the paper is
    // closed so OpenPaper reads them anew.
    QVERIFY(m.WritePaper(stored.constData(), stored.size()));
    m.ClosePaper();
    QVERIFY(!a->OpenPaper(u"初一"_s, u"Q"_s));
    QVERIFY(ui.shown.contains(u"试卷打开失败！"_s));
    // With nothing current, Save and SwitchView are disabled; even after Touch marks a change,
    // Save refuses instead of overwriting the stored bytes, and Close succeeds because nothing
    // needs saving.
    QVERIFY(!a->PaperCurrent());
    QVERIFY(!a->Enabled({}).Save);
    QVERIFY(!a->Enabled({}).SwitchView);
    a->Touch();
    QVERIFY(!a->Save());
    QVERIFY(a->Close());
    QCOMPARE(readStored(set, u"初一"_s, u"Q"_s), stored);
}

// Each row changes the set while P is open with an unsaved question; the edit must then be found
// under savedAs.
void tst_Authoring::editedPaperSurvives_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("savedAs"); // empty: the edited paper has ended
    QTest::newRow("delete another paper") << u"deleteOther"_s << u"P"_s;
    QTest::newRow("rename another paper") << u"renameOther"_s << u"P"_s;
    QTest::newRow("rename the edited paper") << u"renameEdited"_s << u"P新"_s;
    QTest::newRow("delete the edited paper") << u"deleteEdited"_s << QString();
    QTest::newRow("import into its grade") << u"import"_s << u"P"_s;
}

void tst_Authoring::editedPaperSurvives()
{
    QFETCH(QString, action);
    QFETCH(QString, savedAs);
    openFixture();
    const QString grade = u"初一"_s;
    a->SetCurrentKind(qkOperate);
    a->AddQuestion();
    QVERIFY(a->IsPaperDirty());
    // Yes for whatever confirmation the action asks.
    ui.answers = {true};
    if (action == u"deleteOther"_s) {
        QVERIFY(a->DeletePaper(grade, u"Q"_s));
    } else if (action == u"renameOther"_s) {
        QVERIFY(a->RenamePaper(grade, u"Q"_s, u"Q2"_s));
    } else if (action == u"renameEdited"_s) {
        QVERIFY(a->RenamePaper(grade, u"P"_s, u"P新"_s));
    } else if (action == u"deleteEdited"_s) {
        QVERIFY(a->DeletePaper(grade, u"P"_s));
    } else {
        const QString src = dir->filePath(u"src.TX"_s);
        {
            TPaperMuster s;
            QVERIFY(s.CreateFile(src));
            QVERIFY(s.CreateGrade("G"));
            QVERIFY(s.SelectGrade("G"));
            QVERIFY(s.CreatePaper("R"));
            QVERIFY(s.WritePaper("abc", 3));
        }
        TImporter imp(&ui, a->Muster());
        QVERIFY(imp.OpenSource(src));
        // Import returns the number of papers brought in: one here, none in
        // importFailureLeavesNoPaper.
        QCOMPARE(imp.Import(u"G"_s, {u"R"_s}, grade), 1);
    }
    ui.clear();
    // Deleting the edited paper ends the edit: nothing is current and the student folder is
    // removed.
    if (savedAs.isEmpty()) {
        QVERIFY(!a->PaperCurrent());
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }
    QVERIFY(a->PaperCurrent());
    // A rename of the edited paper carries over to the name it will be saved under.
    QCOMPARE(a->EditedPaperName(), savedAs);
    ui.answers = {true};
    QVERIFY(a->SaveCheck());
    QCOMPARE(ui.asked.size(), 1);
    QVERIFY(!a->IsPaperDirty());
    a.reset();
    TSubjects loaded;
    loaded.Load(readStored(set, grade, savedAs));
    QCOMPARE(loaded.Count(qkOperate), 1);
}

void tst_Authoring::studentFolderGuards_data()
{
    QTest::addColumn<QString>("content"); // what the folder holds before the open
    QTest::addColumn<bool>("opens");
    QTest::newRow("missing") << u"missing"_s << true;
    QTest::newRow("empty") << u"empty"_s << true;
    QTest::newRow("someone's files: nothing deleted") << u"files"_s << false;
}

void tst_Authoring::studentFolderGuards()
{
    QFETCH(QString, content);
    QFETCH(bool, opens);
    openFixture();
    // Closing removes the folder, as the next check confirms, so each row starts from no folder
    // and builds only the state it names.
    a->Close();
    ui.clear();
    QVERIFY(!QFileInfo::exists(folder));
    if (content == u"empty"_s)
        QVERIFY(QDir().mkpath(folder));
    if (content == u"files"_s)
        writeFile(folder + u"/mine.doc"_s, "precious");
    QVERIFY(a->OpenFile(set));
    // The open needs the folder missing or empty; a folder holding unknown files refuses the open,
    // shows the error and keeps mine.doc.
    QCOMPARE(a->OpenPaper(u"初一"_s, u"P"_s), opens);
    if (!opens) {
        QVERIFY(ui.shown.contains(u"临时文件夹(考生文件夹)建立错误！"_s));
        QVERIFY(QFileInfo::exists(folder + u"/mine.doc"_s));
        QVERIFY(!a->PaperCurrent());
    } else {
        // On success the folder is filled again from the stored paper, bringing back a.txt.
        QVERIFY(QFileInfo::exists(folder + u"/a.txt"_s));
    }
}

void tst_Authoring::secondProcessFolder()
{
    openFixture();
    // A second authoring window (as another process would) on its own set, same folder.
    TScriptedUi ui2(testsupport::TAnswer::Yes);
    // Built with only a UI and no tree or list.
    TAuthoring b(&ui2);
    QVERIFY(b.SetStudentDir(folder));
    const QString set2 = dir->filePath(u"two.TX"_s);
    ui2.answers = {true, false};
    QCOMPARE(b.CreateFile(set2), TNext::NewGrade);
    b.NewGrade(u"G"_s);
    ui2.answers = {false};
    b.NewPaper(u"G"_s, u"X"_s, {});
    // The folder already in use by a refuses b's open; a's files and a's current paper stay as
    // they were.
    QVERIFY(!b.OpenPaper(u"G"_s, u"X"_s));
    QVERIFY(ui2.shown.contains(u"临时文件夹(考生文件夹)建立错误！"_s));
    QVERIFY(QFileInfo::exists(folder + u"/a.txt"_s));
    QVERIFY(a->PaperCurrent());
}

void tst_Authoring::newStudentFolderTakesFiles()
{
    openFixture();
    writeFile(folder + u"/sub/b.txt"_s, "bee");
    const QString other = dir->filePath(u"新文件夹"_s);
    // Switching folders with a paper open moves its contents, nested folders included, into the
    // new folder, marks that folder and removes the old one.
    QVERIFY(a->SetStudentDir(other));
    QCOMPARE(a->StudentDir(), other);
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(IsMarkedFolder(other));
    QVERIFY(QFileInfo::exists(other + u"/sub/b.txt"_s));
    ui.answers = {true};
    QVERIFY(a->SaveCheck()); // the new file counts as a change
    QCOMPARE(ui.asked.size(), 1);
    a.reset();
    TSubjects loaded(nullptr, dir->filePath(u"out"_s));
    loaded.Load(readStored(set, u"初一"_s, u"P"_s));
    // Both files come back from the stored stream, which proves the moved folder was packed at
    // save.
    QVERIFY(QFileInfo::exists(dir->filePath(u"out/sub/b.txt"_s)));
    QVERIFY(QFileInfo::exists(dir->filePath(u"out/a.txt"_s)));
}

void tst_Authoring::newPaperNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString() << u"试卷说明不能为空，请重新输入！"_s;
    QTest::newRow("same name other case") << u"p"_s << u"试卷“p”已经存在，不能再建立!"_s;
    QTest::newRow("invalid character") << u"a/b"_s << u"不能"_s;
}

void tst_Authoring::newPaperNames()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    openFixture();
    // Each refused name shows exactly one message and returns None.
    QCOMPARE(a->NewPaper(u"初一"_s, name, {u"Q"_s}), TNext::None);
    QCOMPARE(ui.shown.size(), 1);
    QVERIFY2(ui.shown[0].contains(message), qPrintable(ui.shown[0]));
    a.reset();
    // "p" must not have emptied "P" (the file compares names without case).
    const QByteArray stored = readStored(set, u"初一"_s, u"P"_s);
    // The size check shows P still holds a saved paper after the refused "p".
    QVERIFY(stored.size() > 256 && stored != "<missing>");
}

// TargetName appends a number until the exists callback reports the name free: with the name and
// name1 taken it gives name2; a free name comes back unchanged, and when every candidate is taken
// an empty array is returned, so the search ends.
void tst_Authoring::importNames()
{
    QSet<QByteArray> taken{ToGbk(u"期中"_s), ToGbk(u"期中1"_s)};
    auto exists = [&](const QByteArray &n) { return taken.contains(n); };
    QCOMPARE(TImporter::TargetName(ToGbk(u"期中"_s), exists), ToGbk(u"期中2"_s));
    QCOMPARE(TImporter::TargetName("x", exists), QByteArray("x"));
    QCOMPARE(TImporter::TargetName("x", [](const QByteArray &) { return true; }), QByteArray());
}

void tst_Authoring::importFailureLeavesNoPaper()
{
    openFixture();
    const QString src = dir->filePath(u"src.TX"_s);
    {
        TPaperMuster s;
        QVERIFY(s.CreateFile(src));
        QVERIFY(s.CreateGrade("G"));
    }
    TImporter imp(&ui, a->Muster());
    // A source file that does not exist is refused with a message.
    QVERIFY(!imp.OpenSource(dir->filePath(u"none.TX"_s)));
    QVERIFY(ui.shown.last().endsWith(u" ”不存在?"_s));
    QVERIFY(imp.OpenSource(src));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^paper \"期中\" of \".*src\\.TX\" could not be "
                                                          u"imported into \".*\"$"_s));
    // A paper the source lacks is logged as a warning, counts 0, shows the creation-failure
    // message and adds nothing, so the target grade keeps only P and Q.
    QCOMPARE(imp.Import(u"G"_s, {u"期中"_s}, u"初一"_s), 0); // no such source paper
    QCOMPARE(ui.shown.last(), u"试卷“期中”建立失败，请重新建立!"_s);
    QList<QByteArray> names;
    a->Muster().PaperNames(ToGbk(u"初一"_s), names);
    QCOMPARE(names.size(), 2);
}

// Each row makes a change that sets no dirty flag, or makes none; asks says whether SaveCheck must
// still notice it and ask to save. Rewriting the marker file must not count.
void tst_Authoring::unflaggedChangesAsk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("asks");
    QTest::newRow("nothing") << u"none"_s << false;
    QTest::newRow("teacher box") << u"teacher"_s << true;
    QTest::newRow("a file added to the folder") << u"folder"_s << true;
    QTest::newRow("a file changed in size") << u"resize"_s << true;
    QTest::newRow("a file rewritten at its size") << u"rewrite"_s << true;
    QTest::newRow("a file changed two folders down") << u"deep"_s << true;
    QTest::newRow("a file removed") << u"remove"_s << true;
    QTest::newRow("an empty folder added") << u"mkdir"_s << true;
    QTest::newRow("the marker file rewritten") << u"marker"_s << false;
}

void tst_Authoring::unflaggedChangesAsk()
{
    QFETCH(QString, change);
    QFETCH(bool, asks);
    openFixture();
    if (change == u"teacher"_s)
        a->SetTeacher(u"李老师"_s);
    if (change == u"folder"_s)
        writeFile(folder + u"/new.txt"_s, "n");
    if (change == u"resize"_s)
        writeFile(folder + u"/a.txt"_s, "hello, world");
    // The same bytes are written back, so size and content stay equal, and the modification time
    // is moved ten seconds past the old one, so only the time shows the change.
    if (change == u"rewrite"_s || change == u"marker"_s) {
        const QString path = folder + (change == u"marker"_s ? u"/guid.dat"_s : u"/a.txt"_s);
        const QDateTime before = QFileInfo(path).lastModified();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray bytes = f.readAll();
        QVERIFY(f.seek(0));
        QCOMPARE(f.write(bytes), bytes.size());
        QVERIFY(f.setFileTime(before.addSecs(10), QFileDevice::FileModificationTime));
    }
    if (change == u"deep"_s) {
        // Saved with the file in place; then only its content changes, which leaves the
        // times of the folders above it as they were.
        writeFile(folder + u"/sub/deeper/x.txt"_s, "x");
        QVERIFY(a->Save());
        writeFile(folder + u"/sub/deeper/x.txt"_s, "xx");
    }
    if (change == u"remove"_s)
        QVERIFY(QFile::remove(folder + u"/a.txt"_s));
    if (change == u"mkdir"_s)
        QVERIFY(QDir().mkpath(folder + u"/empty"_s));
    // No is queued so an asked question saves nothing; SaveCheck returns true in every row, and
    // only the count of questions shows whether the change was seen.
    ui.answers = {false};
    QVERIFY(a->SaveCheck());
    QCOMPARE(ui.asked.size(), asks ? 1 : 0);
}

void tst_Authoring::deleteGrade()
{
    openFixture();
    // A grade that still holds papers is refused with a message.
    QVERIFY(!a->DeleteGrade(u"初一"_s, true));
    QCOMPARE(ui.shown.last(), u"删除错误：在年级“初一”中存在试卷！"_s);
    // Yes for each confirmation; deleting P, the open paper, also leaves nothing current.
    ui.answers = {true, true, true};
    QVERIFY(a->DeletePaper(u"初一"_s, u"Q"_s));
    QVERIFY(a->DeletePaper(u"初一"_s, u"P"_s));
    QVERIFY(!a->PaperCurrent());
    QVERIFY(a->DeleteGrade(u"初一"_s, false));
    QList<QByteArray> grades;
    a->Muster().GradeNames(grades);
    QVERIFY(grades.isEmpty());
}

// The columns give whether a paper is open and shown, whether a grade, an item or a question is
// selected, and the enabled actions as names joined by spaces in the test's fixed order; Save
// appears in no row because the fixture's paper is saved and unchanged.
void tst_Authoring::enabledActions_data()
{
    QTest::addColumn<bool>("paperOpen");
    QTest::addColumn<bool>("paperView");
    QTest::addColumn<bool>("grade");
    QTest::addColumn<bool>("item");
    QTest::addColumn<bool>("question");
    QTest::addColumn<QString>("enabled");
    QTest::newRow("nothing selected") << false << false << false << false << false << u"NewGrade"_s;
    QTest::newRow("grade and item") << false << false << true << true << false
                                    << u"NewGrade NewPaper OpenPaper Import DeleteGrade DeletePaper"_s;
    QTest::newRow("paper view, group")
        << true << true << true << true << false << u"DeleteGrade DeletePaper SwitchView Add Insert"_s;
    QTest::newRow("paper view, question")
        << true << true << false << false << true << u"SwitchView Add Insert Modify Delete"_s;
    QTest::newRow("paper open, set view")
        << true << false << true << false << false << u"NewGrade NewPaper Import DeleteGrade SwitchView"_s;
}

void tst_Authoring::enabledActions()
{
    QFETCH(bool, paperOpen);
    QFETCH(bool, paperView);
    QFETCH(bool, grade);
    QFETCH(bool, item);
    QFETCH(bool, question);
    openFixture();
    // SaveCheck with No queued, then reopening the set, leaves the set open with no paper current.
    if (!paperOpen) {
        ui.answers = {false};
        a->SaveCheck();
        QVERIFY(a->OpenFile(set));
    }
    // Toggles only when needed, so each row gets the view it names.
    if (a->PaperView() != paperView)
        a->ToggleView();
    // Fixes the editing state, which is part of what the actions depend on.
    a->SetEditing(false);
    const TActions e = a->Enabled({grade, item, question});
    QStringList on;
    // The fixed order makes the joined names comparable with the data column.
    const std::pair<const char *, bool> all[] = {{"Save", e.Save},
                                                 {"NewGrade", e.NewGrade},
                                                 {"NewPaper", e.NewPaper},
                                                 {"OpenPaper", e.OpenPaper},
                                                 {"Import", e.Import},
                                                 {"DeleteGrade", e.DeleteGrade},
                                                 {"DeletePaper", e.DeletePaper},
                                                 {"SwitchView", e.SwitchView},
                                                 {"Add", e.Add},
                                                 {"Insert", e.Insert},
                                                 {"Modify", e.Modify},
                                                 {"Delete", e.Delete}};
    for (const auto &[name, value] : all)
        if (value)
            on << QString::fromLatin1(name);
    QTEST(on.join(u' '), "enabled");
}

void tst_Authoring::stateAnnounced_data()
{
    // A call on the open paper (choice questions shown, not editing, everything saved), and
    // whether it announces a change of what the actions depend on.
    QTest::addColumn<std::function<void(TAuthoring &)>>("call");
    QTest::addColumn<bool>("announced");
    using F = std::function<void(TAuthoring &)>;
    QTest::newRow("an edit") << F([](TAuthoring &a) { a.Touch(); }) << true;
    QTest::newRow("the teacher's name") << F([](TAuthoring &a) { a.SetTeacher(u"王老师"_s); }) << true;
    // Setting the value already held announces nothing; the same goes for the kind.
    QTest::newRow("the same teacher's name") << F([](TAuthoring &a) { a.SetTeacher(a.Teacher()); }) << false;
    QTest::newRow("the view") << F([](TAuthoring &a) { a.ToggleView(); }) << true;
    QTest::newRow("another kind") << F([](TAuthoring &a) { a.SetCurrentKind(qkTyping); }) << true;
    QTest::newRow("the same kind") << F([](TAuthoring &a) { a.SetCurrentKind(a.CurrentKind()); }) << false;
    QTest::newRow("editing") << F([](TAuthoring &a) { a.SetEditing(true); }) << true;
    QTest::newRow("a question added") << F([](TAuthoring &a) { a.AddQuestion(); }) << true;
    // Storing a question when nothing is left to store announces nothing.
    QTest::newRow("a question stored, nothing left") << F([](TAuthoring &a) { a.QuestionStored(); }) << false;
    QTest::newRow("the paper set opened again")
        << F([](TAuthoring &a) { a.OpenFile(a.EditedFile()); }) << true;
}

void tst_Authoring::stateAnnounced()
{
    QFETCH(std::function<void(TAuthoring &)>, call);
    QFETCH(bool, announced);
    openFixture();
    QVERIFY(!a->Editing() && !a->IsPaperDirty() && a->CurrentKind() == qkChoice);
    // The spy is attached after the fixture, so the fixture's own changes are not counted.
    QSignalSpy spy(a.get(), &TAuthoring::StateChanged);
    call(*a);
    // Once for a call, however many parts of the state it changed.
    QCOMPARE(spy.count(), announced ? 1 : 0);
}

// PaperSetFileName appends .TX only when the name has no such extension in any case, keeps the
// case given, and returns empty for an empty name or one with a character such as ?.
void tst_Authoring::helpers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("a") << u"a"_s << u"a.TX"_s;
    QTest::newRow("a.tx") << u"a.tx"_s << u"a.tx"_s;
    QTest::newRow("A.Tx") << u"A.Tx"_s << u"A.Tx"_s;
    QTest::newRow("bad") << u"a?b"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_Authoring::helpers()
{
    QFETCH(QString, name);
    QTEST(PaperSetFileName(name), "file");
    QTemporaryDir d;
    // StudentFolderRefusal returns empty for an acceptable folder, refuses the root, and refuses a
    // folder once it holds anything, here one sub folder, quoting its path in the message.
    QVERIFY(StudentFolderRefusal(d.path()).isEmpty());
    QCOMPARE(StudentFolderRefusal(u"/"_s), u"根目录不能作为临时文件夹！"_s);
    QDir(d.path()).mkdir(u"sub"_s);
    QCOMPARE(StudentFolderRefusal(d.path()), u"请删除“"_s + d.path() + u"”中的所有的文件及文件夹！"_s);
}

// A core application is enough because no window is ever created.
QTEST_GUILESS_MAIN(tst_Authoring)
#include "tst_authoring.moc"
