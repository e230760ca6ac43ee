#pragma once

#include "peers/navigator/nav_fetcher.h"
#include "platform/com/variant.h"

/// One network object of the stand-in: open a URL (through the browser's own cache), then
/// read the body in pieces, each byte handed over as one character of the buffer string.
/// A load from the network is open once its head has come, so the caller can refuse it by
/// its announced length; its body comes over the line only as it is read.
class CNavNetworkObject final : public platform::CComObject<platform::IDispatch> {
  public:
    explicit CNavNetworkObject(CNavFetcher& fetcher) : fetcher(fetcher) {}
    ~CNavNetworkObject() override { fetcher.End(transfer); }

    platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
    platform::HRESULT GetTypeInfoCount(uint32_t* count) override;
    platform::HRESULT GetIDsOfNames(const char16_t* name, platform::DISPID* id) override;
    platform::HRESULT Invoke(platform::DISPID member, platform::REFIID iid, platform::LCID locale,
                             uint16_t flags, platform::DISPPARAMS* params,
                             platform::VARIANT* result, void* exception,
                             uint32_t* argError) override;

  private:
    platform::HRESULT Open(platform::DISPPARAMS* params, platform::VARIANT* result);
    platform::HRESULT Read(platform::DISPPARAMS* params, platform::VARIANT* result);
    /// The next piece of the body, at most `most` bytes; false at its end or on failure.
    bool NextPiece(size_t most, std::string& piece);

    CNavFetcher& fetcher;
    CNavResponse response;
    CNavTransfer transfer;
    bool streaming = false; ///< the body comes from the network as it is read
    bool opened = false;
    size_t position = 0;
    int32_t status = 0;
};

/// The maker of network objects that the browser puts in the running object table.
class CNavNetworkFactory final : public platform::CComObject<platform::IDispatch> {
  public:
    explicit CNavNetworkFactory(CNavFetcher& fetcher) : fetcher(fetcher) {}

    platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
    platform::HRESULT GetTypeInfoCount(uint32_t* count) override;
    platform::HRESULT GetIDsOfNames(const char16_t* name, platform::DISPID* id) override;
    platform::HRESULT Invoke(platform::DISPID member, platform::REFIID iid, platform::LCID locale,
                             uint16_t flags, platform::DISPPARAMS* params,
                             platform::VARIANT* result, void* exception,
                             uint32_t* argError) override;

    /// Registers the maker in the running object table; false when that fails.
    bool Publish();
    void Withdraw();

  private:
    CNavFetcher& fetcher;
    platform::DWORD cookie = 0;
};
