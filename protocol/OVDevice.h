#pragma once
// Client of one device's installer command service: JSON commands posted
// by HTTP to http://<address>/orb/installer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <json/value.h>

#include "platform/FailureCause.h"
#include "platform/FileIdentity.h"
#include "protocol/AppListProof.h"
#include "protocol/CommandResult.h"
#include "protocol/DeviceCredentials.h"

enum AppState : int32_t {
    APP_STATE_UNKNOWN = 0,
    APP_STATE_NOT_INSTALLED = 1,
    APP_STATE_ENABLED = 2,
    APP_STATE_DISABLED = 3,
};

// The application this tool installs, as the device numbers it.
constexpr int OV_APP_NUMBER = 56;

// Package upload: bytes per install command, the wait before asking a busy
// device again, and how many such waits in a row one chunk may take (ten
// minutes) before the installation is given up.
constexpr std::size_t INSTALL_CHUNK_BYTES = 30720;
constexpr uint32_t INSTALL_RETRY_WAIT_MS = 1000;
constexpr int INSTALL_MAX_WAITS_PER_CHUNK = 600;

// Results of OVDevice::InstallOV; the numbers are the protocol's codes, and
// those it shares with CommandResult mean the same.
enum class InstallResult : int {
    Succeeded = 0,
    LoginFailed = 1,        // the device refused the credentials
    PackageError = 3,       // no package, or it cannot be read or encoded
    FormatUnsupported = 4,  // the device stopped with "endcode" 4
    NoSpace = 5,            // the device stopped with "endcode" 3
    StorageFull = 6,        // "endcode" 2, or "errcode" 8 on install or getInstallStatus
    Failure = -1,           // reply not understood, refused, or a local failure
    HttpFailure = -3,       // the device's service could not be reached
};

// A command's result as the installation's: the same number.
constexpr InstallResult InstallResultFromCommand(CommandResult result)
{
    return static_cast<InstallResult>(CommandResultCode(result));
}

// Observes an installation's upload without changing anything on the wire.
// Called on the installing thread.
class InstallProgressObserver {
public:
    virtual ~InstallProgressObserver() = default;
    // chunksTotal is known from the file size when the upload starts.
    virtual void OnUploadStarted(const std::u16string& address, uint64_t chunksTotal) = 0;
    // After the device has taken chunk number chunksDone (1-based).
    virtual void OnChunkDone(const std::u16string& address, uint64_t chunksDone, uint64_t chunksTotal) = 0;
};

// What a device's installer service last said of itself. The versions come
// from echo, the application's state and version from the application list
// (read only with credentials); each keeps its last value read.
struct AppStatus {
    double tandrilVersion = -1.0;  // -1 until read
    double neridVersion = -1.0;
    // The same versions as the device wrote them ("3.10"), for messages;
    // empty until read. The numbers above decide.
    std::string tandrilVersionText;
    std::string neridVersionText;
    int32_t appState = APP_STATE_UNKNOWN;
    std::u16string appVersion;
};

// The result of one status query and the status it leaves.
struct AppStatusReply {
    CommandResult result = CommandResult::Success;
    AppStatus status;
    // The application list read strictly; none when no list was read (no
    // credentials, or a step before it or the command itself failed).
    std::optional<AppListProof> appList;
};

class OVDevice {
public:
    explicit OVDevice(const std::u16string& address);
    ~OVDevice() = default;
    OVDevice(const OVDevice&) = delete;
    OVDevice& operator=(const OVDevice&) = delete;

    void SetCredentials(const DeviceCredentials& credentials);

    // Command channel. Results: Success, HttpFailure, Failure.
    CommandResult HttpPost(const std::u16string& url, const std::u16string& body, std::u16string& responseText);
    CommandResult SendCommand(const Json::Value& request, Json::Value& reply);
    bool CheckCommandResult(const Json::Value& reply);
    CommandResult Nerid_echo(Json::Value& reply);

    // Log-in and access token. Results: Success, LoginFailed, Failure, HttpFailure.
    CommandResult Nerid_getAuthCredential(Json::Value& reply);
    CommandResult Nerid_getAccessTokenSeed(Json::Value& reply);
    CommandResult Nerid_getAccessToken(Json::Value& reply);
    CommandResult AcquireAccessToken(std::string& token);

    // Application list and enabling. An empty token is filled first.
    CommandResult Nerid_getApplicationList(std::string& token, Json::Value& reply);
    CommandResult Nerid_enableApp(std::string& token, Json::Value& reply);
    // Sends echo and, with credentials, reads the application list. What a
    // failed step did not read keeps its earlier value.
    AppStatusReply QueryAppStatus();
    // The first step of QueryAppStatus: echo and the two versions.
    CommandResult QueryVersions();

    // Package upload and installation. expected: the package as it was
    // when it was hashed; without it, as it is when the upload opens it. A
    // package that differs from it while it is sent is a PackageError.
    InstallResult InstallOV(const char16_t* path, const FileIdentity* expected = nullptr);
    // What InstallOV does before the upload, and nothing else: the log-in,
    // then the application list (read here also without an up-to-date
    // version). Results, WasUpToDate() and UpToDateDoubt() as InstallOV's
    // would be; Succeeded means the upload would start.
    InstallResult CheckInstall();
    CommandResult Nerid_install(Json::Value& reply, std::string& token, int32_t handle, const char* data, bool endflg);
    CommandResult Nerid_getInstallStatus(std::string& token, int32_t handle, Json::Value& reply);

