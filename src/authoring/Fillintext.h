#pragma once
// The fill-in editor without painting: the question text with its blank markers, the answers,
// the text cut into lines of fixed-width cells, the caret and the selection as text positions,
// typing, backspace, blanks, copy and paste. The editor window draws what this reports.
#include "Fillin.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace exam
{

// The id counter of pasted blanks, kept for the whole run of the program.
class TPasteIds
{
public:
    static TPasteIds &Instance();
    // A fresh id: one more than the last one handed out, never below largestShown + 1.
    int Next(int largestShown);
    void Reset(int value = 0) { FLast = value; }

private:
    int FLast = 0;
};

class TFillInText
{
public:
    struct TLine {
        qsizetype Start = 0; // first byte
        qsizetype End = 0;   // one past the last byte (a closing CR included)
    };
    struct TSpaceBox {
        int Id = 0;
        int Col = 0;
        int Line = 0;
        int Width = 0; // cells drawn
        qsizetype Pos = 0;
        qsizetype Length = 0;
        QByteArray Answer;
    };

    void SetText(const QByteArray &text);
    QByteArray Text() const { return FText; }
    void SetResult(const QByteArray &result) { FResult = result; }
    QByteArray Result() const { return FResult; }
    void SetResultByID(int id, const QByteArray &answer);
    QByteArray GetResultByID(int id) const;

    void SetCells(int cellsPerLine);
    int Cells() const { return FCells; }
    const QList<TLine> &Lines() const;
    QList<TSpaceBox> Spaces() const;
    // The blank whose box covers the cell, or 0.
    int SpaceAt(int col, int line) const;

    // Caret and selection.
    qsizetype Caret() const { return FCaret; }
    void SetCaret(qsizetype pos);
    int CaretLine() const;
    int CaretCol() const;
    // The item boundary at or left of the cell (never inside a character or a marker).
    qsizetype PosAt(int col, int line) const;
    void MoveLeft();
    void MoveRight();
    void MoveUp();
    void MoveDown();
    void MoveHome();
    void MoveEnd();
    bool IsSel() const { return FAnchor != FCaret; }
    qsizetype SelStart() const { return std::min(FAnchor, FCaret); }
    qsizetype SelEnd() const { return std::max(FAnchor, FCaret); }
    // A mouse press starts a selection at the cell, moving extends it.
    void StartSelection(int col, int line);
    void ExtendSelection(int col, int line);
    void ClearSelection() { FAnchor = FCaret; }

    // Editing; each returns true when the text changed.
    bool Insert(const QByteArray &bytes);
    // Typed or input-method text: refused (false) when GBK lacks a character; control
    // characters are dropped.
    bool TypeText(QStringView typed);
    bool Backspace();
    // Inserts a blank at the caret; returns its id.
    int AddSpace(int width, const QByteArray &answer);

    // The selected bytes plus one zero byte (the "QN_FILLIN" clipboard content); empty
    // without a selection.
    QByteArray CopyBytes() const;
    // Pastes clipboard bytes: cut at the first zero byte, markers renumbered from the run's
    // counter with no answer, other control bytes than CR dropped.
    bool PasteBytes(const QByteArray &bytes);
    // Pastes plain text: characters GBK lacks and control characters are dropped.
    bool PasteText(QStringView text);

private:
    void Rebuild() const;
    void DeleteRange(qsizetype from, qsizetype to);
    qsizetype LineContentEnd(int line) const;
    // Cells and bytes of the item (character, marker or CR) at pos.
    int ItemWidth(qsizetype pos, qsizetype *length) const;
    const TBlank *BlankAt(qsizetype pos) const;

    QByteArray FText;
    QByteArray FResult;
    int FCells = 40;
    qsizetype FCaret = 0;
    qsizetype FAnchor = 0;
    int FCaretLineHint = -1;
    mutable bool FStale = true;
    mutable QList<TLine> FLines;
    mutable QList<TBlank> FBlanks; // markers of the text, in order
};

} // namespace exam
