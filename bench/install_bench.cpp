// Upload throughput of OVDevice against the device simulator, next to a
// minimal libcurl client that logs in and posts the very same command
// sequence with a new connection per request: that client is the floor the
// tool is measured against. Also prints the tool's CPU time per MiB and its
// peak resident memory while installing a large package (in a child process
// of its own, so nothing else counts).
//
// Each client installs `runs` times, the two taking turns; the figures are
// the medians.
//
//   install_bench [--mib 64] [--rss-mib 256] [--runs 5] [--address 127.12.254.250]
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/DevSimLauncher.h"
#include "foundation/Encoding.h"
#include "protocol/OVDevice.h"

namespace {

// Both clients log in with this id and PIN, and main writes the same pair into the simulator's
// profile, so the simulator is set up to accept them.
constexpr const char* kAdminId = "admin";
constexpr const char* kAdminPin = "1234";

// Defaults for any flag left out; ParseOptions overwrites the fields in place.
struct Options {
    int mebibytes = 64;
    int rssMebibytes = 256;
    int runs = 5;
    // Must stay a loopback address: ParseOptions rejects any address that does not start with
    // "127.".
    std::string address = "127.12.254.250";
};

// Widens each byte to one char16_t, so only ASCII text comes through unchanged; addresses, paths
// and credentials reach OVDevice this way.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Takes the vector by value, so sorting leaves the caller's samples in order. It needs at least
// one value. An even count averages the middle two: {3, 1, 2, 4} sorts to {1, 2, 3, 4} and gives
// (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---- the floor: plain libcurl, plain strings ----

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    // libcurl write callback: appends each received piece to the std::string given as WRITEDATA
    // and returns the full byte count, which tells libcurl the data was taken.
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Logs in, uploads the package in base64 chunks with the same command sequence as the tool, then
// checks the application list, with a fresh connection for every request.
class FloorClient {
public:
    explicit FloorClient(const std::string& address) : m_url("http://" + address + "/orb/installer")
    {
        // "Expect:" with no value stops libcurl from sending Expect: 100-continue on large bodies,
        // which would add a round trip to each chunk.
        m_headers = curl_slist_append(m_headers, "Content-Type: text/plain; charset=UTF-8");
        m_headers = curl_slist_append(m_headers, "Expect:");
        // The buffer is one byte longer than the size given to gethostname and zero-filled, so
        // m_host is terminated even when the name is truncated.
        char host[261] = {};
        gethostname(host, 260);
        m_host = host;
    }
    // Frees the header list built in the constructor; copying is deleted because two objects would
    // free the same list.
    ~FloorClient() { curl_slist_free_all(m_headers); }
    FloorClient(const FloorClient&) = delete;
    FloorClient& operator=(const FloorClient&) = delete;

