/*
 * Keeps one process-wide function pointer, swapped atomically, and passes each type-word question
 * to it, answering false while it is null.
 */
#include "expr/TypeWords.h"

#include <atomic>

namespace krw {

namespace {

std::atomic<TypeWordCheck> g_typeWordCheck{nullptr};

} // namespace

void SetTypeWordCheck(TypeWordCheck check) { g_typeWordCheck.store(check, std::memory_order_release); }

bool IsTypeWord(const std::wstring& word)
{
    const TypeWordCheck check = g_typeWordCheck.load(std::memory_order_acquire);
    return check && check(word);
}

} // namespace krw
