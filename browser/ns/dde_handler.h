#pragma once

#include <cstdint>
#include <string>

/// Receives what Netscape tells the program through its DDE server: every operation does
/// nothing unless overridden. One handler is registered at a time (SetDdeHandler).
class CDdeHandler {
  public:
    virtual ~CDdeHandler() = default;
    virtual void UrlEcho(const std::string& url, const std::string& mimeType,
                         const std::string& referrer, uint32_t windowId) {
        (void)url, (void)mimeType, (void)referrer, (void)windowId;
    }
    virtual void OpenUrl(const std::string& url, const std::string& file,
                         const std::string& formData, const std::string& mimeType,
                         const std::string& progressServer, uint32_t windowId, uint32_t flags) {
        (void)url, (void)file, (void)formData, (void)mimeType, (void)progressServer, (void)windowId,
            (void)flags;
    }
    virtual void BeginProgress(const std::string& text, uint32_t windowId, uint32_t transaction) {
        (void)text, (void)windowId, (void)transaction;
    }
    virtual void MakingProgress(const std::string& text, uint32_t transaction, uint32_t amount) {
        (void)text, (void)transaction, (void)amount;
    }
    virtual void EndProgress(uint32_t transaction) { (void)transaction; }
    virtual void SetProgressRange(uint32_t transaction, uint32_t maximum) {
        (void)transaction, (void)maximum;
    }
    /// Never called.
    virtual void Reserved(uint32_t a, uint32_t b) { (void)a, (void)b; }
};

/// The handler that incoming notifications go to (null: they are acknowledged and dropped).
CDdeHandler* GetDdeHandler();
void SetDdeHandler(CDdeHandler* handler);
