#pragma once
// TStudents: the roster of the running exam session, shown as the console's student list.
// Every entry is one row; the row's caption and columns depend on the session mode. Rows
// are addressed by index (Row..., ...At) or through a current entry that the Find... and
// add operations choose (the session's calls).
#include "Seatkey.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include <array>

namespace exam
{

// Student state codes shared with the column 状态 of the table Students.
enum TStudentState : int {
    ssNotLoggedIn = 1,
    ssInExam = 3,
    ssInExamAlt = 4,
    ssHandedIn = 5,
    ssRegistered = 6,
    ssMarked = 7,
    ssPartlyMarked = 8,
    ssNoAnswerSheet = 9,
};

// The roster's text and image of a state code.
QString StateText(int state);
// The state text of a row whose hand-in was refused or failed, and its colour.
QString SheetRefusedText();
QColor SheetRefusedColour();
int StateImage(int state); // 0 not logged in, 1 registered, 2 in exam, 3 finished
// The student list's text colour of a row by its state image.
QColor ImageColour(int image);
// A list's colour of a state image from its colours in the images' order; an image out
// of range takes the colour of "not logged in".
using TImageColours = std::array<QRgb, 4>;
QColor ImageColour(int image, const TImageColours &colours);
inline bool IsFinishedState(int state)
{
    return state == ssHandedIn || state == ssMarked || state == ssPartlyMarked;
}
inline bool IsInExamState(int state)
{
    return state == ssInExam || state == ssInExamAlt;
}

struct TStudent {
    QString school;
    QString allowId;
    QString grade;
    QString className;
    int seat = 0;
    int state = -1;
    QString ip;
    QString name;
    QString machine;
    QStringList cells; // the row: caption, then the sub-items
    // A hand-in of this pupil was refused or could not be stored, and none has been
    // stored since: his row reads "答卷未收".
    bool sheetRefused = false;
    // The receipt code of the stored sheet as it arrived (empty: none stored).
    QString receipt;

    TSeatKey Key() const { return {school, grade, className, seat}; }
};

// A student the roster does not hold yet (AddStudent); named fields, so no two texts can
// trade places unnoticed.
struct TNewEntry {
    TSeatKey key{};
    QString name{};
    QString allowId{};
    QString ip{};
    QString machine{};
    int state = ssNotLoggedIn;
};

class TStudents : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The role that carries the row's state image index (0..3).
    static constexpr int StateImageRole = Qt::UserRole + 1;
    // The role that carries the row's receipt code (also the row's tool tip).
    static constexpr int ReceiptRole = Qt::UserRole + 2;

    explicit TStudents(QObject *parent = nullptr);

    // Session mode: decides the row layout (unified exam first, then one class).
    void SetMode(bool tk, bool isOneClass);
    bool TK() const { return FTk; }
    bool IsOneClass() const { return FOneClass; }

    bool FindBySeat(int seat);
    bool FindByIP(const QString &ip);
    bool FindByAllowID(const QString &ticket);
    bool FindStudent(const TSeatKey &key);
    // The row of the entry with exactly this key; -1 when there is none.
    int Row(const TSeatKey &key) const;
    // Makes a row the current entry; false (and the current entry unchanged) when there is
    // no such row.
    bool Select(int row);

    int SetClassStudent(int seat, const QString &name, const QString &machine, const QString &ip, int state,
                        const QString &ticket);
    // Appends a row for the student (layout of grades or unified exam); it becomes the
    // current entry.
    void AddStudent(const TNewEntry &entry);
    // Removes a row; the current entry stays on its student (none when it was that row).
    bool RemoveAt(int row);

    bool SetState(int state, bool onlyIfChanged = false);
    bool SetIP(const QString &ip);
    bool SetMachineName(const QString &name);
    // The same on a row by index; false when there is no such row.
    bool SetStateAt(int row, int state, bool onlyIfChanged = false);
    bool SetIPAt(int row, const QString &ip);
    bool SetMachineNameAt(int row, const QString &name);
    // Marks a row as having had a hand-in refused (or takes the mark away); a stored
    // hand-in (a finished state) takes it away as well. False when there is no such row.
    bool SetSheetRefusedAt(int row, bool refused);
    // The receipt code of a row's stored sheet; a state that is not finished clears it.
    bool SetReceiptAt(int row, const QString &receipt);

    int GetState() const;
    QString GetName() const;
    QString GetIP() const;
    QString GetAllowID() const;

    void First();
    void Next();
    bool Eof() const;

    void Clear();
    int Count() const { return int(FEntries.size()); }
    const TStudent &At(int i) const { return FEntries.at(i); }

    // Column positions of the current layout.
    int StateColumn() const;
    int IPColumn() const;
    int MachineColumn() const;
    // Width in pixels of a column of the current layout (the list's column widths).
    int ColumnWidth(int section) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool hasCurrent() const { return FCurrent >= 0 && FCurrent < FEntries.size(); }
    // The first row whose entry matches; -1 when none does.
    template <class Match> int firstRow(Match match) const;
    void setCell(int row, int column, const QString &text);
    // Sets a text of the row's entry and the cell that shows it; false without such a row.
    bool setText(int row, QString TStudent::*field, int column, const QString &text);
    int append(TStudent entry);

    QList<TStudent> FEntries;
    qsizetype FCurrent = -1;
    bool FTk = false;
    bool FOneClass = true;
    mutable QList<QImage> FImages;
};

// The student list's order: rows move only when the teacher clicks a column header (a
// row that changes or arrives keeps its place). One direction serves every column; it
// flips after each click, so the first click sorts descending, the next ascending.
class TStudentSort : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TStudentSort(QObject *parent = nullptr);
    // A header click: sorts by the column with the current direction, then flips it.
    void SortByColumn(int column);
    int SortColumn() const { return FColumn; }
    int Direction() const { return FDirection; }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    int FColumn = 0;
    int FDirection = -1;
};

} // namespace exam
