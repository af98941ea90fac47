/*
 * Keeps one device's record as a JSON object behind a mutex and mirrors it to stderr and,
 * optionally, to a file. The constructor seeds the address and three empty request arrays, and
 * AddRequest and Update change the object under the lock. Each change ends in WriteLocked, which
 * rewrites the whole file through a temporary copy and a rename. Log lines pass through one
 * process-wide lock, so lines from different devices' threads never interleave.
 */
#include "devsim/Recorder.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace devsim {

std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

void LogLine(const std::string& line)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::cerr << line << '\n';
    std::cerr.flush();
}

Recorder::Recorder(std::string address, std::string path) : m_address(std::move(address)), m_path(std::move(path))
{
    m_root["address"] = m_address;
    for (const char* list : {"commands", "ostra", "snmp"})
        m_root[list] = Json::Value(Json::arrayValue);
    // The lock only keeps WriteLocked's precondition. This first write leaves a file with the
    // address and empty arrays before any request arrives.
    std::lock_guard<std::mutex> lock(m_mutex);
    WriteLocked();
}

void Recorder::AddRequest(const std::string& list, Json::Value entry, const std::function<void(Json::Value&)>& change)
{
    LogLine("vxdevsim " + m_address + " " + list + ": " + Compact(entry));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_root[list].append(std::move(entry));
    if (change)
        change(m_root);
    WriteLocked();
}

void Recorder::Update(const std::function<void(Json::Value&)>& change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    change(m_root);
    WriteLocked();
}

void Recorder::WriteLocked()
{
    if (m_path.empty())
        return;
    const std::string temp = m_path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        Json::StreamWriterBuilder builder;
        builder["indentation"] = " ";
        out << Json::writeString(builder, m_root) << '\n';
        if (!out) {
            LogLine("vxdevsim " + m_address + ": cannot write record " + temp);
            return;
        }
    }
    // rename replaces m_path in one step, so a reader opens either the previous record or the new
    // one. When the write failed, the old file stays as it was.
    if (std::rename(temp.c_str(), m_path.c_str()) != 0)
        LogLine("vxdevsim " + m_address + ": cannot rename record to " + m_path);
}

}  // namespace devsim
