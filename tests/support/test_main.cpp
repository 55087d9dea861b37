// Test entry point: no test may block on a dialog.
#include <gtest/gtest.h>

#include "platform/platform.h"

int main(int argc, char** argv) {
    platform::set_args(argc, argv);
    platform::set_message_box_mode(platform::Message_Box_Mode::Non_Interactive);
    platform::set_file_dialog_backend({});
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
