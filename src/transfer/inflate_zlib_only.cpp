// The back-ends of a build without ISA-L.
#include "transfer/inflate.h"

std::span<const InflateBackend* const> inflateBackends() {
    static const InflateBackend* const backends[] = {&zlibInflateBackend()};
    return backends;
}
