#include "Program/program_options.h"

#include <cstring>

program_options_t read_program_options(int argc, const char* const* argv) {
    program_options_t options;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-')
            continue;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            options.request = program_request::help;
        } else {
            options.request = program_request::unknown_option;
            options.option = argv[i];
        }
        break;
    }
    return options;
}

const char* program_usage() {
    return "usage: kelodrav [SWITCH...]\n"
           "Runs the game on its headless stand-ins in the working folder, which holds its content (memfile.bin and\n"
           "the packages) and its settings (kelodravvn.settings); it writes resolution.settings there. It ends\n"
           "with one summary line on standard output. scripts/run builds it and plays the default content;\n"
           "scripts/play plays it in a window.\n"
           "\n"
           "Switches (a key of kelodravvn.settings overrides its switch):\n"
           "  /forcewidth:N          internal render width (force_width)\n"
           "  /forceshadow:N         shadow-map size (force_shadow)\n"
           "  /forceaniso:N          anisotropy of the samplers (force_aniso)\n"
           "  /forceaa:N             antialiasing level (force_aa)\n"
           "  /forceframeskip:N      updates per frame minus one, -1 none (force_frameskip)\n"
           "  /default:language      English, without asking the platform\n"
           "  /default:gfx_quality   reset the profile's internal resolution to native once\n"
           "  -h, --help             this text\n"
           "\n"
           "Environment (relative paths are taken from the working folder):\n"
           "  KELODRAV_DISPLAY=window|offscreen|none\n"
           "                                 window: a real window drawn through OpenGL, with the real keyboard,\n"
           "                                 mouse and pads, paced to 60 frames a second; offscreen: every frame\n"
           "                                 drawn through OpenGL without a display; none (or unset): headless,\n"
           "                                 nothing drawn\n"
           "  KELODRAV_PICTURES=DIR          with a display that draws: write presented frames into DIR as PNG\n"
           "  KELODRAV_PICTURE_EVERY=N       every N-th presented frame (60 unless given) and the last\n"
           "  KELODRAV_SHADERS=translated|programs\n"
           "                                 with a display that draws: translated draws every shader from its\n"
           "                                 compiled token stream, passing over the content's own programs;\n"
           "                                 programs (or unset) draws those programs\n"
           "  KELODRAV_QUIT_AFTER_FRAMES=N   end after N frames of the main loop (0: no limit)\n"
           "  KELODRAV_QUIT_AFTER_STAGE_FRAMES=N\n"
           "                                 a test aid: end once N stage frames have been played\n"
           "  KELODRAV_INPUT_SCRIPT=FILE     play a script into the keyboard, mouse and pads\n"
           "  KELODRAV_PAD_SCRIPT=FILE       play a script into pad 0; the run ends after its last line\n"
           "  KELODRAV_GPU_REPORT=FILE       write the graphics device's figures at its release (JSON)\n"
           "  KELODRAV_AUDIO_REPORT=FILE     write the audio system's figures at its close (JSON)\n"
           "  KELODRAV_AUDIO=device|none     play the sound on the machine's audio device (SDL2; a window\n"
           "                                 does unless none)\n"
           "  KELODRAV_AUDIO_WAV=FILE        write the sound to FILE instead (WAV, 48 kHz stereo, 16 bits; 800\n"
           "                                 frames each update of the game, so a script writes the same bytes)\n"
           "  KELODRAV_SCENE_REPORT=FILE     write the loaded scene roots at shut-down (JSON)\n"
           "  KELODRAV_FRONTEND_REPORT=FILE  write the frontend's states, screens, dialogs and saves (JSON)\n"
           "  KELODRAV_FRAME_REPORT=FILE     write the census of the stage frames and their timing (JSON)\n"
           "  KELODRAV_LIVE_REPORT=FILE      a test aid: rewrite FILE with a line of the run's figures as they change\n"
           "  KELODRAV_TEST_VIRTUAL_PAD=1    a test aid: in a window, the pad script plays through a virtual game pad\n"
           "  KELODRAV_GPU_DRAW_WAIT_US=N    a measuring aid: each present waits N microseconds, as a draw\n"
           "  KELODRAV_CLOUD_DIR=DIR         the online stand-in's cloud files (else KeloDravVN.cloud in the\n"
           "                                 profile folder)\n"
           "  KELODRAV_LEADERBOARDS=FILE     keep the online stand-in's leaderboards in FILE across runs\n"
           "  KELODRAV_ONLINE_FAULTS=CALL:OUTCOME[:PUMPS],...\n"
           "                                 a test aid: those online stand-in calls answer so (answer, refuse,\n"
           "                                 throw, never, twice), PUMPS data pumps later\n"
           "  APPDATA, USERPROFILE, XDG_DATA_HOME, HOME\n"
           "                                 the profile folder, which holds KeloDravVN.dat: the first one set,\n"
           "                                 else HOME/.local/share\n"
           "  LC_ALL, LC_MESSAGES, LANG      the language the online stand-in reports\n"
           "  XDG_RUNTIME_DIR, TMPDIR        where the lock against a second copy lives\n";
}
