// SQLSTATE map generator, run by the build: turns the text list of sqlcodes, message
// numbers and SQLSTATEs into the binary map files that ship with the message files.
//
//   sqlstate_mapgen LIST OUT.pam...
//
// The list holds one entry a line ('#' starts a comment): sqlcode, message number,
// SQLSTATE (five letters or digits).  An sqlcode may appear once.  Each output is written
// as "itox00", the entry count and the entries sorted by sqlcode from the highest down, all
// integers big-endian.
#include <iostream>
#include <string>
#include <vector>

#include "sqlstate_lists.h"

int main(int argc, char **argv)
{
    mapgen::program = "sqlstate_mapgen";
    if (argc < 3) {
        std::cerr << "usage: sqlstate_mapgen LIST OUT.pam...\n";
        return 2;
    }
    mapgen::write_map(mapgen::read_runtime_list(argv[1]), std::vector<std::string>(argv + 2, argv + argc));
    return 0;
}
