/*
 * False without any check, since a POSIX build is no Windows program.
 */
#include "support/wine.h"

bool runningUnderWine() { return false; }
