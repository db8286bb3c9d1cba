/*
 * Rereads the whole file at each call; text still in stdio's buffer shows up only after a flush.
 */
#include "support/stdout_capture.h"

std::string StdoutCapture::text() const { return readTextFile(path_); }
