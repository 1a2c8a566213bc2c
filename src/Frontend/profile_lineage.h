#pragma once
// What the runs on this computer remember of the profile's two copies between runs, kept as a small
// text file beside the local save ("KeloDravVN.dat.lineage"): a fingerprint of the image the last run
// loaded or saved (the head), and for each copy the fingerprint of the bytes a run here last left or
// found there, with how they stand to the head: carried (the head comes from them: a run here loaded
// them, or they are the head) or kept (a run kept them aside byte for byte). A copy whose bytes the
// record does not name is one no run here has loaded. Knowing less is always safe: a record that is
// missing, damaged or stale only makes a later run keep more aside, never less.
//
// A run writes the record after its load and around each save: before the writes, naming the image it
// is about to write (saving), so that a copy found to hold it counts as coming from the head and a run
// cut short between its writes leaves nothing that looks saved apart; after them, as they came out.
//
// The file is text: the line "kelodrav profile lineage 1", then at most one line of each of
//   head PRINT
//   saving PRINT
//   local PRINT carried|kept
//   cloud PRINT carried|kept
// PRINT being 16 hex digits; blank lines and lines starting with '#' are skipped. Every line ends in a
// newline: a text whose last line has none was cut short, and is damaged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct profile_lineage_t {
    enum class standing : uint8_t { carried, kept };
    struct side_t {
        uint64_t print = 0;
        standing how = standing::carried;
        bool operator==(const side_t&) const = default;
    };
    std::optional<uint64_t> head, saving;
    std::optional<side_t> local, cloud;

    bool operator==(const profile_lineage_t&) const = default;
    // Whether the record names these bytes on that side, standing so.
    static bool names(const std::optional<side_t>& side, uint64_t print, standing how) {
        return side && side->print == print && side->how == how;
    }
};

// The fingerprint of a copy's bytes (64-bit FNV-1a): equal bytes, equal prints.
uint64_t profile_copy_print(const std::vector<uint8_t>& bytes);

constexpr size_t profile_lineage_max_bytes = 4096;

struct profile_lineage_read_t {
    profile_lineage_t lineage;
    // The first problem met, with its 1-based line; "" when the text is whole. A text with a problem
    // gives an empty record (nothing known), never a part of one.
    std::string error;
};
// Reads the text of a record; never reads outside it, whatever it holds.
profile_lineage_read_t parse_profile_lineage(std::string_view text);
// The text of a record, which reads back to the same record.
std::string profile_lineage_text(const profile_lineage_t& lineage);

// The record beside the local save at profile_path.
std::string profile_lineage_path(const std::string& profile_path);
// The record on disk: empty when there is none; one that cannot be read, is too large or is not whole
// is reported on standard error and counts as empty. whole tells whether a whole record was read.
profile_lineage_t read_profile_lineage(const std::string& profile_path, bool& whole);
// Writes the record whole (beside it, then renamed); false with the reason in why when it could not.
bool write_profile_lineage(const std::string& profile_path, const profile_lineage_t& lineage, std::string& why);
