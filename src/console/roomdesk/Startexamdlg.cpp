/*
 * Dialog that sets up an exam. It reads the saved dialog settings, builds an exam tab and a
 * paper-set tab, and seeds the controls from the session and those settings. Reading a paper-set
 * file fills the grade box; a grade change refills the paper list from the file and the class list
 * from the database. The enabled state of each control is recomputed by StartExamEnabling whenever
 * the unified, one-class or random toggles change. Accepting first opens any typed but unopened
 * path, then leaves the checks to CheckStartExam.
 */
#include "Startexamdlg.h"

#include "Dialogrows.h"
#include "Filedialog.h"
#include "Installroot.h"
#include "Newclassdlg.h"
#include "Roomforms.h"
#include "Session.h"
#include "Settings.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

TStartExamDlg::TStartExamDlg(TExamSession &session, TPrompter *prompter, QWidget *parent)
    : TSessionDlg(session, prompter, parent, u"TStartExamDlg"_s, u"开始考试"_s)
{
    auto settings = OpenSettings();
    FSettings.ReadDialog(*settings);

    FTabs = new QTabWidget(this);
    FTabs->addTab(buildExamPage(), u"考试"_s);
    FTabs->addTab(buildSetPage(), u"试卷集"_s);

    const TOkCancel buttons = OkCancelRow(this, u"FOk"_s, u"FCancel"_s);
    FOk = buttons.ok;
    FCancel = buttons.cancel;
    Column(this, {FTabs, buttons.row});

    // Values of the session and the settings.
    if (QAbstractButton *b = FSkins->button(std::clamp(session.Style(), 1, 6)))
        b->setChecked(true);
    FTK->setChecked(FSettings.TK);
    FRegBySelf->setChecked(FSettings.RegBySelf);
    FOneClass->setChecked(session.IsOneClass());
    // Fixed papers are the starting choice, so FRandom starts unchecked.
    FFixed->setChecked(true);
    // If the school query fails, the box simply stays empty here; no error is shown.
    const QStringList schools = session.Db().Schools().value_or(QStringList());
    FSchool->addItems(schools);
    // The school the dialog starts with is the one a changed name is measured against.
    FSettings.School = DefaultSchool(FSettings.School, schools);
    FSchool->setEditText(FSettings.School);
    FPath->setText(FSettings.SJFile);

    // These connections are made after the initial values are set, so setting those values ran no
    // slots.
    connect(FTK, &QCheckBox::toggled, this, &TStartExamDlg::updateEnabling);
    connect(FOneClass, &QCheckBox::toggled, this, &TStartExamDlg::updateEnabling);
    connect(FRandom, &QRadioButton::toggled, this, &TStartExamDlg::updateEnabling);
    connect(FGrade, &QComboBox::currentIndexChanged, this, &TStartExamDlg::gradeChanged);
    connect(FSchool, &QComboBox::editTextChanged, this, &TStartExamDlg::refillClasses);
    connect(FNewClass, &QPushButton::clicked, this, &TStartExamDlg::newClass);
    connect(FBrowse, &QPushButton::clicked, this, &TStartExamDlg::browse);
    connect(FPath, &QLineEdit::editingFinished, this, &TStartExamDlg::loadTypedPath);
    FPath->installEventFilter(this);
    // One explicit run makes the enabled states match the values set above.
    updateEnabling();
    // The paper set named in the settings is read through the event loop 300 ms after
    // construction, not inside the constructor.
    QTimer::singleShot(300, this, &TStartExamDlg::OpenPaperSet);
}

