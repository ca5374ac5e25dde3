/*
 * Maps student state codes to the roster's texts, images and colours, and implements the roster
 * table model and its sorting proxy. Each TStudent keeps its fields and a `cells` list of display
 * texts. The position of each cell depends on the mode: 4 columns in the unified exam, 5 for one
 * class, 7 otherwise. Setters write both the field and the cell and emit dataChanged. FCurrent is
 * the row that the Find..., Select and append calls choose, and the calls that take no row act on
 * it. RemoveAt moves FCurrent so that it stays on the same student. TStudentSort reorders rows
 * only on a header click, and it compares seat columns as numbers.
 */
#include "Students.h"

#include <QColor>
#include <QPainter>

namespace exam
{

QString StateText(int state)
{
    switch (state) {
    case ssInExam:
    case ssInExamAlt:
        return QStringLiteral("正在考试");
    case ssHandedIn:
    case ssMarked:
    case ssPartlyMarked:
        return QStringLiteral("完成考试");
    case ssRegistered:
        return QStringLiteral("注册成功");
    default:
        // Every other code falls through to here, including ssNotLoggedIn, ssNoAnswerSheet and the
        // -1 of a fresh TStudent.
        return QStringLiteral("尚未登录");
    }
}

QString SheetRefusedText()
{
    return QStringLiteral("答卷未收");
}

QColor SheetRefusedColour()
{
    return QColor(200, 0, 0);
}

// The result indexes both the four colours of ImageColour and the four pictures in FImages, so it
// must stay within 0..3.
int StateImage(int state)
{
    switch (state) {
    case ssInExam:
    case ssInExamAlt:
        return 2;
    case ssHandedIn:
    case ssMarked:
    case ssPartlyMarked:
        return 3;
    case ssRegistered:
        return 1;
    default:
        return 0;
    }
}

QColor ImageColour(int image, const TImageColours &colours)
{
    // An image out of range falls back to entry 0. For example, ImageColour(7, c) gives c[0], the
    // not-logged-in colour.
    return QColor::fromRgb(colours.at(image >= 0 && image < int(colours.size()) ? image : 0));
}

// Text colour of a row by its state image.
QColor ImageColour(int image)
{
    static constexpr TImageColours kColours = {qRgb(150, 144, 150), qRgb(110, 110, 110), qRgb(0, 0, 0),
                                               qRgb(0, 64, 128)};
    return ImageColour(image, kColours);
}

namespace
{

// The four small state pictures: a grey ring (not logged in), a blue dot (registered),
// a green dot (in the exam) and a dark tick (finished).
QImage DrawStateImage(int image)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    case 0:
        p.setPen(QPen(QColor(150, 144, 150), 2));
        p.drawEllipse(QRectF(3, 3, 10, 10));
        break;
    case 1:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 200));
        p.drawEllipse(QRectF(3, 3, 10, 10));
        break;
    case 2:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 160, 60));
        p.drawEllipse(QRectF(3, 3, 10, 10));
        break;
    default:
        p.setPen(QPen(QColor(0, 0, 10), 2));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
        break;
    }
    return img;
}

} // namespace

TStudents::TStudents(QObject *parent) : QAbstractTableModel(parent) {}

void TStudents::SetMode(bool tk, bool isOneClass)
{
    beginResetModel();
    FTk = tk;
    FOneClass = isOneClass;
    endResetModel();
}

int TStudents::StateColumn() const
{
    // Layouts: unified exam is ticket, state, IP, machine; one class is seat, name, state, IP,
    // machine; grades is grade, class, seat, name, state, IP, machine. That gives the state column
    // as 1, 2 or 4.
    return FTk ? 1 : FOneClass ? 2 : 4;
}
int TStudents::IPColumn() const
{
    return FTk ? 2 : FOneClass ? 3 : 5;
}
int TStudents::MachineColumn() const
{
    return FTk ? 3 : FOneClass ? 4 : 6;
}

