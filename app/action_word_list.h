#pragma once

#include "app/extension_list.h"

#include <string_view>

/// Words that name an action with a side effect (log out, delete, unsubscribe). A link whose
/// path names one is never prefetched: with the browser's cookies the load would do it.
class CActionWordList : public CExtensionList {
  public:
    void ResetToDefault() override;
    /// Lower case, letters, digits, "-" and "_" only; false for anything else or nothing.
    bool Normalize(std::string& text) const override;
    const char* RegistryKeyName() const override;

    /// True when some entry stands in the path as a word of its own: bounded by the ends of
    /// the path or by characters that are no letters or digits, or by a change from lower to
    /// upper case ("/logout", "/account/log-out.php", "/deleteItem", "/cart/remove_all";
    /// not "/removed", "/deletes" or "/logouts").
    bool NamedIn(std::string_view path) const;
};
