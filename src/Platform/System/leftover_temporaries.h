#pragma once
// The temporary files that whole-file writes leave when their process dies before the rename (a run
// killed mid-save): path.PID-N.tmp beside the file (files.h). Each write takes a name of its own, so
// every killed write leaves one more, and nothing else ever removes them. One is removed when its
// process is gone from this computer and it is over a minute old (a write of another computer sharing
// the folder, whose process cannot be looked up here, lasts seconds), or whatever its process when it
// is over a day old.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The process id in the name of a leftover of a write to the file named prefix or one named after it
// (of any file for an empty prefix): "PREFIX[.MORE].PID-N.tmp". Nothing when the name has another form;
// 0 when its id is one no process here can have (0, or past the largest).
std::optional<long> leftover_process_id(std::string_view name, std::string_view prefix);

// Removes, in folder, the leftovers of writes to the file named prefix and those named after it
// ("KeloDravVN.dat", "KeloDravVN.dat.lineage" ...), or to any file for an empty prefix, judged at now.
// Only plain files whose names have the temporaries' form are touched. The paths removed, in name order.
std::vector<std::string> remove_leftover_temporaries(const std::string& folder, const std::string& prefix,
                                                     std::filesystem::file_time_type now);

// "N temporary files that writes cut short left are removed: PATH, PATH ..." (the first few named),
// empty for none.
std::string describe_removed_temporaries(const std::vector<std::string>& removed);

// Removes the leftovers of writes to the file at path and those named after it, judged now; what was
// removed, as described above.
std::string remove_leftovers_beside(const std::string& path);

} // namespace platform
