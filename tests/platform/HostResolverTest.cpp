// The bounded host lookup, through the hook: no test asks a name server.
#include "platform/HostResolver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using namespace std::chrono_literals;

struct HookScope {
    explicit HookScope(HostLookupHook hook) { SetHostLookupHookForTesting(std::move(hook)); }
    ~HookScope() { SetHostLookupHookForTesting(nullptr); }
};

TEST(HostResolverTest, AddressesComeSortedAndOnce)
{
    HookScope scope([](const std::string& name) {
        HostLookup found;
        found.status = name == "printers.lab" ? HostLookupStatus::Found : HostLookupStatus::NotFound;
        if (found.status == HostLookupStatus::Found)
            found.addresses = {0x0A000009, 0x0A000002, 0x0A000009};
        return found;
    });
    const HostLookup found = ResolveHostIPv4("printers.lab", 5s);
    EXPECT_EQ(HostLookupStatus::Found, found.status);
    EXPECT_EQ((std::vector<uint32_t> {0x0A000002, 0x0A000009}), found.addresses);
    EXPECT_EQ(HostLookupStatus::NotFound, ResolveHostIPv4("nowhere.lab", 5s).status);
}

// A resolver that never answers costs the limit, not the caller's run.
TEST(HostResolverTest, ALookupThatHangsEndsAtTheLimit)
{
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        bool left = false;
    };
    auto gate = std::make_shared<Gate>();
    HookScope scope([gate](const std::string&) {
        std::unique_lock<std::mutex> lock(gate->lock);
        gate->changed.wait(lock, [&] { return gate->open; });
        gate->left = true;
        gate->changed.notify_all();
        return HostLookup {HostLookupStatus::Found, {1}, ""};
    });
    EXPECT_EQ(HostLookupStatus::TimedOut, ResolveHostIPv4("slow.lab", 50ms).status);
    // The lookup left behind ends once its resolver answers.
    std::unique_lock<std::mutex> lock(gate->lock);
    gate->open = true;
    gate->changed.notify_all();
    EXPECT_TRUE(gate->changed.wait_for(lock, 10s, [&] { return gate->left; }));
}

// The system's resolver reads a numeric name without asking anyone: its
// answer is unpacked in host order.
TEST(HostResolverTest, TheSystemLookupUnpacksIPv4Addresses)
{
    const HostLookup found = ResolveHostIPv4("127.0.0.9", 5s);
    ASSERT_EQ(HostLookupStatus::Found, found.status) << found.detail;
    EXPECT_EQ((std::vector<uint32_t> {0x7F000009}), found.addresses);
}

}  // namespace
