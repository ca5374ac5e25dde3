#pragma once
// The answer key of a paper stays on the console. A paper goes to the clients with its
// reference answers left out; a handed-in sheet is rebuilt from the paper its student was
// handed, taking from the client only what a student writes.
#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace exam
{

// The paper as a client receives it: every choice, fill-in and operation question with an
// empty Result; the attached files unchanged. Nothing when its questions can't be read.
std::optional<QByteArray> PaperWithoutAnswers(const QByteArray &paper);

// The paper's header and questions, without the attached files: what a sheet is rebuilt
// from. Nothing when its questions can't be read.
std::optional<QByteArray> AnswerKeyOf(const QByteArray &paper);

// Whether the sheet answers exactly the questions of the key (same kinds and GUIDs).
bool SameQuestions(const QByteArray &key, const QByteArray &sheet);

// The sheet rebuilt from the key: the paper's header and questions with the student's
// choice and fill-in replies and typing-test counts, scores 0 and unmarked (typing tests
// keep the paper's state and are scored from the counts), then the sheet's attached-file
// area. In two parts, so that a large file area is never copied: the header and questions
// (file fields set), then a view of the sheet's own file area, valid while `sheet` lives
// unchanged. Nothing when the questions don't match the key or the sheet can't be read.
struct TRebuiltSheet {
    QByteArray head;
    QByteArrayView files;
    qint64 size() const { return head.size() + files.size(); }
};
std::optional<TRebuiltSheet> RebuildSheetParts(const QByteArray &key, const QByteArray &sheet);

} // namespace exam
