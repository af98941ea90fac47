/*
 * Resolves a host name to its IPv4 addresses on a detached thread, so the caller waits no longer
 * than a limit even while the system resolver hangs. The caller and the thread share a
 * PendingLookup through shared_ptr. The thread fills it, sorts and deduplicates the addresses, and
 * signals. The caller either takes the result or gives up with TimedOut. A hook set for testing
 * replaces the system lookup.
 */
#include "platform/HostResolver.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace {

std::mutex g_hookLock;
std::shared_ptr<const HostLookupHook> g_hook;

HostLookup SystemLookup(const std::string& name)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    HostLookup result;
    // These codes mean the name has no IPv4 address. Any other error leaves the status at
    // HostLookup's default and puts the error text in detail.
    if (rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_ADDRFAMILY) {
        result.status = HostLookupStatus::NotFound;
        return result;
    }
    if (rc != 0) {
        result.detail = rc == EAI_SYSTEM ? std::system_category().message(errno) : gai_strerror(rc);
        return result;
    }
    for (const addrinfo* a = list; a; a = a->ai_next)
        if (a->ai_family == AF_INET && a->ai_addr)
            result.addresses.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
    freeaddrinfo(list);
    result.status = result.addresses.empty() ? HostLookupStatus::NotFound : HostLookupStatus::Found;
    return result;
}

// What the lookup thread and the waiting caller share; the thread may
// outlive the caller's wait.
struct PendingLookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    HostLookup result;
};

}  // namespace

HostLookup ResolveHostIPv4(const std::string& name, std::chrono::milliseconds limit)
{
    std::shared_ptr<const HostLookupHook> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        // The hook is copied under the lock. A concurrent SetHostLookupHookForTesting then only
        // drops the global reference, and the function this lookup uses stays alive.
        hook = g_hook;
    }
    auto pending = std::make_shared<PendingLookup>();
    try {
        // The thread holds its own references to pending, hook and name, so it can finish safely
        // after the caller has returned on timeout.
        std::thread([pending, hook, name] {
            HostLookup result = hook ? (*hook)(name) : SystemLookup(name);
            std::sort(result.addresses.begin(), result.addresses.end());
            result.addresses.erase(std::unique(result.addresses.begin(), result.addresses.end()),
                                   result.addresses.end());
            std::lock_guard<std::mutex> lock(pending->lock);
            pending->result = std::move(result);
            pending->finished = true;
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        HostLookup failed;
        failed.detail = e.what();
        return failed;
    }
    std::unique_lock<std::mutex> lock(pending->lock);
    // On timeout the thread keeps running. Its result is written into pending and dropped with the
    // last reference.
    if (!pending->done.wait_for(lock, limit, [&pending] { return pending->finished; })) {
        HostLookup late;
        late.status = HostLookupStatus::TimedOut;
        return late;
    }
    return pending->result;
}

void SetHostLookupHookForTesting(HostLookupHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    // An empty hook restores the system lookup.
    if (hook)
        g_hook = std::make_shared<const HostLookupHook>(std::move(hook));
    else
        g_hook.reset();
}
