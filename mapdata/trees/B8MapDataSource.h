#pragma once
// An item that holds map data of its own in a form other than a map-object
// collection (a linked shapefile layer keeps the block it converted for the
// last view): it hands out a copy of that data, so that the data access
// controller can put it into a new user collection.
#include <cstdint>
#include <vector>

class TB8MapDataSource {
public:
    virtual ~TB8MapDataSource() = default;
    // A copy of the whole map-data block the item holds now, in NZTM native
    // decimetres as user data is stored; empty when it holds none or cannot
    // give it in NZTM.
    virtual std::vector<uint8_t> CopyMapDataBlock() = 0;
};
