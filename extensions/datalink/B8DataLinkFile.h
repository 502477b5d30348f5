#pragma once
// The link file (".dlc") beside a data-link workbook: the link configuration
// of every sheet, in sheet order. All integers little-endian:
//   0   int32  magic 0x1D8C0A9
//   4   int32  number of sheet records P
//   8   int32  0
//   12  int32  0
//   16  P x int32  file offset of each sheet's record (the first 16 + 4 x P)
//   ... the records: each sheet configuration packed by the item stream with
//       its three children (none, direct and index link).
// The workbook passes its sheets' configurations; nothing here knows the
// workbook.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBNDataLinkSheetCfg;

inline constexpr int32_t kDataLinkFileMagic = 0x1D8C0A9;
inline constexpr int32_t kDataLinkFileHeader = 16;
// Larger files are not read.
inline constexpr int64_t kDataLinkFileLimit = 5000000;

// The file's bytes for the configurations, one record each.
std::vector<uint8_t> PackDataLinkFile(const std::vector<TBNDataLinkSheetCfg*>& cfgs);

// Record i goes into cfgs[i] while i is below both the stored count and the
// number of configurations; configurations beyond the records keep theirs.
// False for fewer than 16 bytes, a wrong magic, or a count whose offsets do
// not fit in the data: every configuration is then left as it was. A record
// whose offset or stored length reaches outside the data, or that does not
// read as a sheet configuration, is skipped and its configuration kept.
bool UnpackDataLinkFile(const uint8_t* data, std::size_t size, const std::vector<TBNDataLinkSheetCfg*>& cfgs);

// Written through the safe save (a ".$$$" file renamed over the target).
bool SaveLinkFile(const std::string& fileName, const std::vector<TBNDataLinkSheetCfg*>& cfgs,
                  std::string& errorText);
// Reads the whole file (at most 5,000,000 bytes) and unpacks it as above;
// false when it cannot be read.
bool LoadLinkFile(const std::string& fileName, const std::vector<TBNDataLinkSheetCfg*>& cfgs);
