#pragma once
// What the paper model needs from the question menu that mirrors its lists. The menu is
// optional: a TSubjects without one simply keeps its lists.
#include <QString>
#include <QtGlobal>

namespace exam
{

class TQuestionMenu
{
public:
    virtual ~TQuestionMenu() = default;
    // Adds an item to the group of a kind (group identifier = kind code << 24).
    virtual void AddItem(qint32 groupGuid, qint32 guid, const QString &caption, int imageIndex) = 0;
    // Renumbers the items; -1 renumbers every group.
    virtual void SetTH(int index) = 0;
    // Removes every item below the four groups (the groups stay).
    virtual void ClearItems() = 0;
    virtual void Repaint() = 0;
};

} // namespace exam
