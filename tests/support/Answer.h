#pragma once
// The answer a recording fake gives to a question once its queue of answers is empty; each
// test states it where it makes the fake. The answers are the prompter's (TButton: Yes, No).
#include "Messages.h"

namespace testsupport
{
using TAnswer = exam::TButton;
} // namespace testsupport
