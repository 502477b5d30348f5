#pragma once

namespace testsupport {

// Published IGRF-13 coefficients up to degree 2, in the published coefficient
// layout: the 2015 definitive model and the 2020 model with its secular
// variation for 2020-2025.
inline const char* kIgrf13 =
    "   DGRF2015  2015.00  2  0  0 2015.00 2020.00   -1.0  600.0           DGRF2015   0\n"
    " 1  0  -29441.46      0.00      0.00      0.00                        DGRF2015    1\n"
    " 1  1   -1501.77   4795.99      0.00      0.00                        DGRF2015    2\n"
    " 2  0   -2445.88      0.00      0.00      0.00                        DGRF2015    3\n"
    " 2  1    3012.20  -2845.41      0.00      0.00                        DGRF2015    4\n"
    " 2  2    1676.35   -642.17      0.00      0.00                        DGRF2015    5\n"
    "   IGRF2020  2020.00  2  2  0 2020.00 2025.00   -1.0  600.0           IGRF2020   0\n"
    " 1  0  -29404.8       0.0      5.7       0.0                        IGRF2020    1\n"
    " 1  1   -1450.9    4652.5      7.4     -25.9                        IGRF2020    2\n"
    " 2  0   -2499.6       0.0    -11.0       0.0                        IGRF2020    3\n"
    " 2  1    2982.0   -2991.6     -7.0     -30.2                        IGRF2020    4\n"
    " 2  2    1677.0    -734.6     -2.1     -22.4                        IGRF2020    5\n";

} // namespace testsupport
