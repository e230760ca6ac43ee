#pragma once

#include "platform/com/variant.h"

#include <mutex>
#include <vector>

// Connection points: an object's outgoing event interfaces, to which sinks subscribe with
// Advise (a cookie back) and unsubscribe with Unadvise.
namespace platform {

inline constexpr IID IID_IConnectionPointContainer{
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint{
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

class IConnectionPoint : public IUnknown {
  public:
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;

  protected:
    ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public IUnknown {
  public:
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;

  protected:
    ~IConnectionPointContainer() = default;
};

/// The sinks of one event interface of an object that owns this point and lends it its
/// reference count. Fire calls every sink's IDispatch::Invoke; a sink whose call fails
/// because its process is gone is dropped.
class CConnectionPoint : public IConnectionPoint {
  public:
    CConnectionPoint(IUnknown& owner, const IID& events) : owner_(owner), events_(events) {}
    ~CConnectionPoint();
    CConnectionPoint(const CConnectionPoint&) = delete;
    CConnectionPoint& operator=(const CConnectionPoint&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return owner_.AddRef(); }
    ULONG Release() override { return owner_.Release(); }
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;

    const IID& Events() const { return events_; }
    size_t SinkCount() const;
    /// Invokes `member` on every sink with the arguments in Invoke's order (last first).
    void Fire(DISPID member, DISPPARAMS& params);
    /// Releases every sink (the owner is going away).
    void UnadviseAll();

  private:
    struct Sink {
        DWORD cookie;
        IDispatch* dispatch;
    };
    IUnknown& owner_;
    IID events_;
    mutable std::mutex mutex_;
    std::vector<Sink> sinks_;
    DWORD nextCookie_ = 1;
};

} // namespace platform