// The page "考试": how the exam is sat (unified, self-registration, one class), the class,
// how papers are dealt, and the look of the student clients.
QWidget *TStartExamDlg::buildExamPage()
{
    auto *examPage = new QWidget;
    auto *grid = new QGridLayout(examPage);
    FTK = new QCheckBox(u"统考"_s, examPage);
    FRegBySelf = new QCheckBox(u"允许学生注册"_s, examPage);
    FOneClass = new QCheckBox(u"指定班级"_s, examPage);
    FSchool = new QComboBox(examPage);
    FSchool->setEditable(true);
    FGrade = new QComboBox(examPage);
    FClass = new QComboBox(examPage);
    FNewClass = MakeButton(u"新建(&N)..."_s, u"FNewClass"_s, examPage);
    FRandom = new QRadioButton(u"随机抽取试卷"_s, examPage);
    FFixed = new QRadioButton(u"指定试卷"_s, examPage);
    FPaper = new QComboBox(examPage);
    FTK->setObjectName(u"FTK"_s);
    FRegBySelf->setObjectName(u"FRegBySelf"_s);
    FOneClass->setObjectName(u"FOneClass"_s);
    FSchool->setObjectName(u"FSchool"_s);
    FGrade->setObjectName(u"FGrade"_s);
    FClass->setObjectName(u"FClass"_s);
    FRandom->setObjectName(u"FRandom"_s);
    FFixed->setObjectName(u"FFixed"_s);
    FPaper->setObjectName(u"FPaper"_s);
    auto *checks = new QHBoxLayout;
    checks->addWidget(FTK);
    checks->addWidget(FRegBySelf);
    checks->addWidget(FOneClass);
    grid->addLayout(checks, 0, 0, 1, 3);
    grid->addWidget(new QLabel(u"学校"_s), 1, 0);
    grid->addWidget(FSchool, 1, 1, 1, 2);
    grid->addWidget(new QLabel(u"年级"_s), 2, 0);
    grid->addWidget(FGrade, 2, 1, 1, 2);
    grid->addWidget(new QLabel(u"班级"_s), 3, 0);
    grid->addWidget(FClass, 3, 1);
    grid->addWidget(FNewClass, 3, 2);
    auto *paperRow = new QHBoxLayout;
    paperRow->addWidget(FRandom);
    paperRow->addWidget(FFixed);
    grid->addLayout(paperRow, 4, 0, 1, 3);
    grid->addWidget(new QLabel(u"试卷"_s), 5, 0);
    grid->addWidget(FPaper, 5, 1, 1, 2);
    auto *skinBox = new QGroupBox(u"学生端界面"_s, examPage);
    auto *skinLayout = new QGridLayout(skinBox);
    FSkins = new QButtonGroup(this);
    const QStringList skins = SkinNames();
    for (int i = 0; i < skins.size(); ++i) {
        auto *b = new QRadioButton(skins.at(i), skinBox);
        b->setObjectName(u"FSkin%1"_s.arg(i + 1));
        // Button ids are i + 1, so the first skin is 1. Values relies on this to turn "nothing
        // checked" (-1) into 1.
        FSkins->addButton(b, i + 1);
        // Three buttons per row: for example, the fifth skin (i = 4) goes to row 1, column 1.
        skinLayout->addWidget(b, i / 3, i % 3);
    }
    grid->addWidget(skinBox, 6, 0, 1, 3);
    return examPage;
}

// The page "试卷集": the paper-set file of the exam.
QWidget *TStartExamDlg::buildSetPage()
{
    auto *setPage = new QWidget;
    auto *setLayout = new QHBoxLayout(setPage);
    FPath = MakeEdit(u"FPath"_s, setPage);
    FBrowse = MakeButton(u"浏览(&B)..."_s, u"FBrowse"_s, setPage);
    setLayout->addWidget(new QLabel(u"试卷集文件"_s));
    setLayout->addWidget(FPath, 1);
    setLayout->addWidget(FBrowse);
    return setPage;
}

