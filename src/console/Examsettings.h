#pragma once
// The console's settings below the system's key: the values read when the console starts
// and written when it closes, and the values of the start-exam dialog.
#include <QString>

class QSettings;

namespace exam
{

struct TExamSettings {
    // Read at start, written at exit.
    QString DJFile;         // answer-sheet root folder
    int Style = 1;          // client skin 1..6
    bool IsOneClass = true; // exam restricted to one class
    int AllowID = 0;        // last admission-ticket counter issued by this console
    int SiteNumber = 0;     // three leading digits of the tickets this console issues (0..999)
    // The start-exam dialog's values.
    QString SJFile;        // paper-set file of the exam
    QString PriorGrade;    // grade last chosen
    bool RegBySelf = true; // students may register themselves
    bool TK = false;       // unified exam
    QString School;        // school name last used

    // The console's values; an unreadable Style or IsOneClass gives Style 1 and IsOneClass
    // true (a DJFile already read is kept); an unreadable AllowID gives 0. An empty DJFile
    // becomes the default folder "学生答卷" below the installation root.
    void ReadMain(QSettings &settings);
    void WriteMain(QSettings &settings) const;
    // The dialog's values; an unreadable one gives PriorGrade empty, TK false and
    // RegBySelf true. An empty SJFile becomes "试卷集/样本试卷集.TX" below the root when
    // that file exists; an empty School becomes "当前学校".
    void ReadDialog(QSettings &settings);
    // School is written only when TK is off.
    void WriteDialog(QSettings &settings) const;
};

} // namespace exam