int TStudents::ColumnWidth(int section) const
{
    static const int tk[] = {100, 100, 100, 100};
    static const int one[] = {50, 100, 100, 100, 100};
    static const int multi[] = {100, 50, 50, 100, 100, 100, 100};
    // The check against the layout's column count keeps `section` inside whichever array is chosen
    // below (4, 5 or 7 entries).
    if (section < 0 || section >= columnCount())
        return 0;
    return FTk ? tk[section] : FOneClass ? one[section] : multi[section];
}

template <class Match> int TStudents::firstRow(Match match) const
{
    // Rows are scanned in order, so when several rows match (a repeated seat or IP), the earliest
    // row wins.
    for (qsizetype i = 0; i < FEntries.size(); ++i)
        if (match(FEntries.at(i)))
            return int(i);
    return -1;
}

bool TStudents::FindBySeat(int seat)
{
    // With no match, Select(-1) fails and the current entry stays where it was.
    return Select(firstRow([seat](const TStudent &s) { return s.seat == seat; }));
}

bool TStudents::FindByIP(const QString &ip)
{
    return Select(firstRow([&ip](const TStudent &s) { return s.ip == ip; }));
}

bool TStudents::FindByAllowID(const QString &ticket)
{
    return Select(firstRow([&ticket](const TStudent &s) { return s.allowId == ticket; }));
}

int TStudents::Row(const TSeatKey &key) const
{
    return firstRow([&key](const TStudent &s) { return s.Key() == key; });
}

bool TStudents::Select(int row)
{
    if (row < 0 || row >= FEntries.size())
        return false;
    FCurrent = row;
    return true;
}

bool TStudents::FindStudent(const TSeatKey &key)
{
    return Select(Row(key));
}

bool TStudents::RemoveAt(int row)
{
    if (row < 0 || row >= FEntries.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    FEntries.removeAt(row);
    // Keeps FCurrent on the same student. Removing row 1 while row 3 is current makes row 2
    // current.
    if (FCurrent == row)
        FCurrent = -1;
    else if (FCurrent > row)
        --FCurrent;
    endRemoveRows();
    return true;
}

int TStudents::append(TStudent entry)
{
    const int row = int(FEntries.size());
    beginInsertRows(QModelIndex(), row, row);
    FEntries.append(std::move(entry));
    endInsertRows();
    // The new row becomes current. SetClassStudent and AddStudent rely on this when they call
    // SetState right after append.
    FCurrent = row;
    return row;
}

void TStudents::setCell(int row, int column, const QString &text)
{
    TStudent &s = FEntries[row];
    // Cells grow on demand, so a column past the end of the list can still be written.
    if (s.cells.size() <= column)
        s.cells.resize(column + 1);
    s.cells[column] = text;
    const QModelIndex idx = index(row, column);
    emit dataChanged(idx, idx);
}

int TStudents::SetClassStudent(int seat, const QString &name, const QString &machine, const QString &ip,
                               int state, const QString &ticket)
{
    if (FindBySeat(seat)) {
        const int row = int(FCurrent);
        TStudent &s = FEntries[row];
        s.name = name;
        s.ip = ip;
        s.allowId = ticket;
        s.machine = machine;
        // SetState acts on FCurrent, which FindBySeat just set to this row.
        SetState(state);
        // One-class layout: name, state text, IP, machine after the seat.
        setCell(row, 1, name);
        setCell(row, 2, StateText(s.state));
        setCell(row, 3, ip);
        setCell(row, 4, machine);
        return seat;
    }
    TStudent s;
    s.seat = seat;
    s.ip = ip;
    s.name = name;
    s.allowId = ticket;
    s.machine = machine;
    // The state cell is left empty here; SetState after append fills it.
    s.cells = {QString::number(seat), name, QString(), ip, machine};
    append(std::move(s));
    SetState(state);
    return seat;
}

void TStudents::AddStudent(const TNewEntry &e)
{
    TStudent s;
    s.school = e.key.school;
    s.allowId = e.allowId;
    s.grade = e.key.grade;
    s.className = e.key.className;
    s.seat = e.key.seat;
    s.ip = e.ip;
    s.name = e.name;
    s.machine = e.machine;
    // The empty text is the state cell, which SetState fills. The order of the cells matches
    // headerData's layouts.
    if (FTk)
        s.cells = {e.allowId, QString(), e.ip, e.machine};
    else
        s.cells = {e.key.grade, e.key.className, QString::number(e.key.seat), e.name, QString(),
                   e.ip,        e.machine};
    append(std::move(s));
    SetState(e.state);
}

bool TStudents::SetStateAt(int row, int state, bool onlyIfChanged)
{
    if (row < 0 || row >= FEntries.size())
        return false;
    TStudent &s = FEntries[row];
    // Returning false here lets a caller tell that nothing changed.
    if (onlyIfChanged && s.state == state)
        return false;
    s.state = state;
    // A finished state clears the refused mark. Any other state drops the receipt, so the tool tip
    // disappears as well.
    if (IsFinishedState(state))
        s.sheetRefused = false;
    else
        s.receipt.clear(); // a re-exam: the stored sheet went with it
    // While the refused mark is set, its text replaces the state text.
    setCell(row, StateColumn(), s.sheetRefused ? SheetRefusedText() : StateText(state));
    const QModelIndex first = index(row, 0);
    const QModelIndex last = index(row, columnCount() - 1);
    // setCell has already announced the text of the state cell. This covers the picture, colour
    // and image role of the whole row.
    emit dataChanged(first, last, {Qt::DecorationRole, Qt::ForegroundRole, StateImageRole});
    return true;
}

bool TStudents::SetSheetRefusedAt(int row, bool refused)
{
    if (row < 0 || row >= FEntries.size())
        return false;
    FEntries[row].sheetRefused = refused;
    // Reapplies the row's state so that its text and colour follow the mark. On a finished state,
    // SetStateAt clears the mark again, so such a row cannot stay marked.
    return SetStateAt(row, FEntries[row].state);
}

bool TStudents::SetReceiptAt(int row, const QString &receipt)
{
    if (row < 0 || row >= FEntries.size())
        return false;
    FEntries[row].receipt = receipt;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::ToolTipRole, ReceiptRole});
    return true;
}

