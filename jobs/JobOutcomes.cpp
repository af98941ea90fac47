/*
 * Keeps one outcome row per device of a run in an address-ordered map guarded by one mutex. Reset
 * seeds a row per named device, Record overwrites a row from any thread, and the readers copy the
 * map out under the same lock.
 */
#include "jobs/JobOutcomes.h"

#include "foundation/CauseText.h"
#include "platform/CodePage.h"

void JobOutcomes::Reset(const DeviceNames& devices)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_rows.clear();
    m_startedAt = std::chrono::steady_clock::now();
    for (const auto& [address, name] : devices) {
        DeviceOutcomeRow& row = m_rows[address];
        row.address = address;
        row.deviceName = name;
    }
}

DeviceOutcomeRow JobOutcomes::Record(DeviceOutcomeRow row)
{
    row.finishedAt = std::chrono::steady_clock::now();
    // The cause's text is built before the lock is taken, so the lock is not held while it is
    // made.
    if (row.detail.empty() && row.cause)
        row.detail = Utf16ToUtf8(CauseText(row.cause, DetectUserLanguage()));
    std::lock_guard<std::mutex> lock(m_lock);
    // operator[] also adds a row for an address that was not named at Reset.
    DeviceOutcomeRow& kept = m_rows[row.address];
    if (row.deviceName.empty())
        row.deviceName = kept.deviceName;
    kept = row;
    return row;
}

std::vector<DeviceOutcomeRow> JobOutcomes::Rows() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<DeviceOutcomeRow> rows;
    rows.reserve(m_rows.size());
    for (const auto& [address, row] : m_rows) {
        (void)address;
        rows.push_back(row);
    }
    return rows;
}

InstallOutcomeMap JobOutcomes::Statuses() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    InstallOutcomeMap statuses;
    for (const auto& [address, row] : m_rows)
        statuses[address] = row.status;
    return statuses;
}

std::chrono::steady_clock::time_point JobOutcomes::StartedAt() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_startedAt;
}
