/*
 * Builds the student folder path, decides a marked sheet's state, and turns the sheet's four kind
 * scores into the database row that SaveStudentScores writes.
 */
#include "Markstudent.h"

#include "Examdb.h"
#include "Gbk.h"
#include "Marksubjects.h"

namespace exam
{

QString StudentFolder(const QString &dirRoot, const TSeatKey &key, const QString &name)
{
    const QByteArray cls = ToGbk(key.className);
    // The split counts GBK bytes. Grade "G", class "ab12", seat 3, name "N" gives "G(ab)12.3.N". A
    // class shorter than two bytes gets an empty bracket.
    const qsizetype cut = std::max<qsizetype>(cls.size() - 2, 0);
    QString element = key.grade + u'(' + FromGbk(cls.first(cut)) + u')' + FromGbk(cls.sliced(cut)) + u'.' +
                      QString::number(key.seat) + u'.' + name;
    for (QChar &c : element)
        if (c == u'/' || c == u'\\' || c == QChar(0))
            c = u'_';
    QString root = dirRoot;
    if (!root.isEmpty() && !root.endsWith(u'/') && !root.endsWith(u'\\'))
        root += u'/';
    return root + element;
}

int MarkedState(const TMarkSubjects &sheet)
{
    // Any question still unmarked makes it partly marked (8), otherwise marked (7).
    return sheet.FirstUnmarked() != 0 ? ssPartlyMarked : ssMarked;
}

bool SaveStudentScores(TExamDb &db, int classId, int seat, const TMarkSubjects &sheet)
{
    return db.SetScores(ScoreRow(classId, seat, sheet));
}

TStudentRow ScoreRow(int classId, int seat, const TMarkSubjects &sheet)
{
    const std::array<qint32, 4> s = sheet.KindScores();
    TStudentRow row;
    row.classId = classId;
    row.seat = seat;
    row.state = MarkedState(sheet);
    row.choice = s[0];
    row.fillIn = s[1];
    row.operation = s[2];
    row.typing = s[3];
    // The sum is taken as unsigned, so an overflowing total wraps to 32 bits the way the sheet's
    // own total does.
    row.total = qint32(quint32(s[0]) + quint32(s[1]) + quint32(s[2]) + quint32(s[3]));
    return row;
}

} // namespace exam
