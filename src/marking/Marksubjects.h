#pragma once
// TMarkSubjects: the marking program's answer sheet. Adds to TSubjects the machine
// marking of one question, the normalization of fill-in answers, navigation between the
// questions in menu order, the score sums per kind, and loading and storing the sheet in
// the answer-sheet store.
#include "Areaview.h"
#include "Djfile.h"
#include "Seatkey.h"
#include "Subjects.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace exam
{

// Drops spaces, control bytes and full-width spaces; keeps GBK pairs whole.
QByteArray NormalizeAnswer(QByteArrayView text);
// Lower-cases A-Z in GBK text; the second byte of a double-byte character is never touched.
QByteArray GbkLower(QByteArrayView text);
// Whether the reply of one blank is one of its accepted answers (case, spaces and control
// bytes aside); nothing when the blank has no answer to compare with.
std::optional<bool> BlankRight(const TFillIn &q, int blankId);

enum class TSheetLoad {
    Loaded,
    Missing,
    Unreadable,
    WrongFormat,
    Damaged,     // cut short, or a record the reading stops at: storing it back would lose
                 // the questions after it
    FolderError, // the attached files could not be released: operations cannot be checked
};

// Where LoadSheet puts the attached files for the operation questions.
enum class TRelease {
    ToDisk,      // into the student folder (the teacher looks at them there)
    WhereNeeded, // checked in memory; into the student folder only for an area or a
                 // question name the in-memory view cannot answer for (see TAreaView)
};

class TMarkSubjects : public TSubjects
{
public:
    using TSubjects::TSubjects;

    // True: the question is marked (now or before); false: the teacher must mark it.
    bool MarkSubject(qint32 guid, const QString &studentFolder);
    bool MarkChoice(TChoice &q);
    bool MarkFillIn(TFillIn &q);
    bool MarkOperate(TOperate &q, const QString &studentFolder);

    // Navigation in menu order (choice, fill-in, typing, operation); 0 means none.
    qint32 NextSubject(qint32 guid, bool skipMarked) const;
    qint32 PriorSubject(qint32 guid, bool skipMarked) const;
    qint32 FirstUnmarked() const;
    qint32 LastUnmarked() const;

    // Sums of Score: choice, fill-in, operation, typing.
    std::array<qint32, 4> KindScores() const;

    // Reads a student's sheet from the store and releases its attached files into
    // studentFolder (empty: not released). The attached-file area is kept as read.
    // `error` gets the text of a sheet of another format. With TRelease::WhereNeeded the
    // operation questions of studentFolder are checked against the area in memory, and
    // the files reach the folder only when the view cannot answer; the load's result is
    // the same either way.
    TSheetLoad LoadSheet(const TDJFile &store, const TSeatKey &key, const QString &studentFolder,
                         QString *error = nullptr, TRelease release = TRelease::ToDisk);
    // Whether the operation questions of the loaded sheet are checked in memory.
    bool CheckedInMemory() const { return FInMemory; }
    // Writes the questions and the kept attached-file area back to the store (the files
    // in the student folder are not packed again). False when the store cannot write.
    bool SaveSheet(TDJFile &store, const TSeatKey &key);
    // The bytes SaveSheet writes.
    QByteArray SheetBytes();
    // After SheetBytes: the stored sheet they were made from, when they have its length and
    // its attached-file area at its place (only the head, the header and the questions,
    // can differ); nothing otherwise.
    std::optional<TSheetBase> StoredBase() const;

private:
    QList<TSubject *> menuOrder() const;
    // The sheet as loaded: FileArea refers into it instead of holding a copy.
    QByteArray FLoaded;
    // The buffer SheetBytes builds in, kept from sheet to sheet.
    QByteArray FImage;
    // The stored sheet as read: its stamp and, once SheetBytes wrote over it, its head.
    TSheetStamp FStamp;
    QByteArray FHead;
    bool FHeadKept = false;
    bool FSameLayout = false;
    bool questionAreaRead(qint64 length) const;
    // Builds the view of the loaded area for `folder`; false when a release to disk is
    // needed (the area is not plain, or a question names what the view cannot resolve).
    bool viewArea(QByteArrayView bytes, const QString &folder);
    // The attached files as the sheet's release would leave them in FViewFolder.
    TAreaView FView;
    QString FViewFolder;
    bool FInMemory = false;
};

} // namespace exam
