/*
 * Never calls the body: `output` stays empty and `unavailable` carries the reason for the skip.
 */
#include "support/unusable_resolver.h"

ResolverRun runWithUnusableResolver(UnusableResolver, const std::function<std::string()>&) {
    return {std::nullopt,
            "the name servers of a Windows process (and of Wine's, which are the Linux host's) cannot be "
            "replaced for one test process"};
}
