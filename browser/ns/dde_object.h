#pragma once

#include "browser/ns/dde_conversation.h"
#include "platform/dde/ddeml.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The topics the program knows, in the order of their numbers.
enum class NsTopic : int {
    Activate,
    Alert,
    BeginProgress,
    CancelProgress,
    EndProgress,
    Exit,
    GetFrameParent,
    GetWindowInfo,
    ListWindows,
    MakingProgress,
    OpenURL,
    ParseAnchor,
    QueryURLFile,
    QueryViewer,
    RegisterProtocol,
    RegisterURLEcho,
    RegisterViewer,
    RegisterWindowChange,
    SetProgressRange,
    ShowFile,
    UnregisterProtocol,
    UnregisterURLEcho,
    UnregisterViewer,
    UnregisterWindowChange,
    URLEcho,
    Version,
    ViewDocFile,
    WindowChange,
    Count
};
const char* NsTopicName(NsTopic topic);

/// Results of the outgoing verbs.
inline constexpr uint32_t kDdeOk = 0;
inline constexpr uint32_t kDdeRefused = 1;
inline constexpr uint32_t kDdeNoConversation = 10;

/// The process's DDE instance (0 before it is initialised) and its callback.
platform::DWORD DdeLinkInstance();
/// Initialises the instance on the calling thread; false when that fails.
bool InitDdeLink();
void UninitDdeLink();

/// A DDE server name of the program (Netscape sends its notifications there) and the origin
/// of the calls to Netscape. The first object makes the handles of the service "NETSCAPE"
/// and of the topics; the last one frees them.
class CDDEObject {
  public:
    static constexpr uint32_t kTimeoutMs = 60000;

    explicit CDDEObject(std::string serviceName = "TWDDE");
    ~CDDEObject(); ///< ends its conversations, withdraws the name
    CDDEObject(const CDDEObject&) = delete;
    CDDEObject& operator=(const CDDEObject&) = delete;

    const std::string& ServiceName() const { return serviceName; }
    platform::HSZ ServiceHandle() const { return service; }
    bool IsRegistered() const { return registered; }

    /// Whether Netscape accepts a conversation on "WWW_Version".
    bool IsNetscapeAnswering();
    uint32_t RegisterUrlEcho();
    uint32_t UnregisterUrlEcho();
    uint32_t RegisterProtocol(const std::string& protocol);
    uint32_t UnregisterProtocol(const std::string& protocol);

    void AddConversation(platform::HCONV conv);
    void RemoveConversation(platform::HCONV conv);
    size_t ConversationCount() const { return conversations.size(); }
    /// The DDE error of the last outgoing transaction (0 when it went through).
    platform::UINT LastTransactionError() const { return lastTransactionError; }

    /// The object whose name is exactly this text; null when none.
    static CDDEObject* FindByName(const std::string& name);
    static CDDEObject* FindByConversation(platform::HCONV conv);
    /// The topic of a handle; Count when it is not one of the table.
    static NsTopic TopicOf(platform::HSZ topic);

  private:
    /// One transaction on a conversation made for it; false without a conversation.
    bool Call(NsTopic topic, platform::UINT type, const std::string& item, std::string* reply);

    std::string serviceName;
    platform::HSZ service = 0;
    bool registered = false;
    platform::UINT lastTransactionError = 0;
    std::vector<std::unique_ptr<CDDEConversation>> conversations;
};
