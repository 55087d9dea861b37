// Mirevale's entry point: start-up in its fixed order, the main loop, and
// shutdown in its fixed order.

#include "app/app.h"
#include "app/config.h"
#include "app/recovery.h"
#include "app/update.h"
#include "graph/modulators.h"
#include "graph/node_capture.h"
#include "graph/registry.h"
#include "logging/logging.h"
#include "midi/midi.h"
#include "platform/platform.h"
#include "vdb/bindings.h"

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard stream gets /dev/null.
    platform::take_standard_handles();
    platform::set_args(argc, argv);
    // The start-up tables come before anything else.
    graph::init_globals();

    logging::init_loggers(platform::get_app_directory());
    base::context().assertion_failure_proc = app::fatal_error_handler;
    LOG_INFO("Version: %s", app::VERSION_TEXT);
    // Every node descriptor is completed and checked; a broken one ends the
    // program here with its message.
    graph::init_registry();
    // The Render node's channel pin descriptors exist before the first node.
    graph::capture_pin_infos();
    // The VDB library's grid and metadata types, before any export.
    vdb::vdb_init();
    // The configured port is opened later, while MIDI support is enabled.
    midi::Midi_Input_State midi_input;
    midi::midi_input_init(midi_input);
    graph::set_midi_input_for_nodes(&midi_input);

    app::Config& config = app::config();
    config.app_folder = platform::get_app_directory();
    config.commandline_export = app::has_export_argument(platform::get_args());
    // Values of config.ini that belong to the toolkit and the window; the
    // display's DPI is unknown (0) until a window exists.
    app::Config_Host config_host;
    config_host.display_dpi = 0;
    config.graph_tree_split = 0.2;
    const std::string config_file = app::config_path(config);
    app::load_config(config, config_host, config_file);
    app::check_for_updates(config);

    app::save_config(config, config_host, config_file);
    app::remove_recovery_file(config);
    graph::set_midi_input_for_nodes(nullptr);
    midi::midi_input_fini(midi_input);
    graph::fini_registry();
    LOG_INFO("Exiting...");
    return 0;
}
