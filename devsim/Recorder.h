#pragma once
#include <json/json.h>

#include <functional>
#include <mutex>
#include <string>

namespace devsim {

// The record of one simulated device: every request that reached it and
// the state it is in. Logged to stderr request by request and, when a
// path is given, rewritten as a whole JSON file (temporary file + rename)
// after every change, so a reader never sees half a record.
class Recorder {
public:
    Recorder(std::string address, std::string path);

    // Appends `entry` to the array `list` ("commands", "ostra", "snmp")
    // and logs it as one line; `change`, when given, updates the rest of
    // the record in the same write.
    void AddRequest(const std::string& list, Json::Value entry,
                    const std::function<void(Json::Value&)>& change = nullptr);
    // Changes the record under the lock and writes it.
    void Update(const std::function<void(Json::Value&)>& change);

private:
    void WriteLocked();

    std::string m_address;
    std::string m_path;
    std::mutex m_mutex;
    Json::Value m_root {Json::objectValue};
};

// JSON on one line, without indentation.
std::string Compact(const Json::Value& value);

// One line to stderr, whole, under a process-wide lock.
void LogLine(const std::string& line);

}  // namespace devsim
