// The marking window during its automatic runs, offscreen: the window takes no input but
// the progress dialog's cancel (a click on a student, a combo, a menu or the teacher box
// changes nothing the run holds); closing it cancels the run, saves the sheet in hand and
// closes; and a run leaves each class's sheets and rows stored together, at the class's
// end, before any question and when it is cancelled.
#include "Connection.h"
#include "Djfile.h"
#include "Examdb.h"
#include "Inspectordlg.h"
#include "Inspectorwindow.h"
#include "Markstudent.h"
#include "Settings.h"
#include "Testsheets.h"

#include <QComboBox>
#include <QDir>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

const QString kSchool = u"一中"_s;
const QString kGrade = u"初一"_s;
const QStringList kClasses{u"1班"_s, u"2班"_s};
constexpr int kSeats = 3;

// The window with its questions and messages recorded instead of shown; `OnStep` runs
// once, inside the run, at the first check point after the progress names the student
// `StepAt` (the run's own Pump then lets the window's events through).
class TTestInspector : public test::TRecordingInspector
{
public:
    using TRecordingInspector::TRecordingInspector;
    void ProgressInfo(const QString &text) override
    {
        TInspectorDlg::ProgressInfo(text);
        if (OnStep && text == StepAt)
            m_armed = true;
    }
    void Pump() override
    {
        if (m_armed && OnStep) {
            m_armed = false;
            std::exchange(OnStep, nullptr)();
        }
        TInspectorDlg::Pump();
    }
    QString StepAt;
    std::function<void()> OnStep;

private:
    bool m_armed = false;
};

} // namespace

class TestInspectorRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void noInputDuringRun_data();
    void noInputDuringRun();
    void closeCancelsRun();
    void committedPerClass_data();
    void committedPerClass();

private:
    std::unique_ptr<TTestInspector> window();
    // The state in the database of each student of the class, by seat order.
    QList<int> states(int cls);
    // Whether the stored sheet of the student has every question marked.
    bool sheetMarked(int cls, int seat);
    QTemporaryDir m_dir;
    std::unique_ptr<TDbConnection> m_conn;
    std::unique_ptr<TExamDb> m_db;
    TDJFile m_store;
    QList<int> m_classIds;
};

void TestInspectorRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    test::UseMarkingFolders(m_dir);
    QString error;
    m_conn = TDbConnection::Open(TDbSettings::Read(), &error);
    QVERIFY2(m_conn, qPrintable(error));
    m_db = std::make_unique<TExamDb>(m_conn->Database());
    QVERIFY(m_store.SetRoot(m_dir.filePath(u"store"_s)));
    for (const QString &cls : kClasses) {
        m_classIds << *m_db->AddClass(kSchool, kGrade, cls);
        for (int seat = 1; seat <= kSeats; ++seat) {
            TStudentRow r;
            r.classId = m_classIds.last();
            r.seat = seat;
            r.name = u"学生%1"_s.arg(seat);
            r.state = ssHandedIn;
            QVERIFY(m_db->AddStudent(r));
        }
    }
}

void TestInspectorRun::init()
{
    // Every student handed in an unmarked sheet the machine can mark whole.
    for (int c = 0; c < kClasses.size(); ++c) {
        for (int seat = 1; seat <= kSeats; ++seat) {
            TStudentRow r;
            r.classId = m_classIds.at(c);
            r.seat = seat;
            r.state = ssHandedIn;
            QVERIFY(m_db->SetScores(r));
            QVERIFY(m_store.Save({kSchool, kGrade, kClasses.at(c), seat},
                                 test::MarkingSheet(seat, kGrade, kClasses.at(c), false)));
        }
    }
}

std::unique_ptr<TTestInspector> TestInspectorRun::window()
{
    auto w = test::OpenInspector<TTestInspector>(testsupport::TAnswer::No);
    if (!w)
        return nullptr;
    // The window's own start-up refresh comes first, so that it cannot fall into a run.
    if (!QTest::qWaitFor([&] { return w->isMaximized(); }))
        return nullptr;
    QTest::qWait(50);
    return w;
}

