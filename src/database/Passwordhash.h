#pragma once
// Logon passwords are stored as a salted, slow hash (PBKDF2-HMAC-SHA256 with a random
// salt per password), encoded to fit the 50 characters of the column User.Password:
//   <iterations in thousands>$<salt: 12 bytes, base64>$<key: 21 bytes, base64>
#include <QString>

namespace exam
{

// Iterations of new hashes (tuned so that one check takes about a tenth of a second).
int DefaultHashIterations();
// Changes the cost of new hashes for this process (0: back to the tuned value). Tests
// use a low cost to stay fast; existing hashes keep the cost they were made with.
void SetDefaultHashIterations(int iterations);

// A new hash of the password with a fresh random salt; `iterations` 0 = the default.
QString HashPassword(const QString &password, int iterations = 0);

// True when `stored` looks like a hash this module made.
bool IsPasswordHash(const QString &stored);

// True when the password matches the stored value. A stored value that is not a hash is
// a password of an older database kept in the clear; it is compared exactly.
bool VerifyPassword(const QString &password, const QString &stored);

} // namespace exam
