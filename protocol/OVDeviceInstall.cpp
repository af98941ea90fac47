// Package upload and installation.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "foundation/Encoding.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "platform/Sleep.h"
#include "protocol/CommandDocument.h"
#include "protocol/OVDevice.h"
#include "protocol/PackageFile.h"

namespace {

// A block from the tracked allocator, given back when it goes out of scope.
class TrackedBlock {
public:
    // The comment is kept so the block is freed under the same comment it was allocated with. A
    // failed allocation leaves a null block: the destructor skips it and operator bool reports
    // false. Copying is deleted so each block is freed once.
    TrackedBlock(const char16_t* comment, std::size_t size)
        : m_comment(comment), m_pBlock(AllocMemWithComment(comment, size)) {}
    ~TrackedBlock() { if (m_pBlock) FreeMemWithComment(m_comment, m_pBlock); }
    TrackedBlock(const TrackedBlock&) = delete;
    TrackedBlock& operator=(const TrackedBlock&) = delete;
    explicit operator bool() const { return m_pBlock != nullptr; }
    template <class T> T* as() const { return static_cast<T*>(m_pBlock); }
private:
    const char16_t* m_comment;
    void* m_pBlock;
};

// False when stat fails or the path is not a regular file, so only a regular file of size 0 is
// refused here. Other paths reach UploadPackage, which checks the size again.
bool IsEmptyRegularFile(const std::u16string& path)
{
    struct stat info {};
    return stat(PackagePathToNative(path).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

// An empty text passes, since all_of over no characters is true.
bool IsBase64Text(const char* text, std::size_t length)
{
    return std::all_of(text, text + length, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '/' || c == '=';
    });
}

// True when the JSON writer puts the text between quotes as it stands:
// printable ASCII without a quote or a backslash.
bool WritesAsItStands(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}

// A number as the JSON writer writes an int.
void AppendInt(std::string& out, int32_t value)
{
    // 16 bytes hold any int32_t; the longest, -2147483648, has 11 characters.
    char digits[16];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, r.ptr);
}

}  // namespace

// Any entry that stat finds counts, a directory included. A null path, or one whose native form is
// empty, gives false.
bool FileExists(const char16_t* path)
{
    if (!path) return false;
    const std::string native = PackagePathToNative(path);
    struct stat info {};
    return !native.empty() && stat(native.c_str(), &info) == 0;
}

// Base64 text takes the direct route of SendInstall; a null data counts as the empty text, which
// passes. Other text is put in a document so the writer escapes it.
int OVDevice::Nerid_install(Json::Value& reply, std::string& token, int32_t handle, const char* data, bool endflg)
{
    const char* text = data ? data : "";
    const std::size_t length = std::strlen(text);
    if (IsBase64Text(text, length)) return SendInstall(reply, token, handle, text, length, endflg);

    Json::Value control(Json::objectValue);
    control["endflg"] = endflg;
    control["handle"] = handle;
    Json::Value chunk(Json::objectValue);
    chunk["data"] = text;
    Json::Value params(Json::arrayValue);
    params.append(control);
    params.append(std::move(chunk));
    return SendWithToken("install", token, std::move(params), reply);
}

int OVDevice::SendInstall(Json::Value& reply, std::string& token, int32_t handle, const char* base64,
                          std::size_t length, bool endflg)
{
    if (token.empty()) {
        const int rc = AcquireAccessToken(token);
        if (rc != 0) return rc;
    }
    // A token that needs escapes goes through the document route, which escapes it, and the base64
    // is spliced into the empty data field. The hand-written text below is used only when the
    // token can sit between quotes unchanged.
    if (!WritesAsItStands(token)) {
        Json::Value control(Json::objectValue);
        control["endflg"] = endflg;
        control["handle"] = handle;
        Json::Value chunk(Json::objectValue);
        chunk["data"] = "";
        Json::Value params(Json::arrayValue);
        params.append(control);
        params.append(std::move(chunk));
        return SendWithToken("install", token, std::move(params), reply, base64, length);
    }
    // The writer's text, written directly: one of these goes out per 30 KiB
    // chunk, and base64 text needs no escapes in JSON.
    static constexpr char kHead[] = "{\"command\":[{\"commandName\":\"install\"},{\"commandParam\":[{\"accessToken\":\"";
    static constexpr char kTail[] = "\"}]}]}\n";
    std::string text;
    // 64 covers the fragment between token and data: at most 26 characters for the flag text, 11
    // for the handle and 11 for the data key.
    text.reserve(sizeof kHead + token.size() + 64 + length + sizeof kTail);
    text.append(kHead, sizeof kHead - 1).append(token);
    text.append(endflg ? "\",\"endflg\":true,\"handle\":" : "\",\"endflg\":false,\"handle\":");
    AppendInt(text, handle);
    text.append("},{\"data\":\"").append(base64, length).append(kTail, sizeof kTail - 1);
    const int rc = SendCommandText(std::move(text), reply);
    if (rc != 0) return rc;
    return CheckCommandResult(reply) ? 0 : -1;
}

