// The logon and user dialogs, offscreen, on a fresh database of each backend: the hint
// of the untouched initial account, six wrong passwords, NameIdx, and the user rules.
#include "Backends.h"
#include "Deluserdlg.h"
#include "Examdb.h"
#include "Logondlg.h"
#include "Newuserdlg.h"
#include "Passwordhash.h"
#include "Recordingprompter.h"
#include "Repassworddlg.h"
#include "Settings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>

using namespace exam;
using testsupport::TAnswer;
using testsupport::TRecordingPrompter;

namespace
{

// Looks up a child of the given type by object name; a missing child stops the whole run with
// qFatal instead of returning null, so every helper below can use the result without a check.
template <class T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// QPushButton::click emits clicked before it returns, so whatever the dialog does for that button,
// including calls on its prompter, has already happened when the test checks the recorder on the
// next line.
void click(QWidget &w, const char *button)
{
    child<QPushButton>(w, button)->click();
}
// setText replaces the edit's whole text without key events, so an empty QString leaves the field
// empty.
void type(QWidget &w, const char *edit, const QString &text)
{
    child<QLineEdit>(w, edit)->setText(text);
}

// Reads the message now shown in the dialog's status bar, found by the object name FStatusBar; an
// empty bar gives an empty string.
QString status(QWidget &w)
{
    return child<QStatusBar>(w, "FStatusBar")->currentMessage();
}

// Expected status text of a logon dialog while the initial account is the only user and still has
// its initial password; initialHint and clearPasswordOfOlderDatabase both compare against it.
const QString kHint = QStringLiteral("用户veltrix的初始密码是:mq7uplaxe");

} // namespace

// Each test with a _data function runs once per row, and most rows open a fresh database of one
// backend with FRESH_DB, so no row sees users or passwords left by another.
class tst_Logon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs once after the last test; calls testdb::DropPgDatabase.
    void cleanupTestCase() { testdb::DropPgDatabase(); }
    // Runs before every row: nameIdx leaves a stored index of 1 behind, and without this reset the
    // next logon dialog would preselect the second entry instead of the initial account.
    void init() { TUserAccounts::WriteNameIdx(0); }
    void initialHint_data();
    void initialHint();
    void wrongPasswords_data();
    void wrongPasswords();
    void nameIdx_data();
    void nameIdx();
    void newUser_data();
    void newUser();
    void deleteUser_data();
    void deleteUser();
    void changePassword_data();
    void changePassword();
    void clearPasswordOfOlderDatabase_data();
    void clearPasswordOfOlderDatabase();

private:
    // Temporary directory that XDG_CONFIG_HOME points at, so on platforms that honour that
    // variable the settings written during the run, such as the name index, stay out of the user's
    // own configuration.
    QTemporaryDir m_config;
};

void tst_Logon::initTestCase()
{
    // If the directory could not be created, XDG_CONFIG_HOME would point at an unusable path, so
    // the run stops here.
    QVERIFY(m_config.isValid());
    // Hashes cost little here; the cost of the real ones is measured by bench/database.
    SetDefaultHashIterations(1000);
    // Set before any dialog or TUserAccounts is built, so every settings read and write in the run
    // goes to the temporary directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

// Fills only the "backend" column, one row per backend from testdb::AllBackends.
static void backendRows()
{
    testdb::BackendRows(testdb::AllBackends());
}

void tst_Logon::initialHint_data()
{
    backendRows();
}

void tst_Logon::initialHint()
{
    QFETCH(QString, backend);
    FRESH_DB(fx, backend);
    // Answers every question with yes and records every message, so the new-user dialog's success
    // message can be read back with last().
    TRecordingPrompter rec(TAnswer::Yes);
    {
        // Each dialog lives in its own block and is destroyed before the next is built, so each
        // later dialog reads the users as the previous step left them.
        TLogonDlg dlg(fx.db());
        QCOMPARE(status(dlg), kHint);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("用户登录"));
        QCOMPARE(child<QComboBox>(dlg, "FNameCombo")->currentText(), QStringLiteral("veltrix"));
    }
    {
        TNewUserDlg dlg(fx.db());
        dlg.SetPrompter(&rec);
        type(dlg, "FNameEdit", QStringLiteral("王老师"));
        type(dlg, "FPasswordEdit", QStringLiteral("pw"));
        type(dlg, "FConfirmEdit", QStringLiteral("pw"));
        click(dlg, "FNewBtn");
        QCOMPARE(rec.last(), QStringLiteral("用户“王老师”注册成功！"));
    }
    {
        TLogonDlg dlg(fx.db());
        QCOMPARE(status(dlg), QStringLiteral("请输入密码"));
        // Two names now: the hint disappears as soon as a second user exists.
        QCOMPARE(child<QComboBox>(dlg, "FNameCombo")->count(), 2);
    }
    // Alone again but with a changed password: no hint either (the hash decides).
    TExamDb db(fx.db());
    // Deleting succeeds here because two users exist, which leaves the initial account alone once
    // more.
    QCOMPARE(db.DeleteUserUnlessLast(QStringLiteral("王老师")), std::optional<bool>(true));
    QVERIFY(db.SetUserPassword(QStringLiteral("veltrix"), HashPassword(QStringLiteral("other"), 1000)));
    TLogonDlg dlg(fx.db());
    QCOMPARE(status(dlg), QStringLiteral("请输入密码"));
}

