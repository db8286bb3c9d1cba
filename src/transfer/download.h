#pragma once
// Fetches the dataset archive into a partial file in the temporary folder and gives it
// its final name only once the whole body is on disk, so the archive's name never holds a
// partial archive. The file stays open from its creation on and is handed to the caller,
// which reads the archive through it: nothing put at either name meanwhile is ever read.
#include <optional>
#include <string>

#include "common/failure.h"
#include "common/stop_context.h"
#include "http/client.h"
#include "platform/digest.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_held.h"
#include "progress/progress_bar.h"
#include "transfer/resume_attempts.h"

// GETs `url` with `client` and stores the body as `archive` in `temp`, counting the bytes
// on `bar`; returns the archive, open. Any status but 200 fails. The stop context ends the
// transfer. With `expectedMd5`, the body's MD5 is computed as it streams to disk, and a
// body with another one fails before it gets the final name.
//
// A body that breaks off is continued where it stopped, when its peer serves byte ranges
// of a version it names (see range_answer.h): within the call after a pause (`pause`,
// which the stop context cuts short unless a test gives its own), and by a later call for
// the same URL from the partial file and its record.
Expected<platform::File> Download(const std::string& url, const platform::HeldFolder& temp, const std::string& archive,
                                  ProgressBar& bar, http::Client& client, const StopContext& ctx,
                                  const std::optional<platform::Md5Digest>& expectedMd5 = std::nullopt,
                                  ResumePause pause = {});
