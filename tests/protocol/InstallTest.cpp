/*
 * Tests of OVDevice::InstallOV against the scripted FakeDevice: the exact bytes of install and
 * getInstallStatus requests, how a package is cut into 30720-byte chunks sent as base64, and which
 * InstallResult and LastCause each device answer leads to. They also cover waits and retries on
 * busy answers, enabling the application after a new log-in, and the refusal of packages that are
 * missing, not regular files, or changed while being sent. Custom answers are set with AnswerFirst
 * or device->On and then cleared with On(command, nullptr). They stay on the same device across
 * InstallOV calls. Waits go into the fixture's sleeps list instead of being slept, except in
 * RealOneSecondWait.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>

#include "FakeDevice.h"
#include "ProtocolFixture.h"
#include "foundation/Encoding.h"
#include "foundation/Settings.h"
#include "platform/FileIdentity.h"
#include "platform/Sleep.h"
#include "protocol/CommandDocument.h"

namespace {

class InstallTest : public DeviceTest {
protected:
    // The base setup runs first and provides device and client; then credentials are given so that
    // every InstallOV can log in.
    void SetUp() override
    {
        DeviceTest::SetUp();
        GiveCredentials();
    }

    // Answers the first `count` requests of a command with `text`, then
    // as the device would.
    void AnswerFirst(const std::string& command, int count, std::string text)
    {
        // The counter lives in a shared atomic because the handler runs on the service's threads
        // and is copied into a std::function. After `count` answers the handler falls back to
        // DefaultReply, so an install still takes its chunk.
        auto seen = std::make_shared<std::atomic<int>>(0);
        device->On(command, [this, command, count, text, seen](const Json::Value& request) {
            if ((*seen)++ < count)
                return text;
            return device->DefaultReply(command, request);
        });
    }

    std::vector<RecordedRequest> Installs() const { return device->RequestsFor("install"); }
    std::vector<RecordedRequest> Statuses() const { return device->RequestsFor("getInstallStatus"); }
};

// The parameter is taken by value and returned changed, so calls can be nested as With(With(...)).
Json::Value With(Json::Value param, const char* key, Json::Value value)
{
    param[key] = value;
    return param;
}

// The three commands of one log-in, in the order the device records them.
const std::vector<std::string> kLogIn = {"getAuthCredential", "getAccessTokenSeed", "getAccessToken"};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(InstallTest, RequestBytesOfInstallAndStatus)
{
    TempPackage package("abc");
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Succeeded);
    ASSERT_EQ(Installs().size(), 1u);
    // "abc" fits in one chunk, so the only install has endflg true and the starting handle -1. Its
    // data is the base64 "YWJj", and the body ends with a line feed.
    EXPECT_EQ(Installs()[0].body,
              "{\"command\":[{\"commandName\":\"install\"},{\"commandParam\":[{\"accessToken\":\"tok-Abc123\","
              "\"endflg\":true,\"handle\":-1},{\"data\":\"YWJj\"}]}]}\n");
    ASSERT_EQ(Statuses().size(), 1u);
    // The status query carries the handle the fake device gave out, which starts at 1000.
    EXPECT_EQ(Statuses()[0].body,
              "{\"command\":[{\"commandName\":\"getInstallStatus\"},{\"commandParam\":[{\"accessToken\":"
              "\"tok-Abc123\",\"handle\":1000}]}]}\n");
    // After the upload, a second log-in and getApplicationList check the application's state.
    // Since the default list shows it enabled, no enableApp follows.
    EXPECT_EQ(device->Commands(),
              Concat({kLogIn, {"install", "getInstallStatus", "echo"}, kLogIn, {"getApplicationList"}}));
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(InstallTest, InstallBodiesAreWhatTheJsonWriterWrites)
{
    // The chunk text goes into the request without the document; the bytes
    // must be the writer's all the same, for every base64 character.
    const auto expected = [](const std::string& data, bool endflg, int32_t handle) {
        // This builds the request the way the JSON writer does, to compare it with bodies the
        // client builds without the writer.
        Json::Value control(Json::objectValue);
        control["accessToken"] = "tok-Abc123";
        control["endflg"] = endflg;
        control["handle"] = handle;
        Json::Value chunk(Json::objectValue);
        chunk["data"] = data;
        Json::Value params(Json::arrayValue);
        params.append(control);
        params.append(chunk);
        return WriteCompactJson(MakeCommandRequest("install", params));
    };
    std::string allBytes;
    // Bytes 0 to 255 plus three more make the base64 text hold '+' and '/', and '/' is a character
    // a JSON writer is allowed to escape.
    for (int i = 0; i < 256; ++i)
        allBytes.push_back(static_cast<char>(i));
    allBytes += "\xfb\xff\xbf";
    TempPackage package(allBytes);
    ASSERT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Succeeded);
    ASSERT_EQ(Installs().size(), 1u);
    const std::string data = FakeDevice::Param(Installs()[0].document, 1)["data"].asString();
    EXPECT_NE(data.find('+'), std::string::npos);
    EXPECT_NE(data.find('/'), std::string::npos);
    EXPECT_EQ(Installs()[0].body, expected(data, true, -1));

    // Text that is not base64 still goes through the writer's escapes.
    std::string token = "tok-Abc123";
    Json::Value reply;
    // The direct call with a quote and a backslash checks escaping. The next call passes nullptr
    // data, which must be written as an empty string.
    EXPECT_EQ(client->Nerid_install(reply, token, 7, "a\"b\\c", false), CommandResult::Success);
    EXPECT_EQ(Installs().back().body, expected("a\"b\\c", false, 7));
    EXPECT_EQ(client->Nerid_install(reply, token, 8, nullptr, true), CommandResult::Success);
    EXPECT_EQ(Installs().back().body, expected("", true, 8));
}

TEST_F(InstallTest, ChunkBoundaries)
{
    struct Case {
        std::size_t size;
        std::size_t chunks;
    } cases[] = {{1, 1}, {30720, 1}, {30721, 2}, {61440, 2}, {3 * 1024 * 1024 + 5, 103}};
    for (const Case& c : cases) {
        const std::size_t installsBefore = Installs().size();
        const std::size_t statusesBefore = Statuses().size();
        // Using the size as the seed gives each case different bytes.
        const std::string bytes = PackageBytes(c.size, static_cast<uint32_t>(c.size));
        // Uploaded() gathers data over the whole test, so only the part added by this install is
        // hashed.
        const std::string uploadedBefore = device->Uploaded();
        TempPackage package(bytes);
        ASSERT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Succeeded) << c.size;

        const std::vector<RecordedRequest> installs = Installs();
        const std::vector<RecordedRequest> statuses = Statuses();
        ASSERT_EQ(installs.size() - installsBefore, c.chunks) << c.size;
        ASSERT_EQ(statuses.size() - statusesBefore, c.chunks) << c.size;
        for (std::size_t k = 0; k < c.chunks; ++k) {
            const Json::Value control = FakeDevice::Param(installs[installsBefore + k].document, 0);
            EXPECT_EQ(control["endflg"].asBool(), k + 1 == c.chunks) << c.size << " chunk " << k;
            // Each chunk after the first carries the handle that the previous status query used.
            const int32_t expectedHandle =
                k == 0 ? -1 : FakeDevice::Param(statuses[statusesBefore + k - 1].document, 0)["handle"].asInt();
            EXPECT_EQ(control["handle"].asInt(), expectedHandle) << c.size << " chunk " << k;
            const std::string data = FakeDevice::Param(installs[installsBefore + k].document, 1)["data"].asString();
            // A full chunk is 30720 / 3 × 4 = 40960 base64 characters. The last one is the rest
            // rounded up to groups of 4, for example 1 byte gives 4.
            EXPECT_EQ(data.size(), k + 1 < c.chunks ? 40960u : ((c.size - k * 30720) + 2) / 3 * 4);
        }
        EXPECT_EQ(Sha256Hex(device->Uploaded().substr(uploadedBefore.size())), Sha256Hex(bytes)) << c.size;
    }
}

TEST_F(InstallTest, OutcomesOfDeviceAnswers)
{
    // With `failure` as the base, the table below builds refusals that differ in errcode.
    const Json::Value failure = Refused();
    struct Case {
        const char* name;
        const char* command;
        std::string text;
        InstallResult expected;
    } cases[] = {
        {"install: no space", "install", ReplyText(With(failure, "errcode", 8)), InstallResult::StorageFull},
        {"install: other errcode", "install", ReplyText(With(failure, "errcode", 5)), InstallResult::Failure},
        {"install: refused without errcode", "install", ReplyText(failure), InstallResult::Failure},
        {"install: accepted without handle", "install", ReplyText(Success()), InstallResult::Failure},
        {"install: handle as text", "install", ReplyText(With(Success(), "handle", "7")), InstallResult::Failure},
        {"install: not JSON", "install", "<html>500</html>", InstallResult::Failure},
        {"install: errcode 0 goes on", "install", ReplyText(With(failure, "errcode", 0)), InstallResult::Succeeded},
        {"status missing", "getInstallStatus", ReplyText(Success()), InstallResult::Failure},
        {"stopped, endcode 2", "getInstallStatus", ReplyText(With(With(Success(), "status", 1), "endcode", 2)),
         InstallResult::StorageFull},
        {"stopped, endcode 3", "getInstallStatus", ReplyText(With(With(Success(), "status", 1), "endcode", 3)),
         InstallResult::NoSpace},
        {"stopped, endcode 4", "getInstallStatus", ReplyText(With(With(Success(), "status", 1), "endcode", 4)),
         InstallResult::FormatUnsupported},
        {"stopped, endcode 1", "getInstallStatus", ReplyText(With(With(Success(), "status", 1), "endcode", 1)),
         InstallResult::Failure},
        {"stopped, no endcode", "getInstallStatus", ReplyText(With(Success(), "status", 1)), InstallResult::Failure},
        {"status 3 counts as taken", "getInstallStatus", ReplyText(With(Success(), "status", 3)),
         InstallResult::Succeeded},
        {"status refused: no space", "getInstallStatus", ReplyText(With(failure, "errcode", 8)),
         InstallResult::StorageFull},
        {"status refused: errcode 0", "getInstallStatus", ReplyText(With(failure, "errcode", 0)),
         InstallResult::Succeeded},
        {"status refused: other errcode", "getInstallStatus", ReplyText(With(failure, "errcode", 2)),
         InstallResult::Failure},
        {"status refused without errcode", "getInstallStatus", ReplyText(failure), InstallResult::Failure},
        {"log-in refused", "getAccessToken", ReplyText(failure), InstallResult::LoginFailed},
        {"status cut short", "getInstallStatus", ReplyText(With(failure, "errcode", 7)).substr(0, 60),
         InstallResult::Failure},
    };
    TempPackage package(PackageBytes(100));
    for (const Case& c : cases) {
        const std::size_t installsBefore = Installs().size();
        // 1000 answers are more than any single run asks for, so the text answers every request of
        // that command until it is cleared.
        AnswerFirst(c.command, 1000, c.text);
        EXPECT_EQ(client->InstallOV(package.path().c_str()), c.expected) << c.name;
        device->On(c.command, nullptr);
        // A refused install with errcode 0 brings no handle, so the status query goes out with -1.
        if (std::string(c.name) == "install: errcode 0 goes on") {
            // The wait carries the handle unchanged.
            EXPECT_EQ(FakeDevice::Param(Statuses().back().document, 0)["handle"].asInt(), -1);
        }
        // A failed log-in must stop the run before any chunk is sent.
        if (c.expected == InstallResult::LoginFailed) {
            EXPECT_EQ(Installs().size(), installsBefore) << c.name;
        }
    }
    // None of these answers leads to a wait: the errcode 7 answer is cut short, so it is never
    // read as busy.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(InstallTest, AStoppedInstallationKeepsTheDevicesEndCode)
{
    TempPackage package(PackageBytes(100));
    // Even the unknown end code 77 is kept as the cause, and the service still counts as having
    // answered.
    for (int endcode : {1, 2, 3, 4, 77}) {
        AnswerFirst("getInstallStatus", 1000, ReplyText(With(With(Success(), "status", 1), "endcode", endcode)));
        EXPECT_NE(client->InstallOV(package.path().c_str()), InstallResult::Succeeded);
        EXPECT_EQ(client->LastCause(), FailureCause::Of(FailureKind::DeviceEndCode, endcode)) << endcode;
        EXPECT_TRUE(client->ServiceAnswered());
    }
    // A clean installation after a failed one leaves no cause behind.
    device->On("getInstallStatus", nullptr);
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Succeeded);
    EXPECT_FALSE(client->LastCause());
}

TEST_F(InstallTest, AServiceThatNeverAnsweredIsToldFromOneThatFailedLater)
{
    TempPackage package(PackageBytes(100));
    // Destroying the fake device closes its service, so the connection is refused. ServiceAnswered
    // then tells this case apart from a service that answered and failed later.
    device.reset();  // nothing listens any more
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::HttpFailure);
    EXPECT_EQ(client->LastCause(), FailureCause::Of(FailureKind::Refused));
    EXPECT_FALSE(client->ServiceAnswered());
}

TEST_F(InstallTest, BusyDeviceIsAskedAgainOneSecondApart)
{
    const Json::Value busy = With(Refused(), "errcode", 7);
    // 30721 bytes make two chunks, so a busy first chunk is repeated before the second chunk goes
    // out.
    TempPackage package(PackageBytes(30721));

    AnswerFirst("install", 2, ReplyText(busy));
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Succeeded);
    std::vector<RecordedRequest> installs = Installs();
    ASSERT_EQ(installs.size(), 4u);  // the first chunk three times, then the second
    EXPECT_EQ(installs[0].body, installs[1].body);
    EXPECT_EQ(installs[1].body, installs[2].body);
    EXPECT_EQ(sleeps, (std::vector<uint32_t> {1000, 1000}));
    // The install handler is cleared here. The later AnswerFirst calls each replace the
    // getInstallStatus handler, which falls back to the default answer once its count is used up.
    device->On("install", nullptr);

    sleeps.clear();
    AnswerFirst("getInstallStatus", 3, ReplyText(With(Success(), "status", 2)));
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Succeeded);
    EXPECT_EQ(sleeps, (std::vector<uint32_t> {1000, 1000, 1000}));

    sleeps.clear();
    // A busy refusal (errcode 7) of a status query also waits one second.
    AnswerFirst("getInstallStatus", 1, ReplyText(busy));
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Succeeded);
    EXPECT_EQ(sleeps, (std::vector<uint32_t> {1000}));
}

TEST_F(InstallTest, EndlessBusyAnswersEndTheInstallation)
{
    // Each command answers busy forever. The run must give up after INSTALL_MAX_WAITS_PER_CHUNK
    // waits and write the log line that names 600 waits.
    const struct {
        const char* command;
        Json::Value param;
    } cases[] = {
        {"install", With(Refused(), "errcode", 7)},
        {"getInstallStatus", With(Success(), "status", 2)},
    };
    TempPackage package(PackageBytes(10));
    for (const auto& c : cases) {
        LogCapture log;
        sleeps.clear();
        const std::string text = ReplyText(c.param);
        device->On(c.command, [text](const Json::Value&) { return text; });
        EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Failure) << c.command;
        EXPECT_EQ(sleeps.size(), static_cast<std::size_t>(INSTALL_MAX_WAITS_PER_CHUNK)) << c.command;
        EXPECT_NE(log.Text().find("still busy after 600 waits for one chunk; giving up."), std::string::npos);
        device->On(c.command, nullptr);
    }
}

TEST_F(InstallTest, RealOneSecondWait)
{
    // An empty hook lets the wait really sleep, so the elapsed time must be at least 950 ms.
    SetSleepHookForTesting({});
    AnswerFirst("getInstallStatus", 1, ReplyText(With(Success(), "status", 2)));
    TempPackage package("x");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Succeeded);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
}

TEST_F(InstallTest, DisabledApplicationIsEnabledAfterAFreshLogIn)
{
    TempPackage package("abc");
    // The edit goes through Change because the service may be running while the answer changes.
    device->Change([](FakeDevice& d) { d.appList[0]["enable"] = false; });
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Succeeded);
    EXPECT_EQ(
        device->Commands(),
        Concat(
            {kLogIn, {"install", "getInstallStatus", "echo"}, kLogIn, {"getApplicationList"}, kLogIn, {"enableApp"}}));

    // The enabling's result becomes the installation's result.
    device->On("enableApp", [](const Json::Value&) { return ReplyText(Refused()); });
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Failure);

    // The status query's own failure never does; only the state decides: a
    // list that cannot be read leaves the state as it was (disabled)...
    device->On("getApplicationList", [](const Json::Value&) { return std::string("garbage"); });
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Failure);  // enableApp still refused
    // ...and one without "num" (error 2) reads as not installed.
    device->On("getApplicationList", [](const Json::Value&) { return ReplyText(Success()); });
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Succeeded);
}

TEST_F(InstallTest, PackagesThatCannotBeSentAreRefused)
{
    // A path of ".d" next to the package gives a folder that exists but is not a file.
    TempPackage empty("");
    const std::string folder = empty.nativePath() + ".d";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::u16string widePath(folder.begin(), folder.end());

    // A null, missing or empty package is refused before any request is sent.
    EXPECT_EQ(client->InstallOV(nullptr), InstallResult::PackageError);
    EXPECT_EQ(client->InstallOV(u"/nonexistent/vx/package.bin"), InstallResult::PackageError);
    EXPECT_EQ(client->InstallOV(empty.path().c_str()), InstallResult::PackageError);
    EXPECT_TRUE(device->Requests().empty());
    // A folder exists, and fails only when opened, after the log-in.
    EXPECT_EQ(client->InstallOV(widePath.c_str()), InstallResult::PackageError);
    EXPECT_EQ(device->Commands(), kLogIn);
    // The test made the folder, so it removes it here.
    rmdir(folder.c_str());
}

TEST_F(InstallTest, AFifoInThePackagesPlaceIsRefusedWithoutWaiting)
{
    // It passes the check before the log-in (it exists), and then stands
    // where the package is opened: without a writer an open would wait.
    TempPackage package("x");
    const std::string fifo = package.nativePath() + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::u16string widePath(fifo.begin(), fifo.end());
    // The FIFO is refused without an install request; opening it the way a file is opened would
    // block for lack of a writer.
    EXPECT_EQ(client->InstallOV(widePath.c_str()), InstallResult::PackageError);
    EXPECT_TRUE(Installs().empty());
    unlink(fifo.c_str());
}

// A package that changes while it is sent, in any way, fails: the device
// would get bytes other than those the run hashed. The change comes while
// the device takes chunk `atChunk` of three, so the last case is caught by
// the check at the end.
TEST_F(InstallTest, APackageChangedDuringTheUploadIsAPackageError)
{
    using Change = std::function<bool(const std::string& path)>;
    // The function returns true only if the 4-byte write and the close both succeed. A failed open
    // leaves fd at -1, so close fails and the result is false.
    const auto rewriteAt = [](off_t offset) {
        return [offset](const std::string& path) {
            const int fd = ::open(path.c_str(), O_WRONLY);
            const bool written = fd >= 0 && ::pwrite(fd, "XXXX", 4, offset) == 4;
            return ::close(fd) == 0 && written;
        };
    };
    const auto cutTo = [](off_t size) {
        return [size](const std::string& path) { return truncate(path.c_str(), size) == 0; };
    };
    struct Case {
        const char* name;
        int atChunk;
        Change change;
        std::size_t installsSent;
    } const cases[] = {
        {"cut inside the next chunk", 1, cutTo(40000), 1},
        {"cut to the chunk's end", 1, cutTo(30720), 1},
        {"cut to nothing", 1, cutTo(0), 1},
        {"grown", 1, [](const std::string& path) { return bool(std::ofstream(path, std::ios::app) << "more"); }, 1},
        {"same size, unsent bytes rewritten", 1, rewriteAt(70000), 1},
        {"same size, sent bytes rewritten", 2, rewriteAt(10), 2},
        {"mode changed only", 1, [](const std::string& path) { return chmod(path.c_str(), 0600) == 0; }, 1},
        {"rewritten while the last chunk is sent", 3, rewriteAt(10), 3},
    };
    for (const Case& c : cases) {
        // 2 × 30720 + 100 bytes make three chunks, so atChunk 3 is the last one.
        TempPackage package(PackageBytes(2 * 30720 + 100));
        const std::string path = package.nativePath();
        const std::size_t installsBefore = Installs().size();
        auto seen = std::make_shared<int>(0);
        // c is captured by reference. This holds only because the handler is cleared at the end of
        // the same iteration. If the change cannot be made, the reply "change failed" makes the
        // install fail.
        device->On("install", [this, path, &c, seen](const Json::Value& request) {
            if (++*seen == c.atChunk && !c.change(path))
                return std::string("change failed");
            return device->DefaultReply("install", request);
        });
        EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::PackageError) << c.name;
        EXPECT_EQ(client->LastCause(), FailureCause::Of(FailureKind::PackageChanged)) << c.name;
        device->On("install", nullptr);
        const std::vector<RecordedRequest> installs = Installs();
        // Each change made during chunk k must stop the run before chunk k+1 is sent.
        EXPECT_EQ(installs.size() - installsBefore, c.installsSent) << c.name;
        // Having no getApplicationList at the end shows that the run never went on to check the
        // installed application.
        EXPECT_FALSE(device->Commands().back() == "getApplicationList") << c.name << ": not reported installed";
    }
}

// The identity the run took when it hashed the package: a package changed
// between the hash and the upload is not sent at all; an unchanged one is
// sent byte for byte.
TEST_F(InstallTest, PackageIsSentOnlyAsItWasHashed)
{
    TempPackage package(PackageBytes(30721));
    FileIdentity hashed;
    // The identity is taken before the install, and the same one is passed in both calls.
    ASSERT_TRUE(FileIdentityOfPath(package.nativePath(), hashed));
    const std::string uploadedBefore = device->Uploaded();
    EXPECT_EQ(client->InstallOV(package.path().c_str(), &hashed), InstallResult::Succeeded);
    EXPECT_EQ(Sha256Hex(device->Uploaded().substr(uploadedBefore.size())), Sha256Hex(PackageBytes(30721)));

    // Only the mode changes, yet the identity no longer matches, so nothing is sent.
    ASSERT_EQ(chmod(package.nativePath().c_str(), 0600), 0);
    const std::size_t installsBefore = Installs().size();
    EXPECT_EQ(client->InstallOV(package.path().c_str(), &hashed), InstallResult::PackageError);
    EXPECT_EQ(Installs().size(), installsBefore);
}

class RecordingObserver : public InstallProgressObserver {
public:
    void OnUploadStarted(const std::u16string& address, uint64_t chunksTotal) override
    {
        events.push_back("start " + std::to_string(chunksTotal) + " " + std::string(address.begin(), address.end()));
    }
    void OnChunkDone(const std::u16string&, uint64_t chunksDone, uint64_t chunksTotal) override
    {
        events.push_back(std::to_string(chunksDone) + "/" + std::to_string(chunksTotal));
    }
    std::vector<std::string> events;
};

TEST_F(InstallTest, ObserverSeesEveryChunkWithoutChangingTheWire)
{
    RecordingObserver observer;
    client->SetProgressObserver(&observer);
    // 61441 = 2 × 30720 + 1 bytes make 3 chunks. The observer gets one start event and then one
    // event per chunk.
    TempPackage package(PackageBytes(61441));
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Succeeded);
    EXPECT_EQ(observer.events, (std::vector<std::string> {"start 3 " + address(), "1/3", "2/3", "3/3"}));
    EXPECT_EQ(Installs().size(), 3u);
}

TEST_F(InstallTest, LogTracesBuffersAndHoldsNoSecret)
{
    LogCapture log;
    DebugSettings.debugMode = DEBUG_MODE_FILE | DEBUG_MODE_MEMORY;
    GiveCredentials(u"admin", u"Pq7#zz", u"Rm!4x");
    TempPackage package(PackageBytes(40000));
    EXPECT_EQ(client->InstallOV(package.path().c_str()), InstallResult::Succeeded);
    const std::string text = log.Text();
    // The read buffer holds one chunk of 30720 bytes. The base64 buffer is one more than the 40960
    // characters of a full chunk.
    EXPECT_NE(text.find("AllocMemWithComment: (OVDevice::InstallOV(): pReadBuf) size: 30720"), std::string::npos);
    EXPECT_NE(text.find("AllocMemWithComment: (OVDevice::InstallOV(): pBase64Buf) size: 40961"), std::string::npos);
    EXPECT_NE(text.find("FreeMemWithComment: (OVDevice::InstallOV(): pReadBuf)"), std::string::npos);
    // The device's credential and token, both PINs and the hash of the admin PIN must all be
    // absent from the log.
    for (const std::string& secret :
         {device->credential, device->accessToken, std::string("Pq7#zz"), std::string("Rm!4x"), Sha256Hex("Pq7#zz")})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

}  // namespace