    bool Install(const std::string& path)
    {
        // Each install gets a fresh token, and a failed login returns false before the file is
        // opened.
        std::string token;
        if (!LogIn(token))
            return false;
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return false;
        // With the length known, the loop can flag the last chunk when the size is an exact
        // multiple of the chunk size, where no short read would show it.
        std::fseek(file, 0, SEEK_END);
        const long length = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        // 30720 bytes encode to exactly 30720 / 3 * 4 = 40960 base64 characters; EVP_EncodeBlock
        // adds a terminating NUL, hence 40961.
        std::vector<unsigned char> chunk(30720);
        std::vector<unsigned char> text(40961);
        // -1 asks for a new upload on the first chunk; after that, each reply's handle is sent
        // with the next chunk.
        long handle = -1;
        long position = 0;
        bool ok = true;
        for (;;) {
            const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
            // An empty file sends no install command and goes straight to the echo and the second
            // login.
            if (got == 0)
                break;
            position += static_cast<long>(got);
            EVP_EncodeBlock(text.data(), chunk.data(), static_cast<int>(got));
            // Example: a 61440-byte file gives two full reads, and the second sets end because
            // position reaches length.
            const bool end = got < chunk.size() || position == length;
            // The base64 text is spliced in as a C string, which relies on the NUL written by
            // EVP_EncodeBlock. It goes in a second parameter object, after the one holding token,
            // endflg and handle.
            const std::string install =
                Command("install",
                        "{\"accessToken\":\"" + token + "\",\"endflg\":" + (end ? "true" : "false") +
                            ",\"handle\":" + std::to_string(handle) + "},{\"data\":\"" +
                            reinterpret_cast<const char*>(text.data()) + "\"}");
            const std::string reply = Post(install);
            const std::string newHandle = Field(reply, "handle");
            // A reply without a handle aborts the upload. This includes the empty reply of a
            // failed request.
            if (newHandle.empty()) {
                ok = false;
                break;
            }
            handle = std::strtol(newHandle.c_str(), nullptr, 10);
            // A status query follows every chunk, and any status but 0 stops the upload; ok
            // carries the failure past the fclose.
            const std::string status = Post(Command(
                "getInstallStatus", "{\"accessToken\":\"" + token + "\",\"handle\":" + std::to_string(handle) + "}"));
            if (Field(status, "status") != "0") {
                ok = false;
                break;
            }
        }
        std::fclose(file);
        if (!ok)
            return false;
        // After the upload come an echo, a fresh login and the application list. Success needs
        // only a num member in the list reply; the echo reply is not checked.
        Post(Command("echo", "null"));
        if (!LogIn(token))
            return false;
        return Field(Post(Command("getApplicationList", "{\"accessToken\":\"" + token + "\"}")), "num") != "";
    }

private:
    // Builds a request body: the command name, then the given parameter objects joined into one
    // array, with a trailing newline.
    static std::string Command(const std::string& name, const std::string& params)
    {
        return "{\"command\":[{\"commandName\":\"" + name + "\"},{\"commandParam\":[" + params + "]}]}\n";
    }

    // The text of a member's value (a string's content or a number).
    static std::string Field(const std::string& reply, const std::string& key)
    {
        // Matches the first "key": anywhere in the reply, nested or not, and returns empty when it
        // is absent.
        const size_t at = reply.find("\"" + key + "\":");
        if (at == std::string::npos)
            return std::string();
        // Skips the quote, key, quote and colon, so the value must follow the colon directly.
        // Example: in {"handle":12} with key handle, p lands on the 1 and the digit loop returns
        // "12".
        size_t p = at + key.size() + 3;
        // A quoted value is cut at the next quote character, and an unterminated string gives
        // empty.
        if (p < reply.size() && reply[p] == '"') {
            const size_t end = reply.find('"', p + 1);
            return end == std::string::npos ? std::string() : reply.substr(p + 1, end - p - 1);
        }
        // Otherwise only a leading run of minus signs and digits is taken, so true, false or null
        // give empty.
        size_t end = p;
        while (end < reply.size() && (reply[end] == '-' || (reply[end] >= '0' && reply[end] <= '9')))
            ++end;
        return reply.substr(p, end - p);
    }

    // Three requests in order. The first gets a credential for the id and the Sha256Hex of the
    // PIN. The second gets a seed and seedId. The third gets the token for the Sha256Hex of seed
    // followed by credential. seedId goes in unquoted, as Field returns a number's digits.
    bool LogIn(std::string& token)
    {
        const std::string credential = Field(
            Post(Command("getAuthCredential",
                         "{\"hostId\":\"" + m_host + "\",\"service\":\"TandrilInstall\"},{\"authInfo\":{\"id\":\"" +
                             kAdminId + "\",\"passHash\":\"" + Sha256Hex(kAdminPin) + "\"}}")),
            "credential");
        const std::string seedReply = Post(Command("getAccessTokenSeed", "{\"hostId\":\"" + m_host + "\"}"));
        const std::string seed = Field(seedReply, "seed");
        const std::string seedId = Field(seedReply, "seedId");
        token = Field(Post(Command("getAccessToken",
                                   "{\"hostId\":\"" + m_host + "\",\"key\":\"" + Sha256Hex(seed + credential) +
                                       "\",\"seedId\":" + seedId + "}")),
                      "accessToken");
        // An empty credential still sends the two later requests; only this final check fails.
        return !credential.empty() && !token.empty();
    }

