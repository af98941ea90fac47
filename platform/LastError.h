#pragma once
#include <string>

// The calling thread's last-error code (errno on this platform).
int GetLastErrorCode();
void SetLastErrorCode(int code);
// The system's message text for an error code (strerror_r).
std::u16string GetSystemErrorText(int code);

// Saves errno on construction and restores it on destruction.
class LastErrorGuard {
public:
    LastErrorGuard() : m_nSaved(GetLastErrorCode()) {}
    ~LastErrorGuard() { SetLastErrorCode(m_nSaved); }
    LastErrorGuard(const LastErrorGuard&) = delete;
    LastErrorGuard& operator=(const LastErrorGuard&) = delete;
    int Saved() const { return m_nSaved; }

private:
    int m_nSaved;
};
