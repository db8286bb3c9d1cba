#pragma once
// Whether the extraction can write into its target folder at all: asked before the
// current dataset is deleted, so that a target the extraction could not use stops the
// install with the old dataset still in place.
#include <string>

#include "common/failure.h"
#include "transfer/zip_listing.h"

// Fails when the target folder, cleaned as the extraction cleans it, is not an existing
// folder (or a link), or when the archive has entries and none of them would land
// inside it.
MaybeFailure checkExtractionTarget(const ZipListing& entries, const std::string& target);
