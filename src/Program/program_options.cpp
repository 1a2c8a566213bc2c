/*
 * Reads the argument vector in one pass from left to right into a program_options_t, and holds the
 * usage text. Display choices, switches and the content folder gather as they come; the pass ends
 * early at the first argument that settles the request: help, an unknown option, a missing folder
 * or a second one. Two local helpers share the options being built: one records the request, the
 * other takes a folder and tells the loop whether to go on. This code prints nothing and opens no
 * folder, so acting on the request is left to the caller.
 */
#include "Program/program_options.h"

#include "Program/command_line.h"

// What was gathered before the pass stops stays in the result, and what follows is not read:
// "--headless --help --window" returns help with display "none".
program_options_t read_program_options(int argc, const char* const* argv) {
    program_options_t options;
    // Only records the request. It cannot leave the loop, so each use is followed by a break, or a
    // later argument could overwrite the decision.
    const auto decide = [&](program_request request, const std::string& option) {
        options.request = request;
        options.option = option;
    };
    // Returns false when the loop must stop. The first folder is kept and the second goes into
    // option: "a b" gives content_folder "a", option "b" and two_folders.
    const auto folder = [&](const std::string& path) {
        // Tests whether a folder was given, not what it is, so naming the same folder twice also
        // counts as two.
        if (options.content_folder) {
            decide(program_request::two_folders, path);
            return false;
        }
        options.content_folder = path;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An empty argument, such as a quoted but unset shell variable leaves, is passed over
        // instead of being weighed as a switch or a folder.
        if (argument.empty())
            continue;
        if (argument[0] != '-') {
            // The switch form is asked about first, so "/forceaa:4" is not taken for an absolute
            // path. A folder whose path has that form can still be named through --content, which
            // does not ask.
            if (has_switch_form(argument))
                options.switches.push_back(argument);
            else if (!folder(argument))
                break;
            continue;
        }
        // Help wins only over what comes after it: in "--bogus --help" the unknown option has
        // already ended the pass.
        if (argument == "--help" || argument == "-h") {
            decide(program_request::help, "");
            break;
        }
        // Each one overwrites the last, and with neither the string stays empty, so the caller can
        // tell "not chosen" from a choice.
        if (argument == "--window" || argument == "--headless") {
            options.display = argument == "--window" ? "window" : "none";
            continue;
        }
        // The next argument is the folder whatever it looks like: "--content --help" names a
        // folder called "--help".
        if (argument == "--content") {
            // Must come before the ++i below, which would otherwise step to argv[argc]; in main's
            // vector that is null, and a std::string cannot be made from null.
            if (i + 1 == argc) {
                decide(program_request::missing_folder, argument);
                break;
            }
            if (!folder(argv[++i]))
                break;
            continue;
        }
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        if (argument.rfind("--content=", 0) == 0) {
            // 10 is the length of "--content=". With nothing after the sign the mistake is
            // reported as "--content", the same as for the two-argument form.
            if (argument.size() == 10) {
                decide(program_request::missing_folder, "--content");
                break;
            }
            // All after the first equals sign is the path: "--content=a=b" names "a=b".
            if (!folder(argument.substr(10)))
                break;
            continue;
        }
        // The comparisons above are exact, so "--window=1" and a lone "-" end here too.
        decide(program_request::unknown_option, argument);
        break;
    }
    return options;
}

// One string literal, valid for the whole run and not to be freed. Nothing ties it to the parser
// above, so an option added or changed there must be changed here by hand.
const char* program_usage() {
    return "usage: kelodrav [OPTION...] [SWITCH...] [CONTENT_FOLDER]\n"
           "Plays the game in a window, with the keyboard, the mouse, game pads and sound, on the content in\n"
           "CONTENT_FOLDER: memfile.bin and the packages. Without one it plays the working folder when that holds\n"
           "content, else the default content installed with it (share/kelodrav beside its bin folder). A folder\n"
           "that is not there, cannot be read or holds no content, and no content anywhere, end it at once with\n"
           "one line and status 2. --headless (or KELODRAV_DISPLAY=none) plays without a display on its headless\n"
           "stand-ins, nothing drawn, as scripted runs and tests do. It reads kelodravvn.settings and writes\n"
           "resolution.settings (and kddiag.txt with diag=1) beside the content when it may write there, else in\n"
           "XDG_CONFIG_HOME/kelodrav (~/.config/kelodrav): never into read-only content. It ends with one summary\n"
           "line on standard output. scripts/run builds it and plays the default content headless; scripts/play\n"
           "plays it in a window.\n"
           "\n"
           "Options:\n"
           "  --content FOLDER, --content=FOLDER\n"
           "                         the content folder, as CONTENT_FOLDER\n"
           "  --window               play in a window (the default; as KELODRAV_DISPLAY=window)\n"
           "  --headless             play without a display, nothing drawn (as KELODRAV_DISPLAY=none); the\n"
           "                         last of --window and --headless counts\n"
           "  -h, --help             this text\n"
           "\n"
           "Switches (a key of kelodravvn.settings overrides its switch):\n"
           "  /forcewidth:N          internal render width (force_width)\n"
           "  /forceshadow:N         shadow-map size (force_shadow)\n"
           "  /forceaniso:N          anisotropy of the samplers (force_aniso)\n"
           "  /forceaa:N             antialiasing level (force_aa)\n"
           "  /forceframeskip:N      updates per frame minus one, -1 none (force_frameskip)\n"
           "  /default:language      English, without asking the platform\n"
           "  /default:gfx_quality   reset the profile's internal resolution to native once\n"
           "An argument of a switch's form (/name:value, or a switch's name) that is none is ignored with a line\n"
           "on standard error; any other names the content folder.\n"
           "\n"
           "Environment (relative paths mean the folder it was started in):\n"
           "  KELODRAV_DISPLAY=window|offscreen|none\n"
           "                                 window (or unset): a real window drawn through OpenGL, with the real\n"
           "                                 keyboard, mouse and pads, paced to 60 frames a second; offscreen:\n"
           "                                 every frame drawn through OpenGL without a display; none: headless,\n"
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
           "  XDG_RUNTIME_DIR, TMPDIR        where the lock against a second copy lives\n"
           "  XDG_CONFIG_HOME                the settings folder for read-only content: XDG_CONFIG_HOME/kelodrav,\n"
           "                                 else HOME/.config/kelodrav\n";
}
