// libcurl is loaded when the first transfer needs it, not when the program starts: the
// library and the two dozen it pulls in (TLS, Kerberos, LDAP, SSH, IDN...) cost a start-up
// tens of milliseconds of mapping and relocation before any window can show, and many starts
// transfer nothing for a while. The functions below are the part of libcurl's interface
// this program calls; each forwards to the library, loaded once. Where the library cannot
// be loaded they fail as libcurl itself fails when it cannot start: no handle, an error code.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <dlfcn.h>

namespace {

// The real libcurl functions, one for each forwarder below, with their types taken from curl.h. A
// function added here also needs a Resolve() line in Load(), or its pointer stays null and the
// forwarder would call it.
struct CurlApi {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_free) free;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_pause) easy_pause;
    decltype(&::curl_easy_escape) easy_escape;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_setopt) multi_setopt;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_cleanup) multi_cleanup;
};

// Searches from the library's own handle, so it finds libcurl's function and not the one of the
// same name defined in this file. `function` is null when the name is missing.
template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The table of functions, or null when it cannot be had. Static initialisation runs the lambda
// once even when several threads make the first call; the others wait. A failure is kept too:
// later calls give null without trying again.
const CurlApi* Load() {
    static CurlApi api;
    static const CurlApi* loaded = []() -> const CurlApi* {
        // RTLD_NOW binds the library's functions here, so an unresolved one fails the load and not
        // a running transfer. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return nullptr;
        // All or nothing: && stops at the first name not found, and the half-filled table is then
        // not handed out. So the forwarders check only the table, not each pointer.
        const bool complete =
            Resolve(library, "curl_global_init", api.global_init) &&
            Resolve(library, "curl_free", api.free) &&
            Resolve(library, "curl_slist_append", api.slist_append) &&
            Resolve(library, "curl_slist_free_all", api.slist_free_all) &&
            Resolve(library, "curl_easy_init", api.easy_init) &&
            Resolve(library, "curl_easy_setopt", api.easy_setopt) &&
            Resolve(library, "curl_easy_reset", api.easy_reset) &&
            Resolve(library, "curl_easy_pause", api.easy_pause) &&
            Resolve(library, "curl_easy_escape", api.easy_escape) &&
            Resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
            Resolve(library, "curl_multi_init", api.multi_init) &&
            Resolve(library, "curl_multi_setopt", api.multi_setopt) &&
            Resolve(library, "curl_multi_add_handle", api.multi_add_handle) &&
            Resolve(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
            Resolve(library, "curl_multi_perform", api.multi_perform) &&
            Resolve(library, "curl_multi_poll", api.multi_poll) &&
            Resolve(library, "curl_multi_wakeup", api.multi_wakeup) &&
            Resolve(library, "curl_multi_info_read", api.multi_info_read) &&
            Resolve(library, "curl_multi_cleanup", api.multi_cleanup);
        return complete ? &api : nullptr;
    }();
    return loaded;
}

// An option's number tells the type of its value (libcurl's own rule): below the object
// pointers a long, then pointers, function pointers, file offsets, and blobs (pointers).
template <typename Result, typename Set, typename Handle, typename Option>
Result ForwardOption(Set set, Handle handle, Option option, va_list values) {
    // CURLMOPT_MAXCONNECTS, for one, is 6, below CURLOPTTYPE_OBJECTPOINT (10000), so its value is
    // read as a long; CURLOPT_URL is 10002 and is read as a pointer. Easy and multi options share
    // these ranges, so one function serves both.
    const long number = static_cast<long>(option);
    if (number < CURLOPTTYPE_OBJECTPOINT)
        return set(handle, option, va_arg(values, long));
    // Each bound is where the next type begins, so the tests must stay in rising order.
    if (number < CURLOPTTYPE_FUNCTIONPOINT)
        return set(handle, option, va_arg(values, void*));
    if (number < CURLOPTTYPE_OFF_T)
        return set(handle, option, va_arg(values, void (*)()));
    // File offsets, such as CURLOPT_INFILESIZE_LARGE (30115), need curl_off_t, which is 64 bits
    // even where long has 32.
    if (number < CURLOPTTYPE_BLOB)
        return set(handle, option, va_arg(values, curl_off_t));
    return set(handle, option, va_arg(values, void*));
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    const CurlApi* api = Load();
    return api ? api->global_init(flags) : CURLE_FAILED_INIT;
}

// Without the library curl_easy_escape() gave out no string, so there is nothing to free.
void curl_free(void* pointer) {
    if (const CurlApi* api = Load())
        api->free(pointer);
}

// A null result leaves `list` with the caller, as in libcurl; storing it over the only pointer to
// the list would lose the entries.
curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const CurlApi* api = Load();
    return api ? api->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (const CurlApi* api = Load())
        api->slist_free_all(list);
}

CURL* curl_easy_init() {
    const CurlApi* api = Load();
    return api ? api->easy_init() : nullptr;
}

// C++ cannot pass "..." on as it stands, so the one value is read by the option's type and handed
// over again. Callers must pass exactly that type: an int given for a long option is not a valid
// read.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const CurlApi* api = Load();
    if (api == nullptr)
        return CURLE_FAILED_INIT;
    va_list values;
    va_start(values, option);
    const CURLcode code = ForwardOption<CURLcode>(api->easy_setopt, handle, option, values);
    va_end(values);
    return code;
}

void curl_easy_reset(CURL* handle) {
    if (const CurlApi* api = Load())
        api->easy_reset(handle);
}

CURLcode curl_easy_pause(CURL* handle, int mask) {
    const CurlApi* api = Load();
    return api ? api->easy_pause(handle, mask) : CURLE_FAILED_INIT;
}

char* curl_easy_escape(CURL* handle, const char* text, int length) {
    const CurlApi* api = Load();
    return api ? api->easy_escape(handle, text, length) : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
    if (const CurlApi* api = Load())
        api->easy_cleanup(handle);
}

CURLM* curl_multi_init() {
    const CurlApi* api = Load();
    return api ? api->multi_init() : nullptr;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    const CurlApi* api = Load();
    if (api == nullptr)
        return CURLM_INTERNAL_ERROR;
    va_list values;
    va_start(values, option);
    const CURLMcode code = ForwardOption<CURLMcode>(api->multi_setopt, multi, option, values);
    va_end(values);
    return code;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    const CurlApi* api = Load();
    return api ? api->multi_add_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    const CurlApi* api = Load();
    return api ? api->multi_remove_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

// Without the library `running` is not written, so callers set it first, as CurlTransfer::Drive()
// does.
CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    const CurlApi* api = Load();
    return api ? api->multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

// Without the library this returns at once and does not wait for timeoutMs.
CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned int count, int timeoutMs,
                          int* ready) {
    const CurlApi* api = Load();
    return api ? api->multi_poll(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    const CurlApi* api = Load();
    return api ? api->multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}

// Null is also libcurl's answer for an empty queue, so the loop in CurlTransfer::CheckDone() ends
// without a special case.
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    const CurlApi* api = Load();
    return api ? api->multi_info_read(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    const CurlApi* api = Load();
    return api ? api->multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

} // extern "C"
