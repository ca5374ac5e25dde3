#pragma once
// A console session over a small world built by the test: an embedded database with the
// school 实验中学 (初一 1班: seats 1..3; 初二 2班: seat 1), a paper set whose grade 初一
// holds the papers 期中 and 期末 and whose grade 初二 holds none, and a reply recorder in
// place of the TCP server.
#include "Connection.h"
#include "Gbk.h"
#include "Papermuster.h"
#include "Serverdata.h"
#include "Session.h"
#include "Subject.h"
#include "Subjects.h"

#include <QTemporaryDir>
#include <QTest>

namespace fixture
{

inline const QString kSchool = QStringLiteral("实验中学");
inline const QString kGrade = QStringLiteral("初一");
inline const QString kClass = QStringLiteral("1班");
inline const QString kPeer = QStringLiteral("127.0.0.10");
inline const QString kOtherPeer = QStringLiteral("127.0.0.11");

struct TReply {
    QString address;
    qint32 code;
    QByteArray body;
};

// A paper with one question of each kind and its reference answers (`withKey` false: the
// same paper as a client receives it, every Result empty); the title tells the papers apart.
inline QByteArray Paper(const QString &title, bool withKey = true)
{
    using namespace exam;
    TSubjects s;
    s.SetHeaderText(htTitle, ToGbk(title));
    // Fixed GUIDs: the two forms of a paper carry the same questions.
    const qint32 c = GroupGUID(qkChoice) + 1, f = GroupGUID(qkFillIn) + 2, t = GroupGUID(qkTyping) + 3,
                 o = GroupGUID(qkOperate) + 4;
    for (const qint32 g : {c, f, t, o})
        s.AddQuestion(KindOfGUID(g), g);
    s.SetChoice(c, 2, ToGbk(QStringLiteral("计算机的核心部件是：")), "CPU", "RAM", "ROM", "IO",
                withKey ? "A" : "");
    s.SetFillIn(f, 4, ToGbk(QStringLiteral("二进制#1.6#数")),
                withKey ? QByteArray("\0001.base", 7) : QByteArray());
    s.SetTyping(t, 10, "the quick brown fox", 0, 600, 19, 0.5f);
    s.SetOperate(o, 20, ToGbk(QStringLiteral("新建文件a.txt")), otNewFile, "a.txt", "", 0,
                 withKey ? "a.txt" : "", nullptr);
    QByteArray out;
    s.Save(out);
    return out;
}

inline exam::STUDENT_RECORD Record(const QString &grade, const QString &klass, int seat,
                                   const QString &ticket = {}, const QString &name = {},
                                   const QString &school = {})
{
    exam::STUDENT_RECORD r;
    r.school = exam::ToGbk(school);
    r.grade = exam::ToGbk(grade);
    r.klass = exam::ToGbk(klass);
    r.seat = seat;
    r.name = exam::ToGbk(name);
    r.machine = "PC01";
    r.ticket = exam::ToGbk(ticket);
    return r;
}

class TWorld
{
public:
    TWorld()
    {
        QVERIFY(dir.isValid());
        qputenv("EXAM_ROOT", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        exam::TDbSettings db;
        db.database = dir.filePath(QStringLiteral("Exam.db"));
        QString error;
        auto conn = exam::TDbConnection::Open(db, &error);
        QVERIFY2(conn, qPrintable(error));
        {
            exam::TExamDb d(conn->Database());
            const int c1 = d.AddClass(kSchool, kGrade, kClass).value_or(0);
            const int c2 = d.AddClass(kSchool, QStringLiteral("初二"), QStringLiteral("2班")).value_or(0);
            QVERIFY(c1 > 0 && c2 > 0);
            // seat 1 not logged in, 2 handed in, 3 marked; tickets T01..T03.
            const int states[] = {1, 5, 7};
            for (int seat = 1; seat <= 3; ++seat)
                QVERIFY(d.AddStudent({c1, seat, QStringLiteral("学生%1").arg(seat),
                                      QStringLiteral("T0%1").arg(seat), states[seat - 1]}));
            QVERIFY(d.AddStudent({c2, 1, QStringLiteral("乙一"), QStringLiteral("U01"), 1}));
            classId = c1;
        }
        paperSet = dir.filePath(QStringLiteral("papers.TX"));
        exam::TPaperMuster m;
        QVERIFY(m.CreateFile(paperSet));
        for (const QString &title : {QStringLiteral("期中"), QStringLiteral("期末")})
            papers.insert(title, Paper(title));
        QVERIFY(m.CreateGrade(exam::ToGbk(kGrade)));
        QVERIFY(m.SelectGrade(exam::ToGbk(kGrade)));
        for (auto it = papers.cbegin(); it != papers.cend(); ++it)
            QVERIFY(m.CreatePaper(exam::ToGbk(it.key())) &&
                    m.WritePaper(it.value().constData(), it.value().size()));
        QVERIFY(m.CreateGrade(exam::ToGbk(QStringLiteral("初二"))));
        m.CloseFile();

        session = std::make_unique<exam::TExamSession>(std::move(conn));
        session->Net().SetSender([this](const QString &a, qint32 code, const QByteArray &body) {
            replies.append({a, code, body});
        });
        QObject::connect(session.get(), &exam::TExamSession::ErrorReported,
                         [this](const QString &m) { errors << m; });
        QObject::connect(session.get(), &exam::TExamSession::PeerRefused,
                         [this](const QString &m) { errors << m; });
        session->SetInvigilator(QStringLiteral("王老师"));
        ready = true;
    }

    exam::TStartParams OneClass(bool random = false) const
    {
        exam::TStartParams p;
        p.paperSet = paperSet;
        p.school = kSchool;
        p.grade = kGrade;
        p.className = kClass;
        p.paper = random ? QString() : QStringLiteral("期中");
        p.randomPaper = random;
        return p;
    }
    exam::TStartParams Grades() const
    {
        exam::TStartParams p;
        p.paperSet = paperSet;
        p.school = kSchool;
        p.isOneClass = false;
        return p;
    }
    exam::TStartParams Unified() const
    {
        exam::TStartParams p = Grades();
        p.tk = true;
        return p;
    }
    // The start of an exam by its mode: 1 one class, 2 grades, 3 unified.
    exam::TStartParams ByMode(int mode) const
    {
        return mode == 1 ? OneClass() : mode == 2 ? Grades() : Unified();
    }

    // Sends one message and returns the replies it caused.
    QList<TReply> Send(qint32 code, const QByteArray &body, const QString &peer = kPeer)
    {
        replies.clear();
        session->HandleClientMessage(peer, code, body);
        return replies;
    }

    // Student 1 of 1班 logs in from `peer` as an exam of `mode` (see ByMode) takes him: by
    // his seat, or by his ticket T01 in a unified exam. The replies it caused.
    QList<TReply> LogInFirst(int mode, const QString &peer = kPeer)
    {
        const exam::STUDENT_RECORD r =
            mode == 3 ? Record(QString(), QString(), 0, QStringLiteral("T01")) : Record(kGrade, kClass, 1);
        return Send(exam::MSG_LOGIN, r.Encode(), peer);
    }

    // The roster state of a seat (first entry with it), -1 when absent.
    int RosterState(int seat) const
    {
        const auto &r = session->Roster();
        for (int i = 0; i < r.Count(); ++i)
            if (r.At(i).seat == seat)
                return r.At(i).state;
        return -1;
    }

    // The roster's receipt code of a seat (first entry with it), as the model gives it.
    QString RosterReceipt(int seat) const
    {
        const auto &r = session->Roster();
        for (int i = 0; i < r.Count(); ++i)
            if (r.At(i).seat == seat)
                return r.data(r.index(i, 0), exam::TStudents::ReceiptRole).toString();
        return QStringLiteral("-");
    }

    int DbState(const QString &grade, const QString &klass, int seat) const
    {
        const auto row = session->Db().LookupStudent({kSchool, grade, klass, seat});
        return row && *row ? (*row)->state : -1;
    }

    QTemporaryDir dir;
    QString paperSet;
    QMap<QString, QByteArray> papers;
    int classId = 0;
    std::unique_ptr<exam::TExamSession> session;
    QList<TReply> replies;
    QStringList errors;
    bool ready = false;
};

} // namespace fixture
