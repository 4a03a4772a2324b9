// The hook through which a string-table reload reaches UI text nodes waiting for it.
#pragma once

#include <cstdint>
#include <functional>

namespace Pallo::UiHooks {

// Re-applies the texts of UI text nodes that wait for a string-table change: calls the
// installed handler (the UI toolkit's, once it exists) and counts the call. Game thread.
void FlushPendingTexts();
// Replaces the handler; an empty function removes it.
void SetFlushPendingTextsHandler(std::function<void()> handler);
// Calls of FlushPendingTexts so far, for tests and diagnostics.
uint64_t GetFlushPendingTextsCount();

} // namespace Pallo::UiHooks