void tst_Logon::wrongPasswords_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("wrong");
    QTest::addColumn<bool>("thenRight");
    // Otherwise the value is a QDialog::DialogCode compared with the argument of finished.
    QTest::addColumn<int>("result"); // -1: still open
    for (const QString &b : testdb::AllBackends()) {
        testdb::BackendRow(b, "right at once") << 0 << true << int(QDialog::Accepted);
        testdb::BackendRow(b, "five wrong then right") << 5 << true << int(QDialog::Accepted);
        // Five wrong attempts leave the dialog open; only the sixth closes it as Rejected, as the
        // next row checks.
        testdb::BackendRow(b, "five wrong") << 5 << false << -1;
        testdb::BackendRow(b, "six wrong") << 6 << false << int(QDialog::Rejected);
    }
}

void tst_Logon::wrongPasswords()
{
    QFETCH(QString, backend);
    QFETCH(int, wrong);
    QFETCH(bool, thenRight);
    QFETCH(int, result);
    FRESH_DB(fx, backend);
    TRecordingPrompter rec(TAnswer::Yes);
    TLogonDlg dlg(fx.db());
    dlg.SetPrompter(&rec);
    dlg.show();
    QSignalSpy finished(&dlg, &QDialog::finished);
    for (int i = 0; i < wrong; ++i) {
        // Checked before each attempt, so a dialog that closes early fails at the attempt where it
        // closed.
        QVERIFY2(finished.isEmpty(), "the dialog closed before the sixth wrong password");
        type(dlg, "FPasswordEdit", QStringLiteral("MQ7UPLAXE")); // passwords are case-sensitive
        click(dlg, "FLogonBtn");
    }
    if (thenRight) {
        type(dlg, "FPasswordEdit", QStringLiteral("mq7uplaxe"));
        click(dlg, "FLogonBtn");
    }
    // Each wrong attempt must show exactly one error and a right one none; for "five wrong then
    // right" that is five messages and one finished signal carrying Accepted.
    QCOMPARE(rec.shown().size(), wrong);
    for (const auto &m : rec.shown()) {
        QCOMPARE(m.text, QStringLiteral("密码错误，请重新输入!"));
        QCOMPARE(m.caption, QStringLiteral("错误"));
        QCOMPARE(m.icon, MsgIcon::Error);
    }
    if (result < 0) {
        QVERIFY(finished.isEmpty());
        QVERIFY(dlg.isVisible());
    } else {
        QCOMPARE(finished.size(), 1);
        // The first argument of finished is the int result the dialog closed with.
        QCOMPARE(finished.first().first().toInt(), result);
    }
}

void tst_Logon::nameIdx_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("selected");
    for (const QString &b : testdb::AllBackends()) {
        testdb::BackendRow(b, "second user") << 1 << QStringLiteral("second");
        // With two users an index of 5 matches no entry, so the combo has no current item and its
        // text is empty.
        testdb::BackendRow(b, "past the end") << 5 << QString();
        testdb::BackendRow(b, "first user") << 0 << QStringLiteral("veltrix");
    }
}

void tst_Logon::nameIdx()
{
    QFETCH(QString, backend);
    QFETCH(int, stored);
    QFETCH(QString, selected);
    FRESH_DB(fx, backend);
    TExamDb db(fx.db());
    // The second user becomes combo entry 1 after the initial account, which the checks below rely
    // on.
    QVERIFY(db.AddUser(QStringLiteral("second"), HashPassword(QStringLiteral("s"), 1000)));
    TUserAccounts::WriteNameIdx(stored);
    TRecordingPrompter rec(TAnswer::Yes);
    {
        TLogonDlg dlg(fx.db());
        dlg.SetPrompter(&rec);
        auto *combo = child<QComboBox>(dlg, "FNameCombo");
        QCOMPARE(combo->currentText(), selected);
        if (selected.isEmpty()) {
            // Nobody chosen: no password logs on.
            type(dlg, "FPasswordEdit", QStringLiteral("mq7uplaxe"));
            click(dlg, "FLogonBtn");
            // With no name chosen, even the initial account's right password gives the
            // wrong-password error.
            QCOMPARE(rec.last(), QStringLiteral("密码错误，请重新输入!"));
        }
        // The choice of this dialog is kept for the next one, whichever way it closes.
        combo->setCurrentIndex(1);
        // Closing by reject still writes the chosen index, as ReadNameIdx shows right after.
        dlg.reject();
    }
    QCOMPARE(TUserAccounts::ReadNameIdx(), 1);
    TLogonDlg again(fx.db());
    QCOMPARE(child<QComboBox>(again, "FNameCombo")->currentText(), QStringLiteral("second"));
}

