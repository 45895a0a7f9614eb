#include "plotting/core/colour_bar/built_in_color_maps.h"

namespace sorvan::plot {

const std::vector<ColorMapStops>& builtInColorMaps()
{
    static const std::vector<ColorMapStops> maps = {
        // dark red through white to blue
        {{0.0, 0xFFB2182B}, {0.5, 0xFFFFFFFF}, {1.0, 0xFF2166AC}},
        // dark blue through teal to yellow
        {{0.0, 0xFF352A87},
         {0.25, 0xFF1485D4},
         {0.5, 0xFF38B99E},
         {0.75, 0xFFD9BA56},
         {1.0, 0xFFF9FB0E}},
        // yellow through green to dark purple
        {{0.0, 0xFFFDE725},
         {0.25, 0xFF5EC962},
         {0.5, 0xFF21918C},
         {0.75, 0xFF3B528B},
         {1.0, 0xFF440154}},
        // yellow through orange and pink to dark blue
        {{0.0, 0xFFF0F921},
         {0.25, 0xFFF89540},
         {0.5, 0xFFCC4778},
         {0.75, 0xFF7E03A8},
         {1.0, 0xFF0D0887}},
        // blue, green, red, cyan, magenta, olive, dark grey (stops at 0.16, 0.33, ..., not sixths)
        {{0.0, 0xFF0000FF},
         {0.16, 0xFF007F00},
         {0.33, 0xFFFF0000},
         {0.5, 0xFF00BFBF},
         {0.66, 0xFFBF00BF},
         {0.83, 0xFFBFBF00},
         {1.0, 0xFF3F3F3F}},
        // dark blue through grey to yellow
        {{0.0, 0xFF002051},
         {0.25, 0xFF3C4D6E},
         {0.5, 0xFF7F7C75},
         {0.75, 0xFFBBAF71},
         {1.0, 0xFFFDEA45}},
        // pale yellow through red and purple to black: the default map
        returnSettings2DDefault().handles,
    };
    return maps;
}

}  // namespace sorvan::plot