bool TStudents::setText(int row, QString TStudent::*field, int column, const QString &text)
{
    if (row < 0 || row >= FEntries.size())
        return false;
    // The member pointer lets one routine serve both the ip and the machine fields.
    FEntries[row].*field = text;
    setCell(row, column, text);
    return true;
}

bool TStudents::SetIPAt(int row, const QString &ip)
{
    return setText(row, &TStudent::ip, IPColumn(), ip);
}

bool TStudents::SetMachineNameAt(int row, const QString &name)
{
    return setText(row, &TStudent::machine, MachineColumn(), name);
}

bool TStudents::SetState(int state, bool onlyIfChanged)
{
    // Without a current row nothing changes and the result is false.
    return hasCurrent() && SetStateAt(int(FCurrent), state, onlyIfChanged);
}

bool TStudents::SetIP(const QString &ip)
{
    return hasCurrent() && SetIPAt(int(FCurrent), ip);
}

bool TStudents::SetMachineName(const QString &name)
{
    return hasCurrent() && SetMachineNameAt(int(FCurrent), name);
}

int TStudents::GetState() const
{
    // With no current row the state reads as 0, a code no student state uses.
    return hasCurrent() ? FEntries.at(FCurrent).state : 0;
}
QString TStudents::GetName() const
{
    return hasCurrent() ? FEntries.at(FCurrent).name : QString();
}
QString TStudents::GetIP() const
{
    return hasCurrent() ? FEntries.at(FCurrent).ip : QString();
}
QString TStudents::GetAllowID() const
{
    return hasCurrent() ? FEntries.at(FCurrent).allowId : QString();
}

