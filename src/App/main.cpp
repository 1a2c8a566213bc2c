// The program `kelodrav`. Ctrl-C and SIGTERM end it through its normal shut-down.
#include "App/program_entry.h"
#include "App/startup_values.h"
#include "Platform/Window/window.h"

int main(int argc, char** argv) {
    platform::install_quit_signal_handlers();
    return WinMain(join_arguments(argc, argv));
}
