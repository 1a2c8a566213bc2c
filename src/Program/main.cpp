// The program `kelodrav`. Ctrl-C and SIGTERM end it through its normal shut-down.
#include "Platform/Window/window.h"
#include "Program/command_line.h"
#include "Program/program_entry.h"

int main(int argc, char** argv) {
    platform::install_quit_signal_handlers();
    return WinMain(join_arguments(argc, argv));
}
