/*
 * Takes one position from the command line, passes it through CorrectPosition and prints the
 * resulting latitude and longitude as JSON.
 */
#include <memory>

#include "map/MapCorrection.h"
#include "tool/ToolCommand.h"

// varrow-tool correct --map N --offset 0|1 --page-offset 0|1 LAT LON
// Prints the position the map panel would draw for a recorded WGS-84 position.
static ToolCommand correct_command(
    "correct", "Print the map position of a WGS-84 position after the datum correction",
    [](CLI::App& app) -> ToolRun {
        struct Args {
            int map = kMapOsm;
            int offset = 0;
            int page_offset = 0;
            double lat = 0;
            double lon = 0;
        };
        // The options write into this struct during parsing, after the setup lambda has returned,
        // so the struct lives on the heap and the returned lambda shares its ownership.
        auto args = std::make_shared<Args>();
        app.add_option("--map", args->map, "map type: 0 Google, 1 Baidu, 2 Leaflet, 3 Bing")
            ->check(CLI::Range(0, 3));
        app.add_option("--offset", args->offset, "the offset setting")->check(CLI::Range(0, 1));
        app.add_option("--page-offset", args->page_offset, "the page's offset flag")
            ->check(CLI::Range(0, 1));
        app.add_option("LAT", args->lat, "latitude in degrees")->required();
        app.add_option("LON", args->lon, "longitude in degrees")->required();
        return [args] {
            // The range check above limits page_offset to 0 or 1, so the cast to int16_t loses
            // nothing.
            const GeoPosition out =
                CorrectPosition({args->lat, args->lon}, args->map,
                                static_cast<int16_t>(args->page_offset), args->offset, {});
            PrintJson({{"lat", out.lat}, {"lon", out.lon}});
            return 0;
        };
    });
