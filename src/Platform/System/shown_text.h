#pragma once
// Bytes from outside (a script's word, a switch, a settings key) as one-line messages show them: the
// user's terminal gets no escape sequence and no line feed from a file, and a long word stays short.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Printable ASCII as it is; a quote, a backslash and every other byte as \xNN (as `kdtool profile`
// shows a header). A text longer than `limit` bytes shows its first `limit` and then
// "... (N bytes)".
std::string shown_text(std::string_view bytes, size_t limit = 32);

} // namespace platform