QList<int> TestInspectorRun::states(int cls)
{
    QList<int> out;
    for (const TStudentRow &r : m_db->StudentsOfClass(m_classIds.at(cls)).value_or(QList<TStudentRow>()))
        out << r.state;
    return out;
}

bool TestInspectorRun::sheetMarked(int cls, int seat)
{
    TMarkSubjects sheet;
    return sheet.LoadSheet(m_store, TSeatKey{kSchool, kGrade, kClasses.at(cls), seat}, QString()) ==
               TSheetLoad::Loaded &&
           sheet.FirstGUID() != 0 && sheet.FirstUnmarked() == 0;
}

void TestInspectorRun::noInputDuringRun_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("click on another student") << u"student"_s;
    QTest::newRow("key down in the class box") << u"class"_s;
    QTest::newRow("Alt+R opens no menu") << u"menu"_s;
    QTest::newRow("typing in the teacher box") << u"teacher"_s;
    QTest::newRow("next-class button") << u"next"_s;
}

void TestInspectorRun::noInputDuringRun()
{
    QFETCH(QString, input);
    auto w = window();
    QVERIFY(w);
    TInspection &s = w->State();
    s.Teacher = u"王老师"_s;
    bool stepped = false;
    int student = -1, cls = -1;
    QString teacher;
    bool popup = true;
    w->StepAt = kGrade + u"(1)班 学生1"_s;
    w->OnStep = [&] {
        stepped = true;
        QVERIFY(s.Running());
        if (input == u"student"_s) {
            auto *students = w->findChild<QTreeWidget *>(u"StudentsList"_s);
            const QRect r = students->visualItemRect(students->topLevelItem(2));
            QTest::mouseClick(students->viewport(), Qt::LeftButton, {}, r.center());
        } else if (input == u"class"_s) {
            auto *classes = w->findChild<QComboBox *>(u"ClassComboBox"_s);
            classes->setFocus();
            QTest::keyClick(classes, Qt::Key_Down);
        } else if (input == u"menu"_s) {
            QTest::keyClick(w->findChild<QTreeWidget *>(u"StudentsList"_s), Qt::Key_R, Qt::AltModifier);
        } else if (input == u"teacher"_s) {
            auto *teachers = w->findChild<QComboBox *>(u"TeacherComboBox"_s);
            teachers->setFocus();
            QTest::keyClicks(teachers, u"X"_s);
        } else {
            auto *next = w->findChild<QPushButton *>(u"ClassComboBoxNext"_s);
            QVERIFY(next);
            QTest::mouseClick(next, Qt::LeftButton);
        }
        QCoreApplication::processEvents();
        student = s.StudentIndex;
        cls = s.ClassIndex;
        teacher = s.Teacher;
        popup = QApplication::activePopupWidget() != nullptr || w->menuBar()->activeAction() != nullptr;
    };
    w->findChild<QAction *>(u"AcAutoInspectorAll"_s)->trigger();
    QVERIFY(stepped);
    QCOMPARE(student, 0);
    QCOMPARE(cls, 0);
    QCOMPARE(teacher, u"王老师"_s);
    QVERIFY(!popup);
    // The run went through undisturbed: every sheet is marked.
    QCOMPARE(w->Shown, QStringList{u"试卷已全部批阅完成！"_s});
    for (int c = 0; c < kClasses.size(); ++c)
        QCOMPARE(states(c), QList<int>(kSeats, ssMarked));
    QVERIFY(!s.Running());
    QVERIFY(w->centralWidget()->isEnabled() && w->menuBar()->isEnabled());
}

