// The assertion hook every engine and game check reports through.
#pragma once

namespace zq {

// Receives the evaluated condition (non-zero when the check holds), its source text,
// the source path and the line. Does nothing else and hands the condition back, so
// `if (zq::Assert(...))` skips the guarded action when the check fails and execution
// goes on. Callable from any thread.
int Assert(int condition, const char* expression, const char* file, int line);

// Diagnostics only: an observer called for every failed check (condition 0), before
// Assert returns. Null (the default) means failed checks go unnoticed. Tests install
// one to see that a guard fired; set it while no other thread asserts.
using AssertObserver = void (*)(const char* expression, const char* file, int line);
void SetAssertObserver(AssertObserver observer);

} // namespace zq

#define ZQ_ASSERT(cond) ::zq::Assert(static_cast<bool>(cond) ? 1 : 0, #cond, __FILE__, __LINE__)
