#pragma once
// Names stored before the console cleaned what clients send: a tab, a line end or another
// control character in a name would split the line of an exported text file. Every export
// shows each such character as a space.
#include <QString>
#include <QTest>

namespace exam::test
{

// The columns "name" (as stored) and "shown" (as the export writes it), a row per way a
// stored name could split a line.
inline void StoredNameRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("tab") << QStringLiteral("张\t三") << QStringLiteral("张 三");
    QTest::newRow("line end") << QStringLiteral("张\r\n三") << QStringLiteral("张  三");
    QTest::newRow("forged line") << QStringLiteral("X\r\n99\t张") << QStringLiteral("X  99 张");
    QTest::newRow("forged line with a score")
        << QStringLiteral("X\r\n99\t张\t100\t") << QStringLiteral("X  99 张 100 ");
    QTest::newRow("unit separator and delete") << QStringLiteral("张\x1f三\x7f") << QStringLiteral("张 三 ");
}

} // namespace exam::test
