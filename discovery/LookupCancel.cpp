/*
 * Each thread points at the flag of its innermost live scope, and a scope saves the outer pointer
 * on entry and restores it on exit, so nested scopes unwind in order.
 */
#include "discovery/LookupCancel.h"

namespace {

thread_local const std::atomic<bool>* t_pCancelled = nullptr;

}  // namespace

LookupCancelScope::LookupCancelScope(const std::atomic<bool>& cancelled) : m_pPrevious(t_pCancelled)
{
    t_pCancelled = &cancelled;
}

LookupCancelScope::~LookupCancelScope()
{
    t_pCancelled = m_pPrevious;
}

bool LookupCancelled()
{
    return t_pCancelled != nullptr && t_pCancelled->load();
}

bool LookupCancellable()
{
    return t_pCancelled != nullptr;
}
