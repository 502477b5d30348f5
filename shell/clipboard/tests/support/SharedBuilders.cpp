// The map-data block builder and the cs2cs runner of the map-data tests,
// built into this test program too.
#include "mapdata/objects/tests/support/MOBlockBuilder.cpp"
#include "mapdata/coords/tests/support/Cs2cs.cpp"