void TStartExamDlg::updateEnabling()
{
    // All the enabling rules come from StartExamEnabling, based only on the three check states.
    const TStartExamEnabling e =
        StartExamEnabling(FTK->isChecked(), FOneClass->isChecked(), FRandom->isChecked());
    FOneClass->setEnabled(e.oneClass);
    FRegBySelf->setEnabled(e.regBySelf);
    FSchool->setEnabled(e.school);
    FGrade->setEnabled(e.grade);
    FClass->setEnabled(e.className);
    FNewClass->setEnabled(e.newClass);
    FRandom->setEnabled(e.paperChoice);
    FFixed->setEnabled(e.paperChoice);
    FPaper->setEnabled(e.paperBox);
}

void TStartExamDlg::OpenPaperSet()
{
    const QString path = FPath->text();
    // An empty or missing path returns early and leaves the grade, paper and class boxes as they
    // were.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // FOpened is set before the read so that a failed read can clear it again below.
    FOpened = path;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = ReadPaperSet(path, FContents);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        FPrompter->Show(this, u"文件“%1 ”打开失败"_s.arg(path), u"提示"_s, MsgIcon::Error);
        FPath->clear();
        FOpened.clear();
        // After a failure the paper-set tab is shown. The grade box below is still refilled from
        // whatever FContents holds after the failed read.
        FTabs->setCurrentIndex(1);
    }
    // The blocker keeps clear, addItems and setCurrentIndex from firing gradeChanged; it is then
    // called exactly once explicitly.
    const QSignalBlocker block(FGrade);
    FGrade->clear();
    FGrade->addItems(FContents.grades);
    FGrade->setCurrentIndex(PriorGradeIndex(FContents.grades, FSettings.PriorGrade));
    gradeChanged();
}

void TStartExamDlg::gradeChanged()
{
    FPaper->clear();
    // Papers are looked up by the grade's text; a grade not in the map gives an empty list.
    FPaper->addItems(FContents.papers.value(FGrade->currentText()));
    FPaper->setCurrentIndex(FPaper->count() > 0 ? 0 : -1);
    // The class list depends on the grade, so it is rebuilt on every grade change.
    refillClasses();
}

void TStartExamDlg::refillClasses()
{
    FClass->clear();
    const QString school = FSchool->currentText(), grade = FGrade->currentText();
    // Without both a school and a grade, the class box stays empty and the database is not
    // queried.
    if (school.isEmpty() || grade.isEmpty())
        return;
    const auto classes = FSession.Db().ClassesOf(school, grade);
    if (!classes) {
        FPrompter->Show(this, FSession.Db().LastError(), u"错误"_s, MsgIcon::Error);
        return;
    }
    for (const TClassRow &c : *classes)
        FClass->addItem(c.name, c.id);
    FClass->setCurrentIndex(FClass->count() > 0 ? 0 : -1);
}

void TStartExamDlg::newClass()
{
    if (FGrade->currentText().isEmpty()) {
        FPrompter->Show(this, u"请先指定年级！"_s, u"提示"_s, MsgIcon::Information);
        return;
    }
    TNewClassDlg dlg(FSession.Db(), FSchool->currentText(), FGrade->currentText(), FPrompter, this);
    // The lists are refreshed only when the dialog reports an added class. findText then selects
    // the new class, or gives -1 (no selection) if its name is not listed.
    if (dlg.exec() == QDialog::Accepted && dlg.Added()) {
        refillClasses();
        FClass->setCurrentIndex(FClass->findText(dlg.ClassName()));
    }
}

void TStartExamDlg::browse()
{
    const QString path =
        GetOpenFileName(this, QString(), DefaultFolder(u"试卷集"_s), u"试题集文件(*.TX *.tx)"_s);
    if (path.isEmpty())
        return;
    // The chosen file is checked again before its path replaces the field.
    if (!QFileInfo::exists(path)) {
        FPrompter->Show(this, u"文件“%1 ”不存在，请重新选择！"_s.arg(path), u"提示"_s, MsgIcon::Error);
        return;
    }
    FPath->setText(path);
    OpenPaperSet();
}

