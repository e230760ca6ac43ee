/*
 * Downloads a resource by calling the network object of a running Navigator through IDispatch,
 * then parses it if it is a page. LoadStep obtains the object from CreateNetscapeNetwork, and
 * Download opens the URL on it and polls it for chunks that go to the temporary file. The object
 * is closed and released before COM is shut down on the thread. Stop requests are noticed between
 * calls, where the loops test for them.
 */
#include "prefetch/loaders/ns_loader.h"

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"
#include "platform/com/netscape_network.h"
#include "platform/com/running_object_table.h"
#include "platform/com/variant.h"
#include "platform/kernel/thread.h"
#include "prefetch/html/html_parser.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace platform;

namespace {

/// The number a method returns; `failed` is set when the call itself failed (the browser
/// went away, the object refused it).
int32_t CallNumber(IDispatch* object, DISPID member, VARIANT* args = nullptr, uint32_t count = 0,
                   bool* failed = nullptr) {
    // A result of 0 can mean a real zero, a failed call or a type other than VT_BOOL and VT_I4.
    // Callers that must tell a failure apart pass `failed`.
    CComVariant result;
    HRESULT hr = InvokeDispatchMethod(object, member, args, count, &result);
    if (failed)
        *failed = FAILED(hr);
    if (FAILED(hr))
        return 0;
    if (result.vt == VT_BOOL)
        return result.boolVal ? 1 : 0;
    return result.vt == VT_I4 ? result.lVal : 0;
}

} // namespace

IDispatch* CreateNetscapeNetwork() {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(kNetscapeNetworkProgId, &clsid)))
        return nullptr;
    ComPtr<IRunningObjectTable> table;
    ComPtr<IMoniker> name;
    ComPtr<IUnknown> maker;
    // The running object table lists only objects that are already registered, so this attaches to
    // a browser that is up and does not start one.
    if (FAILED(GetRunningObjectTable(0, table.Receive())) ||
        FAILED(CreateItemMoniker(u"!", kNetscapeNetworkItem, name.Receive())) ||
        FAILED(table->GetObject(name.Get(), maker.Receive())))
        return nullptr;
    ComPtr<IDispatch> factory;
    if (FAILED(maker.As(IID_IDispatch, factory)))
        return nullptr;
    CComVariant made;
    if (FAILED(InvokeDispatchMethod(factory.Get(), DISPID_NSNET_CREATE, nullptr, 0, &made)) ||
        made.vt != VT_DISPATCH || !made.pdispVal)
        return nullptr;
    IDispatch* network = made.pdispVal;
    // `made` gives up its own reference when it goes out of scope. The extra one keeps the object
    // alive and belongs to the caller, which adopts it in LoadStep.
    network->AddRef();
    return network;
}

CNsLoader::~CNsLoader() {
    // The worker runs this class's LoadStep and uses koi8r, so it has to end here; by the time the
    // base destructor runs, both are gone.
    StopWorker();
}

void CNsLoader::LoadStep() {
    success = 0;
    bool comStarted = SUCCEEDED(CoInitialize());
    // Declared outside the try block so that the object can still be closed after an exception.
    ComPtr<IDispatch> network;
    try {
        if (!CreateTempFile()) {
            Fail(loader_error::TempFile);
        } else if (!(network = ComPtr<IDispatch>::Adopt(CreateNetscapeNetwork()))) {
            Fail(loader_error::Transfer);
        } else {
            Download(network.Get());
        }
    } catch (...) {
        Fail(loader_error::Exception);
    }
    CloseTempFile();
    // Close and release come before CoUninitialize, since an interface pointer must not be used
    // once COM has ended on its thread.
    if (network) {
        InvokeDispatchMethod(network.Get(), DISPID_NSNET_CLOSE, nullptr, 0);
        network.Reset();
    }
    if (isPage && success && !IsStopRequested())
        ParsePage();
    if (comStarted)
        CoUninitialize();
}

bool CNsLoader::Open(IDispatch* network) {
    // Only a busy object is tried again, up to 20 times with 50 ms between tries, so about one
    // second of pauses. Any other status ends the loop at once, and an object still busy at the
    // end is reported as Transfer.
    for (int attempt = 0; attempt < kOpenAttempts && !IsStopRequested(); ++attempt) {
        CComVariant args[5] = {CComVariant(urlText), CComVariant(0), CComVariant(std::string()),
                               CComVariant(0), CComVariant(std::string())};
        if (CallNumber(network, DISPID_NSNET_OPEN, args, 5))
            return true;
        if (CallNumber(network, DISPID_NSNET_STATUS) != kNsNetBusy)
            break;
        Sleep(kBusyPauseMs);
    }
    if (IsStopRequested())
        return false;
    bool noConnection = CallNumber(network, DISPID_NSNET_STATUS) == kNsNetNoConnection;
    return Fail(noConnection ? loader_error::NoConnection : loader_error::Transfer);
}

