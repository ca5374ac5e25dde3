#pragma once
// The answer a recording fake gives to a question once its queue of answers is empty; each
// test states it where it makes the fake.
namespace testsupport
{
enum class TAnswer { No, Yes };
} // namespace testsupport
