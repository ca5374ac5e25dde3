/*
 * Loads and saves the console's main and dialog settings through QSettings. A stored value counts
 * only if it parses and lies in range, and a key that is absent keeps the current value. Style
 * with IsOneClass, and RegBySelf with TK, are checked as pairs: a bad value in either one resets
 * both to defaults. Each write ends with sync().
 */
#include "Examsettings.h"

#include "Installroot.h"

#include <QFileInfo>
#include <QSettings>

namespace exam
{

namespace
{

// A stored integer; false when the value is present but not a number, or out of range.
bool readInt(QSettings &s, const QString &key, int lo, int hi, int *out)
{
    // An absent key returns true without writing *out, so the caller's current value stays.
    const QVariant v = s.value(key);
    if (!v.isValid())
        return true;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok || n < lo || n > hi)
        return false;
    *out = n;
    return true;
}

bool readBool(QSettings &s, const QString &key, bool *out)
{
    const QVariant v = s.value(key);
    if (!v.isValid())
        return true;
    const QString t = v.toString().trimmed().toLower();
    // Only "true", "1", "false" or "0", after trimming and lowercasing, are accepted; "yes"
    // returns false.
    if (t == u"true" || t == u"1") {
        *out = true;
        return true;
    }
    if (t == u"false" || t == u"0") {
        *out = false;
        return true;
    }
    return false;
}

} // namespace

void TExamSettings::ReadMain(QSettings &s)
{
    DJFile = s.value(QStringLiteral("DJFile")).toString();
    if (DJFile.isEmpty())
        DJFile = DefaultFolder(QStringLiteral("学生答卷"));
    int style = Style;
    bool oneClass = IsOneClass;
    // Both values are read into locals first, so a bad value in either gives Style 1 and one-class
    // together, never a stored Style mixed with a default mode.
    if (readInt(s, QStringLiteral("Style"), 1, 6, &style) &&
        readBool(s, QStringLiteral("IsOneClass"), &oneClass)) {
        Style = style;
        IsOneClass = oneClass;
    } else {
        Style = 1;
        IsOneClass = true;
    }
    int allow = 0;
    // Because allow starts at 0, a missing, non-numeric or negative AllowID all give 0.
    AllowID = readInt(s, QStringLiteral("AllowID"), 0, INT_MAX, &allow) ? allow : 0;
    int site = 0;
    // Range 0 to 999: a stored 1000 reads as 0.
    SiteNumber = readInt(s, QStringLiteral("SiteNumber"), 0, 999, &site) ? site : 0;
}

void TExamSettings::WriteMain(QSettings &s) const
{
    s.setValue(QStringLiteral("DJFile"), DJFile);
    s.setValue(QStringLiteral("Style"), Style);
    s.setValue(QStringLiteral("IsOneClass"), IsOneClass);
    s.setValue(QStringLiteral("AllowID"), AllowID);
    s.sync();
}

void TExamSettings::ReadDialog(QSettings &s)
{
    SJFile = s.value(QStringLiteral("SJFile")).toString();
    if (SJFile.isEmpty()) {
        const QString sample = DefaultFolder(QStringLiteral("试卷集")) + QStringLiteral("/样本试卷集.TX");
        // The sample set is used only if that file exists; otherwise SJFile stays empty.
        if (QFileInfo::exists(sample))
            SJFile = sample;
    }
    PriorGrade = s.value(QStringLiteral("PriorGrade")).toString();
    bool reg = true;
    bool tk = false;
    // If either flag is bad, PriorGrade is cleared along with the reset.
    if (readBool(s, QStringLiteral("RegBySelf"), &reg) && readBool(s, QStringLiteral("TK"), &tk)) {
        RegBySelf = reg;
        TK = tk;
    } else {
        PriorGrade.clear();
        TK = false;
        RegBySelf = true;
    }
    School = s.value(QStringLiteral("School")).toString();
    if (School.isEmpty())
        School = QStringLiteral("当前学校");
}

void TExamSettings::WriteDialog(QSettings &s) const
{
    s.setValue(QStringLiteral("PriorGrade"), PriorGrade);
    s.setValue(QStringLiteral("RegBySelf"), RegBySelf);
    s.setValue(QStringLiteral("SJFile"), SJFile);
    s.setValue(QStringLiteral("TK"), TK);
    // School is written only outside ticket mode.
    if (!TK)
        s.setValue(QStringLiteral("School"), School);
    s.sync();
}

} // namespace exam
