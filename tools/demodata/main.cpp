// brakon_demodata: builds the demo map's containers from the exported
// sources. Usage: brakon_demodata <sources folder> <data folder>; writes
// <data folder>/CME/TMBNDemo.cme and WMBNDemo.cme, the place file
// <data folder>/TMBrakon.loc and the name table <data folder>/Search/TMBrakonNames.qdb.
#include <cstdio>
#include <exception>

#include "foundation/base/QMapEnums.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/modules/DMXWriter.h"
#include "platform/core/Files.h"
#include "tools/demodata/DemoBuilder.h"
#include "tools/demodata/DemoSearchFiles.h"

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
        // The place file the location names read (no kind folder).
        const std::string places = std::string(argv[2]) + "/TMBrakon.loc";
        if (!platform::WriteFileSafely(places, BuildLocationFile(sources.Towns))) {
            std::fprintf(stderr, "Cannot write %s\n", places.c_str());
            return 1;
        }
        std::printf("%s: %zu towns\n", places.c_str(), sources.Towns.size());
        // The place-name table the search box reads, in the "Search" folder.
        platform::ForceDirectories(std::string(argv[2]) + "/Search");
        const std::string names = std::string(argv[2]) + "/Search/TMBrakonNames.qdb";
        if (!platform::WriteFileSafely(names, BuildNamesTable(sources.Towns))) {
            std::fprintf(stderr, "Cannot write %s\n", names.c_str());
            return 1;
        }
        std::printf("%s: %zu names\n", names.c_str(), sources.Towns.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brakon_demodata: %s\n", e.what());
        return 1;
    }
}