int OVDevice::Nerid_getInstallStatus(std::string& token, int32_t handle, Json::Value& reply)
{
    if (token.empty()) {
        const int rc = AcquireAccessToken(token);
        if (rc != 0) return rc;
    }
    if (!WritesAsItStands(token)) {
        Json::Value param(Json::objectValue);
        param["handle"] = handle;
        Json::Value params(Json::arrayValue);
        params.append(param);
        return SendWithToken("getInstallStatus", token, std::move(params), reply);
    }
    // Asked once per chunk: the writer's text, written directly.
    static constexpr char kHead[] =
        "{\"command\":[{\"commandName\":\"getInstallStatus\"},{\"commandParam\":[{\"accessToken\":\"";
    std::string text;
    // 32 covers the handle key text (11 characters), up to 11 digits and the closing }]}]}\n (6).
    text.reserve(sizeof kHead + token.size() + 32);
    text.append(kHead, sizeof kHead - 1).append(token).append("\",\"handle\":");
    AppendInt(text, handle);
    text.append("}]}]}\n");
    const int rc = SendCommandText(std::move(text), reply);
    if (rc != 0) return rc;
    return CheckCommandResult(reply) ? 0 : -1;
}

// waits counts the sleeps for one chunk, in SendChunk and WaitForChunk together. With 600 allowed
// at 1000 ms each, a chunk may wait about ten minutes before this returns false and the
// installation fails.
bool OVDevice::WaitBeforeRetry(int& waits)
{
    if (waits >= INSTALL_MAX_WAITS_PER_CHUNK) {
        WriteLog(u"OVDevice::InstallOV(): %s still busy after %d waits for one chunk; giving up.\n", m_strAddress,
                 waits);
        return false;
    }
    ++waits;
    SleepMilliseconds(INSTALL_RETRY_WAIT_MS);
    return true;
}

// errcode 7 (busy) gives ASK_AGAIN after a wait, or -1 once the waits are used up. 0 is taken as
// success, 8 becomes 6 (StorageFull) and any other code gives -1. Without an errcode, the
// command's own result, such as a transport failure, passes through unchanged.
int OVDevice::RefusalOutcome(const char16_t* commandName, const Json::Value& reply, int result, int& waits)
{
    const std::optional<int32_t> errcode = ReadReplyInt(reply, "errcode");
    if (!errcode) return result;
    switch (*errcode) {
    case 7:  // busy
        return WaitBeforeRetry(waits) ? ASK_AGAIN : -1;
    case 0:
        return 0;
    case 8:
        WriteLog(u"OVDevice::InstallOV(): %s has no space for the package.\n", m_strAddress);
        return 6;
    default:
        WriteLog(u"OVDevice::InstallOV(): %s refused %s, errcode %d.\n", m_strAddress, commandName, *errcode);
        return -1;
    }
}

int OVDevice::SendChunk(std::string& token, int32_t& handle, const char* text, std::size_t textLength, bool endflg,
                        int& waits)
{
    // Resends the same chunk with the same handle while the device is busy. On acceptance, the
    // reply's handle replaces the caller's, so the next chunk and the status polls name what the
    // device returned. The first chunk goes out with -1.
    for (;;) {
        Json::Value reply;
        const int rc = SendInstall(reply, token, handle, text, textLength, endflg);
        if (rc == 0) {
            const std::optional<int32_t> newHandle = ReadReplyInt(reply, "handle");
            if (!newHandle) return -1;
            handle = *newHandle;
            return 0;
        }
        // The same chunk again while the device is busy.
        const int outcome = RefusalOutcome(u"install", reply, rc, waits);
        if (outcome != ASK_AGAIN) return outcome;
    }
}

// Polls getInstallStatus for the chunk just sent. Status 2 means still working and costs a wait.
// Status 1 means the device stopped, mapped by endcode (2 to 6, 3 to 5, 4 to 4, anything else or
// none to -1). Any other status counts as the chunk done.
int OVDevice::WaitForChunk(std::string& token, int32_t handle, int& waits)
{
    for (;;) {
        Json::Value reply;
        const int rc = Nerid_getInstallStatus(token, handle, reply);
        if (rc != 0) {
            const int outcome = RefusalOutcome(u"getInstallStatus", reply, rc, waits);
            if (outcome != ASK_AGAIN) return outcome;
            continue;
        }
        const std::optional<int32_t> status = ReadReplyInt(reply, "status");
        if (!status) return -1;
        if (*status == 2) {  // still working on the chunk
            if (!WaitBeforeRetry(waits)) return -1;
            continue;
        }
        if (*status != 1) return 0;
        const std::optional<int32_t> endcode = ReadReplyInt(reply, "endcode");
        WriteLog(u"OVDevice::InstallOV(): %s stopped the installation, endcode %d.\n", m_strAddress,
                 endcode ? *endcode : -1);
        if (!endcode) return -1;
        switch (*endcode) {
        case 2: return 6;
        case 3: return 5;
        case 4: return 4;
        default: return -1;
        }
    }
}