bool CNsLoader::Download(IDispatch* network) {
    if (IsStopRequested() || !Open(network))
        return false;
    // A failed call gives 0 here, which passes the limit check below; CopyBody then enforces the
    // limit on the bytes it counts.
    bytes = static_cast<uint32_t>(CallNumber(network, DISPID_NSNET_CONTENTLENGTH));
    if (maxBytes > 0 && static_cast<uint32_t>(maxBytes) < bytes)
        return Fail(loader_error::TooLarge);
    CComVariant type;
    InvokeDispatchMethod(network, DISPID_NSNET_CONTENTTYPE, nullptr, 0, &type);
    // Set anew for each job: if the type cannot be read, the variant is not a string and the body
    // is left unconverted.
    koi8r = type.vt == VT_BSTR &&
            ToLowerAscii(Utf8FromBstr(type.bstrVal)).find("charset=koi8-r") != std::string::npos;
    return CopyBody(network);
}

bool CNsLoader::CopyBody(IDispatch* network) {
    std::vector<char> bytesRead;
    uint64_t total = 0;
    while (!IsStopRequested()) {
        // The object returns the chunk through a reference to this variant, so it must outlive the
        // call. A fresh one each round frees the previous string.
        CComVariant buffer(std::string{});
        VARIANT byRef;
        byRef.vt = VT_BYREF | VT_VARIANT;
        byRef.pvarVal = &buffer;
        VARIANT args[2];
        args[0] = byRef;
        args[1].vt = VT_I4;
        args[1].lVal = static_cast<int32_t>(kChunkSize);
        bool failed = false;
        int32_t count = CallNumber(network, DISPID_NSNET_READ, args, 2, &failed);
        // A browser gone in the middle would otherwise read "nothing yet" for good.
        if (failed)
            return Fail(loader_error::Transfer);
        if (count == kNsNetEnd) {
            // The end mark alone does not prove a complete body: a nonzero status here means the
            // transfer broke off.
            if (CallNumber(network, DISPID_NSNET_STATUS) != 0)
                return Fail(loader_error::Transfer);
            // The announced length gives way to the number of bytes received, capped at the
            // largest 32-bit value.
            bytes = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
            success = 1;
            return true;
        }
        if (count > 0 && buffer.vt == VT_BSTR) {
            // The object hands each byte over as one character of the string.
            bytesRead.clear();
            // The copy stops at the smallest of string length, chunk size and returned count: a
            // count of 3000 with a 4096-character string yields 3000 bytes.
            uint32_t length = std::min<uint32_t>(SysStringLen(buffer.bstrVal), kChunkSize);
            for (uint32_t i = 0; i < length && i < static_cast<uint32_t>(count); ++i)
                bytesRead.push_back(static_cast<char>(buffer.bstrVal[i] & 0xFF));
            total += bytesRead.size();
            // A body without an announced length (or longer than announced) is stopped
            // once it passes the limit.
            if (maxBytes > 0 && total > static_cast<uint64_t>(maxBytes))
                return Fail(loader_error::TooLarge);
            if (koi8r)
                Koi8rToCp1251(bytesRead.data(), static_cast<DWORD>(bytesRead.size()));
            if (!WriteTempFile(bytesRead.data(), bytesRead.size()))
                return Fail(loader_error::TempFile);
        }
        // Also runs when no data has arrived yet, which keeps the polling from spinning.
        Sleep(kChunkPauseMs);
    }
    return false;
}

void CNsLoader::ParsePage() {
    CHtmlParser parser;
    if (parser.Parse(tempPath, urlText, title, links, images, frames)) {
        nextPages = parser.GetNextPages();
        return;
    }
    // The file stays complete on disk, but without its links the page counts as failed.
    success = 0;
    SetErrorKind(loader_error::Parse);
}

bool CNsLoader::Fail(uint32_t kind) {
    success = 0;
    // SetErrorKind ignores the kind once a stop was requested, so a reason set by an abort
    // survives.
    SetErrorKind(kind);
    return false;
}
