#pragma once
// The logon of a program run without a window: the user is named on the command line and
// the password comes from an environment variable (never from the command line, where
// other users of the machine could read it). The rules of the logon dialog apply.
#include "Connection.h"

#include <memory>

namespace exam
{

enum class THeadlessLogon { Ok, NoPassword, WrongPassword, DbError };

// Opens the database and checks the user's password taken from passwordVariable.
// The connection is returned only with Ok; `error` gets a text for the others (never the
// password).
std::unique_ptr<TDbConnection> HeadlessLogon(const QString &user, const char *passwordVariable,
                                             THeadlessLogon *result, QString *error);

} // namespace exam
