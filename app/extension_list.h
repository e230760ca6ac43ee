#pragma once

#include <string>
#include <vector>

class CLibRegistry;

/// The file extensions that may be prefetched, kept under the settings key as a list.
class CExtensionList {
public:
    virtual ~CExtensionList() = default;

    virtual void ResetToDefault();
    /// True for the empty text; otherwise when an entry equals it without regard to case.
    virtual bool Contains(const std::string& text) const;
    /// Turns a text into an entry; false when it cannot be one.
    virtual bool Normalize(std::string& text) const;
    virtual const char* RegistryKeyName() const;

    /// 0 added, 1 refused (normalization failed), 2 already present.
    int Add(const std::string& text);
    bool Remove(const std::string& text);
    int Count() const { return static_cast<int>(entries.size()); }
    std::string Get(int index) const;
    void AssignFrom(const CExtensionList& other);
    bool Equals(const CExtensionList& other) const;

    /// Reads the list from the sub-key RegistryKeyName() of the open settings key; when the
    /// sub-key is missing the list is reset to its default and written at once.
    bool Load(CLibRegistry& settingsKey);
    bool Save(CLibRegistry& settingsKey) const;

protected:
    std::vector<std::string> entries;
};

/// The server host names that are never prefetched.
class CDontPrefetchList : public CExtensionList {
public:
    void ResetToDefault() override;
    bool Normalize(std::string& text) const override;
    const char* RegistryKeyName() const override;
};
