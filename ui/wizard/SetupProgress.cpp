#include "ui/wizard/SetupProgress.h"

#include <string>

namespace {
std::u16string Number(std::size_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}
}  // namespace

void SetupProgress::Reset(std::size_t total)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_outcomes.clear();
    m_finished.store(0, std::memory_order_release);
    m_total.store(total, std::memory_order_release);
}

void SetupProgress::OnDeviceFinished(const InstallDeviceOutcome& outcome)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_outcomes[outcome.address] = outcome;
    }
    m_finished.fetch_add(1, std::memory_order_acq_rel);
}

std::u16string SetupProgress::CountText() const
{
    return Number(Finished()) + u" / " + Number(Total());
}

SetupProgress::OutcomeMap SetupProgress::Outcomes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_outcomes;
}
