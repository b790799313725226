// Window benchmark's helper: where the main window puts its video layout and
// the side-panel buttons for a window size, so that bench/window.sh can size
// the peer's grid like the layout and press the buttons with xdotool.
//
//   varrow-bench-window geometry WIDTH HEIGHT
//       {"layout": [x, y, w, h], "map_button": [x, y], "list_button": [x, y]}

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/MainWindowGeometry.h"
#include "ui/PlaybackControls.h"

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() != 3 || a[0] != "geometry") {
        std::fprintf(stderr, "usage: varrow-bench-window geometry WIDTH HEIGHT\n");
        return 1;
    }
    const MainWindowGeometry g =
        ComputeMainGeometry(QSize(std::stoi(a[1]), std::stoi(a[2])), 1, false, 1);
    auto centre = [&](int id) {
        const QPoint c = g.controls.at(id).center();
        return nlohmann::json::array({c.x(), c.y()});
    };
    const nlohmann::json out{
        {"layout", {g.layout.x(), g.layout.y(), g.layout.width(), g.layout.height()}},
        {"map_button", centre(ctl::kMap)},
        {"list_button", centre(ctl::kOpenFile)}};
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