    // Why the last exchange with the device failed: the transport's cause,
    // the HTTP status of a reply that was not 2xx, or the end code with
    // which the device stopped an installation. None when the last
    // exchange went through cleanly.
    const FailureCause& LastCause() const { return m_lastCause; }
    // Whether the installer service has answered any request since the
    // latest InstallOV began (false also when InstallOV never ran).
    bool ServiceAnswered() const { return m_bServiceAnswered; }

    // The application version that makes InstallOV upload nothing: after
    // its log-in, a device whose application list reports exactly this
    // text, enabled, is left as it is and InstallOV succeeds at once. Empty
    // (the default): every device is uploaded to.
    void SetUpToDateVersion(const std::u16string& version) { m_strUpToDateVersion = version; }
    // Whether the latest InstallOV found the device up to date and sent no
    // package (false also when InstallOV never ran).
    bool WasUpToDate() const { return m_bWasUpToDate; }
    // The application version the latest InstallOV read from the device
    // before it uploaded anything ("" when the application was not
    // installed); none when it read no application list (no up-to-date
    // version set, or the list could not be had).
    const std::optional<std::u16string>& VersionBefore() const { return m_versionBefore; }
    // Why the latest InstallOV (or CheckInstall), with an up-to-date version
    // set, did not take the application list as proof: none when it did,
    // or when it did not read one.
    const FailureCause& UpToDateDoubt() const { return m_upToDateDoubt; }

    // Optional; not owned. Set before InstallOV.
    void SetProgressObserver(InstallProgressObserver* observer) { m_pProgressObserver = observer; }

    std::u16string m_strAddress;
    std::u16string m_strUrl;
    DeviceCredentials m_credentials;
    int32_t m_bHasCredentials = 0;

private:
    // HttpPost with a body that is UTF-8 already.
    CommandResult PostUtf8(const std::u16string& url, std::string body, std::u16string& responseText);
    // The post itself: the reply's text goes to wideText, or, read in the
    // code page, to narrowText.
    CommandResult Post(const std::u16string& url, std::string body, std::u16string* wideText, std::string* narrowText);
    // SendCommand from the request's text.
    CommandResult SendCommandText(std::string text, Json::Value& reply);
    // A command's result from its send's: that result when the send
    // failed, else Success when the device reports success, `refused` when not.
    CommandResult CommandOutcome(CommandResult sent, const Json::Value& reply, CommandResult refused);
    // Sends a command whose first parameter object carries the access
    // token, logging in first when token is empty. Refusal Failure. With
    // dataText, the last parameter object is {"data":""} and dataText
    // (dataLength characters of base64, which JSON writes as they stand)
    // goes between its quotes, without another copy through the document.
    CommandResult SendWithToken(const char* commandName, std::string& token, Json::Value params, Json::Value& reply,
                                const char* dataText = nullptr, std::size_t dataLength = 0);

    // Upload steps of InstallOV; results as InstallOV's.
    InstallResult UploadPackage(const std::u16string& path, std::string& token, const FileIdentity* expected);
    InstallResult SendChunk(std::string& token, int32_t& handle, const char* text, std::size_t textLength, bool endflg,
                            int& waits);
    // Nerid_install with text known to be base64, of the given length.
    CommandResult SendInstall(Json::Value& reply, std::string& token, int32_t handle, const char* base64,
                              std::size_t length, bool endflg);
    InstallResult WaitForChunk(std::string& token, int32_t handle, int& waits);
    // One wait before asking a busy device again; false once the chunk has
    // used up its waits.
    bool WaitBeforeRetry(int& waits);
    // What a refused install or getInstallStatus means by its "errcode":
    // nothing when the device is busy (ask again, after a wait), Succeeded
    // (go on), StorageFull or Failure; a refusal without one gives `result`,
    // the command's own result.
    std::optional<InstallResult> RefusalOutcome(const char16_t* commandName, const Json::Value& reply,
                                                CommandResult result, int& waits);

    // Forgets what the latest InstallOV or CheckInstall found.
    void StartInstallation();
    // The log-in of InstallOV and, with an up-to-date version set (or
    // readList), the application list. Succeeded: the upload may start,
    // unless WasUpToDate().
    InstallResult PrepareUpload(std::string& token, bool readList);
    // After the log-in: reads the application list. Failed (with the
    // result InstallOV returns) when the device could not be reached or
    // refused the log-in; a list that is refused, or that proves nothing
    // (UpToDateDoubt says why), means the device is installed on.
    enum class VersionCheck { UpToDate, NotUpToDate, Failed };
    VersionCheck CheckUpToDate(std::string& token, InstallResult& failure);

    InstallProgressObserver* m_pProgressObserver = nullptr;
    AppStatus m_status;  // as the last status query or application list left it
    std::u16string m_strUpToDateVersion;
    bool m_bWasUpToDate = false;
    std::optional<std::u16string> m_versionBefore;
    FailureCause m_upToDateDoubt;
    FailureCause m_lastCause;
    bool m_bServiceAnswered = false;
};

// The path of a command's response text to the reply document, as
// SendCommand takes it: Success, or Failure when the text is not one JSON
// document (the reply is then empty).
CommandResult ReadCommandReply(const std::u16string& responseText, Json::Value& reply);
// The same from the text already read in the code page.
CommandResult ReadNarrowReply(const std::string& narrowResponse, Json::Value& reply);
// What a getApplicationList reply says of this tool's application: Success,
// or MissingField when a field is missing or of the wrong kind.
CommandResult ReadApplicationListReply(const Json::Value& reply, int32_t& appState, std::u16string& appVersion);

// True when a search for the path finds an entry (PackagePathFound).
bool FileExists(const char16_t* path);
// The host name as 8-bit text, or "" when it cannot be read.
std::string GetLocalHostName();
