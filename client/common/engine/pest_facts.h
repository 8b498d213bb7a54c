// What a client program tells of a detected pest: its name and category (and
// the PVT number of its record), read from the pest database once per find
// and handed to everything that find writes or shows.
#pragma once

#include <string>

#include "olvex/olvex.h"

namespace olvex {

struct PestFacts {
    bool known = false;  // the database has a record of the pest
    std::string name;
    std::string category;
    long pvt = -1;  // the record's nPvt; -1 when it gives none
};

// One GetPestById and the record's name, category and PVT number. A pest the
// database has no record of (or no database) has the unknown text for its
// name and category, and so has a text the record does not give.
PestFacts ReadPestFacts(IPestDatabase* database, long pest_id, const std::string& unknown);

}  // namespace olvex