void tst_Logon::newUser_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("users");
    for (const QString &b : testdb::AllBackends()) {
        // Both fields differ and the name is empty, yet the mismatch message is expected: the
        // dialog checks the passwords before the name.
        testdb::BackendRow(b, "mismatch before empty name")
            << QString() << QStringLiteral("a") << QStringLiteral("b")
            << QStringLiteral("新密码与确认密码不匹配！") << 1;
        testdb::BackendRow(b, "empty name") << QString() << QStringLiteral("a") << QStringLiteral("a")
                                            << QStringLiteral("请输入用户名！") << 1;
        // An existing name is refused with an empty password too, and the user count stays 1.
        testdb::BackendRow(b, "exists") << QStringLiteral("veltrix") << QString() << QString()
                                        << QStringLiteral("用户“veltrix”已经存在！") << 1;
        // The name's single quote checks that the name is stored and read back unchanged; an empty
        // password is accepted.
        testdb::BackendRow(b, "empty password allowed") << QStringLiteral("O'Brien") << QString() << QString()
                                                        << QStringLiteral("用户“O'Brien”注册成功！") << 2;
    }
}

void tst_Logon::newUser()
{
    QFETCH(QString, backend);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    QFETCH(int, users);
    FRESH_DB(fx, backend);
    TRecordingPrompter rec(TAnswer::Yes);
    TNewUserDlg dlg(fx.db());
    dlg.SetPrompter(&rec);
    type(dlg, "FNameEdit", name);
    type(dlg, "FPasswordEdit", password);
    type(dlg, "FConfirmEdit", confirm);
    click(dlg, "FNewBtn");
    // Every row expects exactly one message per click, whether the dialog refuses or succeeds.
    QCOMPARE(rec.shown().size(), 1);
    QCOMPARE(rec.last(), message);
    TExamDb db(fx.db());
    QCOMPARE(db.Users()->size(), users);
    // Only the success row adds a user; the new account must then log on with the same, possibly
    // empty, password.
    if (users == 2) {
        TUserAccounts acc(fx.db());
        QCOMPARE(acc.CheckLogon(name, password), TUserAccounts::Logon::Ok);
    }
}

void tst_Logon::deleteUser_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("secondUser");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("left");
    const QStringList both{QStringLiteral("veltrix"), QStringLiteral("second")};
    for (const QString &b : testdb::AllBackends()) {
        // With a single user, deletion is refused even with yes and the right password.
        testdb::BackendRow(b, "last user")
            << false << true << QStringLiteral("mq7uplaxe") << QStringLiteral("系统不允许删除所有用户！")
            << QStringList{QStringLiteral("veltrix")};
        testdb::BackendRow(b, "wrong password")
            << true << true << QStringLiteral("nope") << QStringLiteral("密码错误，无法删除该用户！") << both;
        testdb::BackendRow(b, "answered no")
            << true << false << QStringLiteral("mq7uplaxe") << QString() << both;
        testdb::BackendRow(b, "right password")
            << true << true << QStringLiteral("mq7uplaxe") << QStringLiteral("用户“veltrix”被删除！")
            << QStringList{QStringLiteral("second")};
    }
}

