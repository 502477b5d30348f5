#pragma once
// New Zealand's NTv2 datum shift grid as PROJ installs it (Debian package
// proj-data): the real grid the shift and the reprojection are checked on.
namespace testsupport {

inline const char* const RealGrid = "/usr/share/proj/nzgd2kgrid0005.gsb";

} // namespace testsupport