    // A new handle and so a new connection for every request, as the tool.
    std::string Post(const std::string& body)
    {
        // Returns an empty string when no handle can be created. The result of curl_easy_perform
        // is ignored, so a failed request also shows up as an empty or partial reply.
        std::string response;
        CURL* h = curl_easy_init();
        if (!h)
            return response;
        curl_easy_setopt(h, CURLOPT_URL, m_url.c_str());
        // An empty proxy string turns off any proxy, including one set in the environment, so
        // requests go straight to the simulator.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        // Closes the connection after the transfer instead of keeping it for reuse.
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // POSTFIELDS does not copy the data, so body must stay alive until curl_easy_perform
        // returns; the explicit size spares libcurl a strlen.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);
        curl_easy_perform(h);
        curl_easy_cleanup(h);
        return response;
    }

    std::string m_url;
    std::string m_host;
    // Starts null; the first curl_slist_append on a null list creates it.
    curl_slist* m_headers = nullptr;
};

// Runs OVDevice::InstallOV in this process with the same id and PIN and an empty third credential
// field; main reads 0 as success.
int InstallWithTool(const std::string& address, const std::string& path)
{
    OVDevice device(Wide(address));
    device.SetCredentials(DeviceCredentials {Wide(kAdminId), Wide(kAdminPin), u""});
    return static_cast<int>(device.InstallOV(Wide(path).c_str()));
}

// Runs this program again as "--child ADDRESS PATH"; returns the child's
// peak resident set in KiB, or -1.
long PeakRssOfChildInstall(const char* self, const std::string& address, const std::string& path, int& result)
{
    // The strings in args own the text and argv only points into them, so args must outlive
    // posix_spawn.
    std::vector<std::string> args = {self, "--child", address, path};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Spawns the binary directly, without a shell; the child inherits this process's environment.
    if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage {};
    // wait4 blocks until the child ends and fills usage with that child's resources alone;
    // ru_maxrss is in KiB on Linux.
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    // The exit status is read as a signed char to bring back negative InstallOV results: -3 leaves
    // as 253 and comes back as -3. A child ended by a signal gives -100.
    result = WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -100;
    return usage.ru_maxrss;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    // Flags come in name/value pairs, and any unknown name fails the whole parse.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--mib")
            options.mebibytes = std::atoi(value);
        else if (name == "--rss-mib")
            options.rssMebibytes = std::atoi(value);
        else if (name == "--runs")
            options.runs = std::atoi(value);
        else if (name == "--address")
            options.address = value;
        else
            return false;
    }
    // An even argc means a name without a value. atoi returns 0 on junk, which fails the >= 1
    // checks; --rss-mib 0 is allowed and skips the memory measurement.
    return argc % 2 == 1 && options.mebibytes >= 1 && options.rssMebibytes >= 0 && options.runs >= 1 &&
        options.address.rfind("127.", 0) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The child modes are checked before option parsing, so their positional arguments are never
    // read as flags.
    if (argc == 4 && std::string(argv[1]) == "--child")
        return InstallWithTool(argv[2], argv[3]);
    // The floor client alone, for profiling side by side with --child.
    if (argc == 4 && std::string(argv[1]) == "--floor-child") {
        // Each child mode is a process of its own and needs its own curl_global_init before
        // FloorClient posts.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        FloorClient client(argv[2]);
        return client.Install(argv[3]) ? 0 : 1;
    }

    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: install_bench [--mib N] [--rss-mib N] [--runs N] [--address 127.x.y.z]\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // mkdtemp replaces the XXXXXX in place, so dir holds the real path afterwards.
    char dir[] = "/tmp/vx-install-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string profile = std::string(dir) + "/profile.json";
    std::ofstream(profile) << "{\"credentials\":{\"id\":\"" << kAdminId << "\",\"pin\":\"" << kAdminPin << "\"}}\n";
    const std::string package = std::string(dir) + "/package.bin";
    if (!WriteBenchPackage(package, options.mebibytes))
        return 1;