int OVDevice::UploadPackage(const std::u16string& path, std::string& token)
{
    PackageFile file;
    if (!file.Open(path)) {
        WriteLog(u"OVDevice::InstallOV(): cannot open the package %s.\n", path);
        return 3;
    }
    const TrackedBlock readBuf(u"OVDevice::InstallOV(): pReadBuf", INSTALL_CHUNK_BYTES);
    const TrackedBlock textBuf(u"OVDevice::InstallOV(): pBase64Buf", BASE64_TEXT_BUFFER_SIZE);
    if (!readBuf || !textBuf) {
        WriteLog(u"OVDevice::InstallOV(): no memory for the upload buffers.\n");
        return -1;
    }
    unsigned char* const pReadBuf = readBuf.as<unsigned char>();
    char* const pBase64Buf = textBuf.as<char>();

    const uint64_t length = file.Size();
    if (length == 0) {
        WriteLog(u"OVDevice::InstallOV(): the package %s is empty.\n", path);
        return 3;
    }
    // Rounds up: a 30721-byte package gives (30721 + 30719) / 30720 = 2 chunks, the second holding
    // one byte.
    const uint64_t chunksTotal = (length + INSTALL_CHUNK_BYTES - 1) / INSTALL_CHUNK_BYTES;
    if (m_pProgressObserver) m_pProgressObserver->OnUploadStarted(m_strAddress, chunksTotal);

    // The chunk with the end flag goes out only once every byte of the size
    // fixed at opening has been read: a file that shrinks meanwhile is a
    // package error, never a complete upload.
    int32_t handle = -1;
    uint64_t chunksDone = 0;
    while (file.Position() < length) {
        std::size_t chunkBytes = 0;
        std::memset(pReadBuf, 0, INSTALL_CHUNK_BYTES);
        // A zero-byte read before Position reaches the size fixed at opening means the file
        // shrank, so the loop can neither spin nor end early.
        if (!file.Read(pReadBuf, INSTALL_CHUNK_BYTES, chunkBytes) || chunkBytes == 0) {
            WriteLog(u"OVDevice::InstallOV(): cannot read the package %s, or it changed during the upload.\n",
                     path);
            return 3;
        }
        // Base64Encode clears the whole text buffer first.
        const int textLength = Base64Encode(pReadBuf, static_cast<unsigned>(chunkBytes), pBase64Buf);
        if (textLength < 0) return 3;
        // Only the read that brings Position to the opening size sends endflg true: a 61440-byte
        // package sends false, then true.
        const bool endflg = file.Position() == length;

        // Reset for each chunk and shared by the send and the status polls, so the ten-minute
        // limit covers the chunk's whole exchange.
        int waits = 0;
        int rc = SendChunk(token, handle, pBase64Buf, static_cast<std::size_t>(textLength), endflg, waits);
        if (rc != 0) return rc;
        rc = WaitForChunk(token, handle, waits);
        if (rc != 0) return rc;
        ++chunksDone;
        if (m_pProgressObserver) m_pProgressObserver->OnChunkDone(m_strAddress, chunksDone, chunksTotal);
    }
    return 0;
}

// Runs in order: local checks on the package, log-in, upload, then a status query and, for a
// disabled application, enabling. Each nonzero result is returned as the InstallResult with the
// same number. After the upload, the status query's own result is not checked.
InstallResult OVDevice::InstallOV(const char16_t* path)
{
    if (!path || !FileExists(path)) return InstallResult::PackageError;
    const std::u16string strPath(path);
    // An empty package would "install" nothing: refuse it before anything
    // is sent to the device.
    if (IsEmptyRegularFile(strPath)) {
        WriteLog(u"OVDevice::InstallOV(): the package %s is empty.\n", strPath);
        return InstallResult::PackageError;
    }

    std::string token;
    // One token serves the whole upload; SendChunk and WaitForChunk take it by reference.
    int result = AcquireAccessToken(token);
    if (result != 0) return static_cast<InstallResult>(result);

    result = UploadPackage(strPath, token);
    if (result != 0) return static_cast<InstallResult>(result);

    // Only m_nAppState is used. If the query stops before the list is read, it keeps its earlier
    // value.
    QueryAppStatus();
    if (m_nAppState == APP_STATE_DISABLED) {
        token.clear();  // enabling logs in afresh
        Json::Value reply;
        result = Nerid_enableApp(token, reply);
    }
    // When the application is not disabled, result is still the upload's 0. Otherwise it is
    // enableApp's result, -1 when the device refuses.
    return static_cast<InstallResult>(result);
}
