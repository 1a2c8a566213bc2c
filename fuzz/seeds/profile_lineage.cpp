/*
 * Makes text seeds for lineage records. A filled record and a default one go through
 * profile_lineage_text, and the filled one is also cut to its first 150 characters. The others are
 * written by hand, with CRLF endings, hex in both cases, short or repeated fields and a header
 * numbered 2.
 */
#include "Frontend/profile_lineage.h"
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(profile_lineage) {
    profile_lineage_t whole;
    whole.head = 0x0123456789abcdefull;
    whole.local = profile_lineage_t::side_t{0x0123456789abcdefull, profile_lineage_t::standing::carried};
    whole.cloud = profile_lineage_t::side_t{0xfedcba9876543210ull, profile_lineage_t::standing::kept};
    sink.add("whole.txt", profile_lineage_text(whole));
    sink.add("empty_record.txt", profile_lineage_text({}));
    sink.add("crlf.txt",
             "kelodrav profile lineage 1\r\n# note\r\n\r\nhead 00000000000000FF\r\ncloud 00000000000000ff carried\r\n");
    sink.add("damaged.txt", "kelodrav profile lineage 1\nhead 0123\nlocal 0123456789abcdef lost\n"
                            "cloud 0123456789abcdef kept extra\nhead 0123456789abcdef\nhead 0123456789abcdef\n");
    sink.add("cut.txt", profile_lineage_text(whole).substr(0, 150));
    sink.add("header.txt", "kelodrav profile lineage 2\nhead 0123456789abcdef\n");
}
