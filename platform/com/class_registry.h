#pragma once

#include "platform/com/unknown.h"

#include <string>

// Classes registered in HKEY_CLASSES_ROOT: "CLSID\{...}" with "InprocServer32" (the full path
// of a shared library exporting DllGetClassObject) and "TreatAs" (class emulation), and
// ProgIDs with their "CLSID" sub-key. Class objects registered by a process for itself come
// first.
namespace platform {

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

/// The entry every server library exports.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllEntryFn = HRESULT (*)();

/// The class of a ProgID ("InternetExplorer.Application"); CO_E_CLASSSTRING when it has none.
HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid);
/// The class that `clsid` is treated as: S_OK with it, or S_FALSE and `clsid` itself when
/// no emulation is set (or it names the class itself or is not a class identifier).
HRESULT CoGetTreatAsClass(REFCLSID clsid, CLSID* treatAs);
/// Sets the emulation of `clsid`; GUID_NULL (or `clsid` itself) removes it.
HRESULT CoTreatAsClass(REFCLSID clsid, REFCLSID treatAs);

/// The class object of exactly this class: one registered by this process, else the
/// exported DllGetClassObject of its InprocServer32 library. REGDB_E_CLASSNOTREG when no
/// server is registered, CO_E_DLLNOTFOUND when the library does not exist (or is not named
/// by a full path), CO_E_BADSERVERFILE when it is not a loadable shared library,
/// CO_E_ERRORINDLL when it lacks DllGetClassObject; else the entry's own result.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object);
/// Creates an object of the class it is treated as (one level of emulation).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

/// Class objects a process offers for itself, found before the registry's servers.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

/// The library registered as the class's in-process server ("" when none).
std::string InprocServerPath(REFCLSID clsid);

} // namespace platform