void TStudents::First()
{
    // Sets row 0 even on an empty roster, where Eof is then true at once.
    FCurrent = 0;
}
void TStudents::Next()
{
    // Stops at the size, so after the last row Eof stays true.
    if (FCurrent < FEntries.size())
        ++FCurrent;
}
bool TStudents::Eof() const
{
    return FCurrent < 0 || FCurrent >= FEntries.size();
}

void TStudents::Clear()
{
    beginResetModel();
    FEntries.clear();
    FCurrent = -1;
    endResetModel();
}

int TStudents::rowCount(const QModelIndex &parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : int(FEntries.size());
}

int TStudents::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return FTk ? 4 : FOneClass ? 5 : 7;
}

QVariant TStudents::data(const QModelIndex &index, int role) const
{
    // The row check guards against a view asking for a row that a reset has already removed.
    if (!index.isValid() || index.row() >= FEntries.size())
        return {};
    const TStudent &s = FEntries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return index.column() < s.cells.size() ? s.cells.at(index.column()) : QString();
    case StateImageRole:
        return StateImage(s.state);
    case ReceiptRole:
        return s.receipt;
    case Qt::ToolTipRole:
        return s.receipt.isEmpty() ? QVariant() : QVariant(QStringLiteral("交卷回执：%1").arg(s.receipt));
    case Qt::ForegroundRole:
        return s.sheetRefused ? SheetRefusedColour() : ImageColour(StateImage(s.state));
    case Qt::DecorationRole:
        if (index.column() != 0)
            return {};
        // The four pictures are drawn once, on the first request, and kept in the mutable FImages.
        if (FImages.isEmpty())
            for (int i = 0; i < 4; ++i)
                FImages.append(DrawStateImage(i));
        // Only column 0 carries the state picture.
        return FImages.at(StateImage(s.state));
    default:
        return {};
    }
}

QVariant TStudents::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char16_t *const tk[] = {u"准考证号", u"考试状态", u"IP地址", u"机器名"};
    static const char16_t *const one[] = {u"座号", u"姓名", u"考试状态", u"IP地址", u"机器名"};
    static const char16_t *const multi[] = {u"年段",     u"班别",   u"座号",  u"姓名",
                                            u"考试状态", u"IP地址", u"机器名"};
    if (section < 0 || section >= columnCount())
        return {};
    const char16_t *t = FTk ? tk[section] : FOneClass ? one[section] : multi[section];
    return QString::fromUtf16(t);
}

namespace
{

// A seat caption as a number; a text that is not a number counts as 0, so the order
// stays a strict weak ordering whatever the texts hold.
int seatNumber(const QVariant &text)
{
    bool ok = false;
    const int n = text.toString().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

TStudentSort::TStudentSort(QObject *parent) : QSortFilterProxyModel(parent)
{
    // With dynamic sorting off, rows keep their place when their data changes or new rows arrive;
    // sorting happens only in SortByColumn.
    setDynamicSortFilter(false);
}

void TStudentSort::SortByColumn(int column)
{
    FColumn = column;
    // FDirection starts at -1, so the first click sorts descending. After the flip it is 1, so the
    // next click sorts ascending.
    sort(column, FDirection < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    FDirection = -FDirection;
}

bool TStudentSort::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const auto *roster = qobject_cast<const TStudents *>(sourceModel());
    // With a source model that is not a TStudents, the one-class layout is assumed.
    const bool oneClass = roster ? roster->IsOneClass() : true;
    const int column = left.column();
    // The seat column: the caption with one class, sub-item 1 in the layout of grades.
    if ((oneClass && column == 0) || (!oneClass && column == 2)) {
        const QModelIndex l = left.siblingAtColumn(oneClass ? 0 : 2);
        const QModelIndex r = right.siblingAtColumn(oneClass ? 0 : 2);
        // Numeric order puts seat 9 before seat 10, where text order would put "10" first.
        return seatNumber(l.data()) < seatNumber(r.data());
    }
    // Every other column compares its text case-insensitively.
    return QString::compare(left.data().toString(), right.data().toString(), Qt::CaseInsensitive) < 0;
}

} // namespace exam
