/*
 * Keeps the low twelve bits, dropping the file type: 0100644 gives 0644.
 */
#include "support/reported_permissions.h"

unsigned reportedFilePermissions(unsigned mode) { return mode & 07777; }
unsigned reportedFolderPermissions(unsigned mode) { return mode & 07777; }
