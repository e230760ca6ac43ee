/*
 * Reduces the IP status of one echo attempt to a small class number; a status not listed here,
 * such as a hardware error, gives 0.
 */
#include "diagnose/diag_trace_rec.h"

#include "platform/net/icmp.h"

int CDiagTraceRec::Class() const {
    using namespace platform;
    switch (status) {
    case IP_SUCCESS:
        return 4;
    case IP_DEST_NET_UNREACHABLE:
    case IP_BAD_ROUTE:
        return 2;
    case IP_DEST_HOST_UNREACHABLE:
    case IP_DEST_PROT_UNREACHABLE:
    case IP_DEST_PORT_UNREACHABLE:
    case IP_BAD_DESTINATION:
        return 3;
    case IP_REQ_TIMED_OUT:
    case IP_TTL_EXPIRED_TRANSIT:
    case IP_TTL_EXPIRED_REASSEM:
        return 1;
    default:
        return 0;
    }
}
