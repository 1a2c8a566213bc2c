// Every program a test starts, and every engine a test starts in its own process, runs headless unless
// the test asks for a display (KELODRAV_DISPLAY=window or offscreen, through scoped_env_t): the
// program's own default is the window, and a developer's desktop session must not fill with windows
// while the tests run, nor a machine without a display fail them.
#include <cstdlib>

namespace {

const bool kd_tests_run_headless = ::setenv("KELODRAV_DISPLAY", "none", 1) == 0;

} // namespace
