#pragma once
// The one result type of new code: a value, or a failure that carries a code the caller can act
// on and the text a window or a log line shows. It replaces the older styles (a bool with
// LastError(), an optional with LastError(), QString * out-parameters) wherever code is touched.
//
//   TResult<QByteArray> r = ReadSheet(path);
//   if (!r)
//       return box::Error(this, r.Text());
//   use(*r);
//
// TResult<void> is the form for operations that produce no value. A failure converts to any
// TResult<T>, so `return TFailure{code, text};` works in every function.
#include <QString>

#include <utility>
#include <variant>

namespace exam
{

// Why an operation failed: `code` is the operation's own enumeration (cast to int) or one of
// the generic codes below, `text` the user-visible sentence in the system's words.
struct TFailure {
    int code = 0;
    QString text;
};

// Generic codes for operations that have no enumeration of their own.
enum TFailCode : int { FailGeneral = 1, FailIo = 2, FailFormat = 3, FailCancelled = 4, FailRefused = 5 };

template <class T>
class [[nodiscard]] TResult
{
public:
    TResult(T value) : FState(std::in_place_index<0>, std::move(value)) {}
    TResult(TFailure failure) : FState(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const { return FState.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // The value; only after Ok().
    T &operator*() & { return std::get<0>(FState); }
    const T &operator*() const & { return std::get<0>(FState); }
    T &&operator*() && { return std::get<0>(std::move(FState)); }
    T *operator->() { return &std::get<0>(FState); }
    const T *operator->() const { return &std::get<0>(FState); }
    T ValueOr(T fallback) const { return Ok() ? std::get<0>(FState) : std::move(fallback); }

    // The failure; code 0 and an empty text on success.
    int Code() const { return Ok() ? 0 : std::get<1>(FState).code; }
    QString Text() const { return Ok() ? QString() : std::get<1>(FState).text; }
    TFailure Failure() const { return Ok() ? TFailure{} : std::get<1>(FState); }

private:
    std::variant<T, TFailure> FState;
};

template <>
class [[nodiscard]] TResult<void>
{
public:
    TResult() = default;
    TResult(TFailure failure) : FFailure(std::move(failure)), FOk(false) {}

    bool Ok() const { return FOk; }
    explicit operator bool() const { return FOk; }
    int Code() const { return FOk ? 0 : FFailure.code; }
    QString Text() const { return FOk ? QString() : FFailure.text; }
    TFailure Failure() const { return FOk ? TFailure{} : FFailure; }

private:
    TFailure FFailure;
    bool FOk = true;
};

} // namespace exam
