/*
 * Answers host look-ups either by handing them to the system or from an in-memory table whose
 * every access, the query count included, runs under one mutex.
 */
#include "optimize/host_resolver.h"

#include "app/url_helpers.h"

bool CSystemHostResolver::Resolve(const std::string& host, std::string& address) {
    return ResolveHostAddress(host, address);
}

void CTableHostResolver::Set(const std::string& host, const std::string& address) {
    std::lock_guard guard(lock);
    table[host] = address;
}

void CTableHostResolver::Forget(const std::string& host) {
    std::lock_guard guard(lock);
    table.erase(host);
}

bool CTableHostResolver::Resolve(const std::string& host, std::string& address) {
    std::lock_guard guard(lock);
    ++queries;
    auto found = table.find(host);
    // A name set to an empty address counts as unresolvable; address keeps its old value then.
    if (found == table.end() || found->second.empty())
        return false;
    address = found->second;
    return true;
}

int CTableHostResolver::Queries() const {
    std::lock_guard guard(lock);
    return queries;
}
