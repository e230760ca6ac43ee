#pragma once

#include "platform/com/variant.h"

#include <string>
#include <vector>

/// An event sink for tests, kept on the stack: it counts its references (never deleting
/// itself) and records each event as "<DISPID>:<first argument's text>".
class CRecordingSink final : public platform::IDispatch {
  public:
    platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override {
        return platform::QueryInterfaceTable(
            iid, object, {{platform::IID_IUnknown, this}, {platform::IID_IDispatch, this}});
    }
    platform::ULONG AddRef() override { return count.Up(); }
    platform::ULONG Release() override { return count.Down(); }
    platform::HRESULT GetTypeInfoCount(uint32_t*) override { return platform::S_OK; }
    platform::HRESULT GetIDsOfNames(const char16_t*, platform::DISPID*) override {
        return platform::E_NOTIMPL;
    }
    platform::HRESULT Invoke(platform::DISPID member, platform::REFIID, platform::LCID, uint16_t,
                             platform::DISPPARAMS* params, platform::VARIANT*, void*,
                             uint32_t*) override {
        // The first argument is the last of the array.
        events.push_back(
            std::to_string(member) + ":" +
            (params->cArgs ? platform::ArgumentText(params->rgvarg[params->cArgs - 1]) : ""));
        return platform::S_OK;
    }

    platform::CRefCount count;
    std::vector<std::string> events;
};
