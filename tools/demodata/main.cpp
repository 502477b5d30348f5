// brakon_demodata: builds the demo map's containers from the exported
// sources. Usage: brakon_demodata <sources folder> <data folder>; writes
// <data folder>/CME/TMBNDemo.cme and WMBNDemo.cme.
#include <cstdio>
#include <exception>

#include "foundation/base/QMapEnums.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/modules/DMXWriter.h"
#include "platform/core/Files.h"
#include "tools/demodata/DemoBuilder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: %s <sources folder> <data folder>\n", argv[0]);
        return 2;
    }
    try {
        const TDemoSources sources = ReadDemoSources(argv[1]);
        const std::string folder = std::string(argv[2]) + "/CME";
        platform::ForceDirectories(folder);
        for (int projection : {mpNZTM, mpEPSG3857}) {
            TDemoReport report;
            const std::vector<uint8_t> bytes = BuildDemoContainer(sources, projection, report);
            const std::string path = folder + "/" + DemoContainerName(projection == mpNZTM ? "TM" : "WM");
            std::string error;
            if (!SaveDataFile(path, bytes, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
            for (const TDemoMemberInfo& m : report.Members)
                std::printf("  %-28s %8zu bytes, %4d data sets, %7lld objects\n", m.Name.c_str(), m.Bytes,
                            m.DataSets, static_cast<long long>(m.Objects));
            if (report.DroppedPieces)
                std::printf("  %d shoreline pieces closed no ring and were left out\n", report.DroppedPieces);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brakon_demodata: %s\n", e.what());
        return 1;
    }
}
