/*
 * Checks login and registration input in a fixed order and returns the first failure as a
 * TLogonCheck carrying its message, title, the edit to focus and whether to select its text. It
 * also builds the texts shown for the console's replies. CheckRegister runs CheckLogin first, so
 * both share the grade, class and seat rules, and then adds its own seat and name checks. The
 * reply texts that name a student take the name as bytes and pass it through FromGbk.
 */
#include "Logonrules.h"

#include "Gbk.h"
#include "Named.h"

namespace exam
{

namespace
{

const QString kError = QStringLiteral("错误");
const QString kInfo = QStringLiteral("提示");

// A failing check: the non-empty Text is what makes Ok() false, and Seat stays 0.
TLogonCheck Fail(const QString &text, const QString &title, TLogonCheck::TFocus focus = TLogonCheck::fNone,
                 bool selectAll = false)
{
    TLogonCheck c;
    c.Text = text;
    c.Title = title;
    c.Focus = focus;
    c.SelectAll = selectAll;
    return c;
}

QString Seat(qint32 seat)
{
    return QString::number(seat);
}

} // namespace

// Only ASCII digits pass the loop, so signs, spaces and full-width digits are refused before
// toInt, which then fails only on overflow. "007" gives 7, "2147483647" parses, and "2147483648"
// returns false and leaves *seat untouched. A null seat just tests the text.
bool ParseSeat(const QString &text, qint32 *seat)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    bool ok = false;
    const qint32 v = text.toInt(&ok);
    if (ok && seat)
        *seat = v;
    return ok;
}

TLogonCheck CheckTicketLogin(const QString &ticket)
{
    if (ticket.isEmpty())
        return Fail(QStringLiteral("请输入准考证号！"), kError, TLogonCheck::fTicket);
    return {};
}

// Grade, then class, then seat, so the student sees one message at a time. A bad seat selects the
// whole seat text for retyping, and "0" passes here.
TLogonCheck CheckLogin(int gradeIndex, int classIndex, const QString &seat)
{
    if (gradeIndex < 0)
        return Fail(QStringLiteral("年级不能为空，请重新选择！"), kError);
    if (classIndex < 0)
        return Fail(QStringLiteral("班别不能为空，请重新选择！"), kError);
    TLogonCheck c;
    if (!ParseSeat(seat, &c.Seat))
        return Fail(QStringLiteral("座号输入错误，请重新输入！"), kError, TLogonCheck::fSeat, true);
    return c;
}

TLogonCheck CheckRegister(int gradeIndex, int classIndex, const QString &seat, const QString &name)
{
    TLogonCheck c = CheckLogin(gradeIndex, classIndex, seat);
    if (!c.Ok())
        return c;
    // CheckLogin lets seat 0 through, so registration refuses it separately with the same message
    // and selection.
    if (c.Seat <= 0)
        return Fail(QStringLiteral("座号输入错误，请重新输入！"), kError, TLogonCheck::fSeat, true);
    // Name problems are shown with the info title rather than the error title, and they focus the
    // name edit.
    if (name.isEmpty())
        return Fail(QStringLiteral("名字不能为空，请重新输入！"), kInfo, TLogonCheck::fName);
    if (!IsValidName(name))
        return Fail(InvalidNameMessage(), kInfo, TLogonCheck::fName);
    return c;
}

QString LoginDoneText(bool ticketLogin, qint32 seat, const QByteArray &name, const QString &ticket)
{
    if (ticketLogin)
        return QStringLiteral("考试已完成(准考证号:%1),\r\n请确认你的座号,或与监考老师联系.").arg(ticket);
    return QStringLiteral("考试已完成(座号:%1 姓名:%2),\r\n请确认你的座号,或与监考老师联系.")
        .arg(Seat(seat), FromGbk(name));
}

QString LoginBusyText(qint32 seat, const QByteArray &name)
{
    return QStringLiteral("该生正在考试(座号:%1 姓名:%2)\r\n请确定你的座号,或与监考老师联系.")
        .arg(Seat(seat), FromGbk(name));
}

QString LoginUnknownText(bool ticketLogin, qint32 seat, const QString &ticket)
{
    if (ticketLogin)
        return QStringLiteral("准考证号为%1的考生不存在，\r\n请重新输入准考证号或与监考老师联系！")
            .arg(ticket);
    return QStringLiteral("座号是%1号的考生不存在，\r\n请单击[考生注册]按钮进行注册！").arg(Seat(seat));
}

QString RegisterOkText()
{
    return QStringLiteral("考生注册成功,请按[登录]按钮登录.");
}

QString RegisterExistsText(qint32 seat, const QByteArray &name)
{
    return QStringLiteral("考生已存在(座号:%1 姓名:%2)，\r\n请重新注册，或与监考老师联系！")
        .arg(Seat(seat), FromGbk(name));
}

// mid copes with a short body: fewer than 40 bytes gives a shorter or empty field, never an error.
QString NoPaperText(const QByteArray &body)
{
    // The grade sits in the record's 20-byte field at offset 20.
    QByteArray grade = body.mid(20, 20);
    // Only the bytes before the first NUL count as the grade; a field without a NUL is used whole.
    const qsizetype zero = grade.indexOf('\0');
    if (zero >= 0)
        grade.truncate(zero);
    return QStringLiteral("试卷下载失败:当前管理端没有\r\n“") + FromGbk(grade) +
           QStringLiteral("”年级的试卷！");
}

QString LogonTimeOutQuestion()
{
    return QStringLiteral("登录超时，你要重新建立连接吗？");
}

QString DownloadFailedText()
{
    return QStringLiteral("下载试题失败，请重新登录！");
}

QString NotConnectedText()
{
    return QStringLiteral("尚未连接到管理机，请稍后再试！");
}

QString NoExamText()
{
    return QStringLiteral("还没开始考试，请与教师联系...");
}

QString TalkingText()
{
    return QStringLiteral("正在与管理机通信...");
}

QString CloseQuestion()
{
    return QStringLiteral("你确实要关闭窗口吗？");
}

// Control characters such as backspace pass, so editing keys still work in edits that otherwise
// accept only digits.
bool IsDigitInput(QChar c)
{
    return (c >= u'0' && c <= u'9') || c.category() == QChar::Other_Control;
}

} // namespace exam
