#include "qui2/app_icon_table.h"
#include "qui2/icons.h"

namespace qui2 {

void register_application_icons(Icons& icons) {
    // Every row with its base picture, then every row again with its large one.
    for (int scale = 0; scale < 2; scale++)
        for (size_t i = 0; i < std::size(app_icon_rows); i++) {
            const App_Icon_Row& row = app_icon_rows[i];
            const App_Icon_Image& image = app_icon_images[i][scale];
            register_icon(icons, Icon_Scale(scale), row.name, {image.data, image.size},
                          {row.normal, row.hover, row.active}, row.layer2);
        }
}

} // namespace qui2
