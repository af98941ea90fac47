/*
 * Helpers shared by the lab tests. RunSelfInLab re-runs the calling test inside the lab with one
 * simulator profile per device and returns its exit code. The other helpers write a package with a
 * known SHA-256 and read back what each simulator recorded. Record reads each device's JSON from
 * the record directory that RunSelfInLab creates and passes on as VX_LAB_RECORDS.
 */
#include "WizardLab.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include <json/reader.h>

#include "lab/LabRunner.h"
#include "platform/Sha256.h"

namespace vx::wizardlab {

int RunSelfInLab(const std::string& scratchDir, const std::vector<std::string>& profileFiles, int argc, char* argv[])
{
    vx::lab::LabOptions options;
    // Simulators record into scratchDir/records, the same directory handed to the inner run as
    // VX_LAB_RECORDS.
    options.labArgs = {"--vxdevsim", VX_DEVSIM_PATH, "--record-dir", scratchDir + "/records"};
    for (const std::string& file : profileFiles) {
        options.labArgs.push_back("--profile");
        options.labArgs.push_back(file);
    }
    ::mkdir((scratchDir + "/records").c_str(), 0700);
    ::mkdir((scratchDir + "/tmp").c_str(), 0700);
    char self[4096];
    // readlink adds no terminating NUL, so one byte is kept free for it and written below.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    self[length] = '\0';
    // The inner command is this same executable, with the caller's arguments after argv[0].
    options.command = {self};
    for (int i = 1; i < argc; ++i)
        options.command.push_back(argv[i]);
    // QT_QPA_PLATFORM=offscreen lets the inner run create windows without a display; temp and
    // config files go under scratchDir.
    options.env = {{"VX_LAB_RECORDS", scratchDir + "/records"},
                   {"VX_LAB_SCRATCH", scratchDir},
                   {"TMPDIR", scratchDir + "/tmp"},
                   {"XDG_CONFIG_HOME", scratchDir + "/config"},
                   {"QT_QPA_PLATFORM", "offscreen"}};
    options.timeout = std::chrono::seconds(400);
    const vx::lab::LabResult result = vx::lab::RunLab(options);
    std::cout << result.out;
    std::cerr << result.err;
    if (result.timedOut)
        std::cerr << "the lab timed out\n";
    // The inner run's exit code is returned as is, also after a timeout.
    return result.exitCode;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WritePackage(const std::string& path, int size)
{
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((i * 7919) >> 3));
    std::ofstream(path, std::ios::binary) << bytes;
    return Sha256Hex(bytes);
}

std::string Sha256Hex(const std::string& bytes)
{
    static const char* const kDigits = "0123456789abcdef";
    unsigned char digest[32];
    Sha256Digest(bytes.data(), bytes.size(), digest);
    std::string hex;
    for (unsigned char b : digest) {
        // Each digest byte becomes two lowercase hex digits, high nibble first, so 0xa5 gives "a5"
        // and the 32 bytes give 64 characters.
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return hex;
}

Json::Value Record(const std::string& address)
{
    Json::Value value;
    std::istringstream in(ReadFile(std::string(std::getenv("VX_LAB_RECORDS")) + "/" + address + ".json"));
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

int CountCommands(const Json::Value& record, const std::string& command)
{
    int count = 0;
    // An entry counts when its command field equals command exactly; for example, two
    // getAuthCredential entries among five commands give 2.
    for (const Json::Value& entry : record["commands"])
        count += entry["command"].asString() == command ? 1 : 0;
    return count;
}

}  // namespace vx::wizardlab