void TestInspectorRun::closeCancelsRun()
{
    auto w = window();
    QVERIFY(w);
    w->StepAt = kGrade + u"(1)班 学生2"_s;
    w->OnStep = [&] { w->close(); };
    w->findChild<QAction *>(u"AcAutoInspectorAll"_s)->trigger();
    QVERIFY(w->OnStep == nullptr);
    QCOMPARE(w->Shown, QStringList{u"自动阅卷尚未完成：被用户取消！"_s});
    QTRY_VERIFY(!w->isVisible());
    // The sheet in hand when the window was closed is stored with its marking so far and
    // its row follows; the run marked nothing after it.
    QCOMPARE(states(0), (QList<int>{ssMarked, ssPartlyMarked, ssHandedIn}));
    QVERIFY(sheetMarked(0, 1));
    QVERIFY(!sheetMarked(0, 2));
    QVERIFY(!sheetMarked(0, 3));
    QCOMPARE(states(1), QList<int>(kSeats, ssHandedIn));
}

void TestInspectorRun::committedPerClass_data()
{
    QTest::addColumn<QString>("at");        // where the run is looked at
    QTest::addColumn<QList<int>>("class1"); // states of the first class then
    QTest::addColumn<QList<int>>("class2"); // states of the second class then
    QTest::addColumn<QList<int>>("after1"); // states after the run
    QTest::addColumn<QList<int>>("after2");
    const QList<int> marked(kSeats, ssMarked), handedIn(kSeats, ssHandedIn);
    QTest::newRow("next class begun") << u"class end"_s << marked << handedIn << marked << marked;
    QTest::newRow("question asked") << u"question"_s << marked << QList<int>{ssMarked, ssHandedIn, ssHandedIn}
                                    << marked << QList<int>{ssMarked, ssHandedIn, ssMarked};
    QTest::newRow("run cancelled") << u"cancel"_s << marked << handedIn << marked
                                   << QList<int>{ssMarked, ssPartlyMarked, ssHandedIn};
}

void TestInspectorRun::committedPerClass()
{
    QFETCH(QString, at);
    QFETCH(QList<int>, class1);
    QFETCH(QList<int>, class2);
    QFETCH(QList<int>, after1);
    QFETCH(QList<int>, after2);
    if (at == u"question"_s) // the second sheet of the second class is another student's
        QVERIFY(m_store.Save({kSchool, kGrade, kClasses.at(1), 2},
                             test::MarkingSheet(3, kGrade, kClasses.at(1), false)));
    auto w = window();
    QVERIFY(w);
    QList<int> seen1, seen2;
    bool stored = false;
    auto look = [&] {
        seen1 = states(0);
        seen2 = states(1);
        // No row is ahead of its stored sheet.
        stored = true;
        for (int c = 0; c < kClasses.size(); ++c) {
            const QList<int> st = states(c);
            for (int seat = 1; seat <= kSeats; ++seat)
                if (st.at(seat - 1) == ssMarked && !sheetMarked(c, seat))
                    stored = false;
        }
    };
    if (at == u"question"_s) {
        w->OnAsk = look;
    } else {
        w->StepAt = kGrade + (at == u"cancel"_s ? u"(2)班 学生2"_s : u"(2)班 学生1"_s);
        w->OnStep = [&] {
            look();
            if (at == u"cancel"_s)
                w->Progress()->findChild<QPushButton *>(u"CancelBtn"_s)->click();
        };
    }
    w->findChild<QAction *>(u"AcAutoInspectorAll"_s)->trigger();
    QVERIFY(!w->OnStep && !w->OnAsk);
    QCOMPARE(seen1, class1);
    QCOMPARE(seen2, class2);
    QVERIFY(stored);
    QCOMPARE(states(0), after1);
    QCOMPARE(states(1), after2);
    for (int c = 0; c < kClasses.size(); ++c) {
        for (int seat = 1; seat <= kSeats; ++seat)
            QCOMPARE(sheetMarked(c, seat), (c == 0 ? after1 : after2).at(seat - 1) == ssMarked);
        const QDir folder(m_dir.filePath(u"store/"_s + kSchool + u'/' + kGrade + u'/' + kClasses.at(c)));
        QCOMPARE(folder.entryList({u"*.DJF.*"_s}, QDir::Files), QStringList());
    }
}

QTEST_MAIN(TestInspectorRun)
#include "tst_inspectorrun.moc"
