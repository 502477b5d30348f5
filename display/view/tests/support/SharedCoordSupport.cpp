// The cs2cs runner of the coordinate tests, compiled into this test
// executable too.
#include "mapdata/coords/tests/support/Cs2cs.cpp"
