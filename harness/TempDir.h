#pragma once
// A fresh directory under $TMPDIR (when absolute; else /tmp), removed with its contents when
// the object goes. For tests and benchmarks; the tag starts the directory's
// name, so a leftover shows which test made it.
#include <string>

namespace vx::test {

class TempDir {
public:
    explicit TempDir(const std::string& tag = "vxtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path of `name` inside the directory (nothing is created).
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Writes `content` to `name` inside the directory; returns its path.
    std::string Write(const std::string& name, const std::string& content) const;

private:
    std::string m_path;
};

}  // namespace vx::test