    // Started only once the profile file exists, since its path is passed on the simulator's
    // command line.
    DevSimLauncher sim({"--address", options.address, "--profile", profile});
    if (!sim.Ready()) {
        std::fprintf(stderr, "vxdevsim did not start on %s\n", options.address.c_str());
        return 1;
    }

    std::vector<double> toolWall, floorWall, toolCpus, floorCpus;
    // One FloorClient serves every floor run; its header list and host name are built once.
    FloorClient floor(options.address);
    // Alternate which client goes first: the simulator's state after one
    // upload must not favour either.
    for (int run = 0; run < 2 * options.runs; ++run) {
        // CPU time is read before and after each install, so each figure covers that install
        // alone.
        const double cpuBefore = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // Run 0 is the tool, 1 floor, 2 floor, 3 tool, 4 tool and so on. Each client gets exactly
        // runs entries and goes first in half of the pairs.
        const bool toolTurn = (run % 2 == 0) == (run / 2 % 2 == 0);
        if (toolTurn) {
            const int result = InstallWithTool(options.address, package);
            if (result != 0) {
                std::fprintf(stderr, "OVDevice::InstallOV returned %d\n", result);
                return 1;
            }
        } else if (!floor.Install(package)) {
            std::fprintf(stderr, "floor client failed\n");
            return 1;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = CpuSeconds() - cpuBefore;
        (toolTurn ? toolWall : floorWall).push_back(wall);
        (toolTurn ? toolCpus : floorCpus).push_back(cpu);
    }
    // Medians, despite the names.
    const double bestTool = Median(toolWall), bestFloor = Median(floorWall);
    const double toolCpu = Median(toolCpus), floorCpu = Median(floorCpus);
    const double mib = options.mebibytes;
    std::printf("package: %d MiB, median of %d alternated runs each, one device on %s\n", options.mebibytes,
                options.runs, options.address.c_str());
    std::printf("floor (plain libcurl):   %8.2f MiB/s  (%.2f s)\n", mib / bestFloor, bestFloor);
    std::printf("tool (OVDevice):         %8.2f MiB/s  (%.2f s)\n", mib / bestTool, bestTool);
    // Ratio of the median times, floor over tool: floor 2.0 s and tool 2.1 s give 95.2 %.
    std::printf("tool / floor:            %8.1f %%  (target >= 95 %%)\n", 100.0 * bestFloor / bestTool);
    std::printf("tool CPU:                %8.4f s/MiB  (floor %.4f s/MiB)\n", toolCpu / mib, floorCpu / mib);

    if (options.rssMebibytes > 0) {
        const std::string large = std::string(dir) + "/large.bin";
        if (!WriteBenchPackage(large, options.rssMebibytes))
            return 1;
        int result = 0;
        // /proc/self/exe names this very binary, so the child takes the --child branch, and only
        // its memory counts in the peak.
        const long peak = PeakRssOfChildInstall("/proc/self/exe", options.address, large, result);
        std::printf("peak RSS, %d MiB package: %8.1f MiB  (target < 64 MiB, InstallOV result %d)\n",
                    options.rssMebibytes, peak / 1024.0, result);
        std::remove(large.c_str());
    }
    // rmdir succeeds only on an empty directory, so each file created in dir is removed first.
    std::remove(package.c_str());
    std::remove(profile.c_str());
    rmdir(dir);
    return 0;
}
