// file-holder PATH share-delete|no-share-delete READY
//
// Holds PATH open for reading until it is ended, as an on-access scanner or a search
// indexer does for a moment: with delete sharing or without it (which only Windows
// knows). READY is created once the file is open.
#include <cstring>
#include <fstream>

#include "file_holder/hold.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const bool shareDelete = std::strcmp(argv[2], "share-delete") == 0;
    if (!holdOpen(argv[1], shareDelete)) return 1;
    std::ofstream(argv[3]) << "held\n";
    waitForever();
}