bool TStartExamDlg::loadTypedPath()
{
    const QString typed = FPath->text().trimmed();
    // Nothing is reloaded only when the field already equals the opened path with no extra spaces.
    // For example, "a.tx " against an opened "a.tx" fails the second test and goes on, so the
    // field gets rewritten without the space.
    if (typed == FOpened && FPath->text() == typed)
        return true;
    if (typed.isEmpty()) {
        // No paper set: the boxes list nothing ("确定(&O)" then asks for one).
        FPath->clear();
        FOpened.clear();
        // With the grade box emptied, gradeChanged leaves no papers. refillClasses then returns
        // early because the grade is empty, so the class box is cleared too.
        FContents = {};
        const QSignalBlocker block(FGrade);
        FGrade->clear();
        gradeChanged();
        return true;
    }
    const QString path =
        QFileInfo(typed).isRelative() ? QDir(DefaultFolder(u"试卷集"_s)).filePath(typed) : typed;
    // isFile also rejects a folder, not only a missing path.
    if (!QFileInfo(path).isFile()) {
        // As with a chosen file that is not there: the open paper set stays.
        FPath->setText(FOpened);
        FPrompter->Show(this, u"文件“%1 ”不存在，请重新选择！"_s.arg(typed), u"提示"_s, MsgIcon::Error);
        return false;
    }
    FPath->setText(path);
    OpenPaperSet();
    // OpenPaperSet clears FOpened when the read fails, so this reports false in that case.
    return !FOpened.isEmpty();
}

bool TStartExamDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the path field opens the typed paper set; it does not close the dialog.
    if (watched == FPath && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            loadTypedPath();
            // Returning true consumes the key, so the dialog's default button does not fire and
            // the dialog stays open.
            return true;
        }
    }
    return TSessionDlg::eventFilter(watched, event);
}

TStartExamValues TStartExamDlg::Values() const
{
    TStartExamValues v;
    v.paperSet = FPath->text();
    v.tk = FTK->isChecked();
    v.isOneClass = FOneClass->isChecked();
    v.regBySelf = FRegBySelf->isChecked();
    v.randomPaper = FRandom->isChecked();
    v.school = FSchool->currentText();
    v.grade = FGrade->currentText();
    v.className = FClass->currentText();
    // With no class selected, the id is -1 rather than the data of an item.
    v.classId = FClass->currentIndex() >= 0 ? FClass->currentData().toInt() : -1;
    v.paper = FPaper->currentText();
    // checkedId returns -1 when no skin is checked; that becomes style 1.
    v.style = std::max(1, FSkins->checkedId());
    return v;
}

void TStartExamDlg::accept()
{
    // A path typed and not yet opened is opened first; one that cannot be stays refused.
    if (FPath->text() != FOpened && !loadTypedPath()) {
        FTabs->setCurrentIndex(1);
        return;
    }
    TParentedPrompter sink(FPrompter, this);
    const TStartCheck check =
        CheckStartExam(Values(), FSettings.School, &sink, [this](const QString &text, const QString &title) {
            return FPrompter->Ask(this, text, title) == TButton::Yes;
        });
    // Every result other than Ok keeps the dialog open; only NoPaperSet also switches tabs.
    if (check == TStartCheck::NoPaperSet)
        FTabs->setCurrentIndex(1);
    if (check == TStartCheck::Ok)
        QDialog::accept();
}

void TStartExamDlg::done(int result)
{
    // done runs for accept, reject and closing the window alike, so the current choices are saved
    // on every way out. FSettings.School is only overwritten here, after CheckStartExam has used
    // the starting school.
    FSettings.PriorGrade = FGrade->currentText();
    FSettings.RegBySelf = FRegBySelf->isChecked();
    FSettings.SJFile = FPath->text();
    FSettings.TK = FTK->isChecked();
    FSettings.School = FSchool->currentText();
    auto settings = OpenSettings();
    FSettings.WriteDialog(*settings);
    QDialog::done(result);
}

} // namespace exam
