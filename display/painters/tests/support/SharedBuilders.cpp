// The map-data block builder of the map-object tests, compiled into this
// test executable too.
#include "mapdata/objects/tests/support/MOBlockBuilder.cpp"
