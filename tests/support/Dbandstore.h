#pragma once
// What the records, marking and statistics tests fill and read back: the exam database of a fresh
// connection (FRESH_DB) and an empty answer-sheet store in a temporary folder of its own.
#include "Djfile.h"
#include "Examdb.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

namespace testdb
{

struct TDbAndStore {
    explicit TDbAndStore(const QSqlDatabase &connection) : db(connection) {}

    exam::TExamDb db;
    QTemporaryDir dir;
    exam::TDJFile store;
    // The folder was made and the store opened on "store" below it.
    bool ready = dir.isValid() && store.SetRoot(dir.filePath(QStringLiteral("store")));
};

} // namespace testdb