void tst_Logon::deleteUser()
{
    QFETCH(QString, backend);
    QFETCH(bool, secondUser);
    QFETCH(bool, answer);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QStringList, left);
    FRESH_DB(fx, backend);
    TExamDb db(fx.db());
    if (secondUser)
        QVERIFY(db.AddUser(QStringLiteral("second"), HashPassword(QStringLiteral("s"), 1000)));
    TRecordingPrompter rec(answer ? TAnswer::Yes : TAnswer::No);
    TDelUserDlg dlg(fx.db());
    dlg.SetPrompter(&rec);
    auto *combo = child<QComboBox>(dlg, "FNameCombo");
    // Entry 0 is the initial account in every row, which is why the expected question always names
    // it.
    combo->setCurrentIndex(0);
    type(dlg, "FPasswordEdit", password);
    click(dlg, "FDeleteBtn");
    // Every row, the last-user and wrong-password rows included, expects the same single question,
    // so the dialog asks before it checks the user count or the password.
    QCOMPARE(rec.questions(), QStringList{QStringLiteral("你确实要删除“veltrix”吗？|删除用户")});
    // After a no answer nothing further is shown, so the row expects an empty message.
    QCOMPARE(rec.last(), message);
    QStringList names;
    const auto users = db.Users();
    QVERIFY(users);
    for (const TUserRow &u : *users)
        names << u.name;
    QCOMPARE(names, left);
    QStringList listed;
    for (int i = 0; i < combo->count(); ++i)
        listed << combo->itemText(i);
    // The combo is refilled as soon as a user is deleted, so its entries must equal the table's
    // names.
    QCOMPARE(listed, left); // the list follows the table at once
}

void tst_Logon::changePassword_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    // The password that must log on afterwards: the old one where the change is refused, the new
    // one where it succeeds.
    QTest::addColumn<QString>("works");
    for (const QString &b : testdb::AllBackends()) {
        testdb::BackendRow(b, "mismatch")
            << QStringLiteral("mq7uplaxe") << QStringLiteral("x") << QStringLiteral("新密码与确认密码不匹配!")
            << QStringLiteral("mq7uplaxe");
        testdb::BackendRow(b, "wrong old")
            << QStringLiteral("bad") << QStringLiteral("new'pw") << QStringLiteral("密码错误，请重新输入！")
            << QStringLiteral("mq7uplaxe");
        // The new password's quote is stored unchanged and must be accepted by CheckLogon below.
        testdb::BackendRow(b, "changed")
            << QStringLiteral("mq7uplaxe") << QStringLiteral("new'pw")
            << QStringLiteral("用户“veltrix”密码更改成功！") << QStringLiteral("new'pw");
    }
}

void tst_Logon::changePassword()
{
    QFETCH(QString, backend);
    QFETCH(QString, old);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    QFETCH(QString, works);
    FRESH_DB(fx, backend);
    TRecordingPrompter rec(TAnswer::Yes);
    {
        TRePasswordDlg dlg(fx.db());
        dlg.SetPrompter(&rec);
        child<QComboBox>(dlg, "FNameCombo")->setCurrentIndex(0);
        type(dlg, "FOldEdit", old);
        type(dlg, "FNewEdit", QStringLiteral("new'pw"));
        type(dlg, "FConfirmEdit", confirm);
        click(dlg, "FChangeBtn");
        QCOMPARE(rec.last(), message);
    }
    // A new TUserAccounts is built after the dialog is destroyed, so the check reads the password
    // as stored in the database.
    TUserAccounts acc(fx.db());
    QCOMPARE(acc.CheckLogon(QStringLiteral("veltrix"), works), TUserAccounts::Logon::Ok);
}

void tst_Logon::clearPasswordOfOlderDatabase_data()
{
    backendRows();
}

void tst_Logon::clearPasswordOfOlderDatabase()
{
    // A database made before passwords were hashed keeps them in the clear: they still
    // log on, and are stored hashed from then on.
    QFETCH(QString, backend);
    FRESH_DB(fx, backend);
    TExamDb db(fx.db());
    // Writes the password in the clear, without HashPassword, as an older database would hold it.
    QVERIFY(db.SetUserPassword(QStringLiteral("veltrix"), QStringLiteral("mq7uplaxe")));
    TLogonDlg probe(fx.db());
    // The plain stored value still counts as the untouched initial password, so the hint is shown.
    QCOMPARE(status(probe), kHint);
    TUserAccounts acc(fx.db());
    // One character short is refused, so the plain comparison is exact and not a prefix match.
    QCOMPARE(acc.CheckLogon(QStringLiteral("veltrix"), QStringLiteral("mq7uplax")),
             TUserAccounts::Logon::WrongPassword);
    QCOMPARE(acc.CheckLogon(QStringLiteral("veltrix"), QStringLiteral("mq7uplaxe")),
             TUserAccounts::Logon::Ok);
    const auto stored = db.UserPassword(QStringLiteral("veltrix"));
    // The lookup and the stored value must both be present before the value can be checked as a
    // hash.
    QVERIFY(stored && *stored);
    // The successful logon has replaced the plain password with a hash that still verifies against
    // it.
    QVERIFY(IsPasswordHash(**stored));
    QVERIFY(VerifyPassword(QStringLiteral("mq7uplaxe"), **stored));
}

QTEST_MAIN(tst_Logon)
#include "tst_logon.moc"
