/*
 * Looks at the owner's write bit alone: 0755 gives 0666, 0555 gives 0444.
 */
#include "support/reported_permissions.h"

unsigned reportedFilePermissions(unsigned mode) { return (mode & 0200) != 0 ? 0666 : 0444; }
unsigned reportedFolderPermissions(unsigned) { return 0777; }
