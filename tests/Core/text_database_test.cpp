/*
 * Checks how localisation files become per-language texts and how lookups choose among them. Each
 * test packs its files into a scratch table, loads that table, then loads the database from it, so
 * the table has to be in place first. Lookups read the language through the global current_locale,
 * which the fixture points at its own record for the length of a test.
 */
#include <gtest/gtest.h>

#include "Core/locale.h"
#include "Core/text_database.h"
#include "file_fixture.h"

namespace {

// Loads the database from a table holding the given localisation files, with a language in force.
class TextDatabase : public ::testing::Test {
protected:
    // The path names only the English file, yet the tests see the other languages' texts loaded
    // from it too.
    void load(const std::vector<std::pair<std::string, std::string>>& files) {
        memfile_load(dir_.write("memfile.bin", make_package(files)).c_str());
        db_.load("localization/english");
    }
    const char* in(int language, const char* key) {
        data_.language_index = language;
        return db_.lookup(key);
    }
    void SetUp() override { current_locale = &data_; }
    // data_ dies with the fixture, so the global must let go of it first.
    void TearDown() override { current_locale = nullptr; }

    memfile_guard_t guard_;
    scratch_folder_t dir_{"text_database_fixture"};
    locale_record_t data_;
    text_database_t db_;
};

TEST_F(TextDatabase, MissingKeysFallBackToEnglishAndAMissingFileEndsTheLoad) {
    load({
        {"localization/english.loc", R"({"X360": {"yes": "Yes", "no": "No"}})"},
        {"localization/german.loc", R"({"X360": {"yes": "Ja"}})"},
        {"localization/italian.loc", R"({"X360": {"yes": "Si"}})"}, // after the missing Spanish file
    });
    EXPECT_STREQ(in(0, "yes"), "Yes");
    EXPECT_STREQ(in(1, "yes"), "Ja");
    EXPECT_STREQ(in(1, "no"), "No");
    // Spanish (2) has no file, so loading stops there: 2 and 3 give empty text instead of the
    // English fallback that German gets for "no".
    EXPECT_STREQ(in(2, "yes"), "");
    EXPECT_STREQ(in(3, "yes"), "");
    EXPECT_STREQ(in(0, "unknown"), "");
    EXPECT_STREQ(in(42, "yes"), "Yes"); // a language outside 0-9 reads English
    EXPECT_STREQ(in(-1, "yes"), "Yes");
    current_locale = nullptr;
    EXPECT_STREQ(db_.lookup("yes"), "Yes");
}

TEST_F(TextDatabase, LaterWin32RecordsOverrideAndOtherMembersAreIgnored) {
    load({{"localization/english.loc", R"({
        "X360": {"k": "x360", "only_x360": "kept", "number": 5, "s": "str"},
        "OTHER": {"k": "other", "other_key": "other"},
        "WIN32": {"k": "first win32"},
        "X360": {"k": "second x360"},
        "WIN32": {"k": "second win32", "number": "text", "s": 1},
        "WIN32": 7
    })"}});
    EXPECT_STREQ(in(0, "k"), "second win32");
    EXPECT_STREQ(in(0, "only_x360"), "kept");
    EXPECT_STREQ(in(0, "other_key"), "");
    // The first record's 5 is skipped, so the text comes from the later WIN32 record; for "s" the
    // later 1 is skipped and "str" stays.
    EXPECT_STREQ(in(0, "number"), "text"); // a non-string member is skipped
    EXPECT_STREQ(in(0, "s"), "str");
}

TEST_F(TextDatabase, AFileWithoutTheFirstRecordGivesNoTextsButLoadingGoesOn) {
    load({
        {"localization/english.loc", R"({"X360": {"a": "A", "b": "B"}})"},
        {"localization/german.loc", R"({"WIN32": {"a": "not read"}})"},
        {"localization/spanish.loc", R"({})"},
        {"localization/italian.loc", R"({"X360": {"a": "Ai"}})"},
    });
    // German and Spanish are present but give no texts, so they read English, and Italian after
    // them still loads.
    EXPECT_STREQ(in(1, "a"), "A");
    EXPECT_STREQ(in(2, "b"), "B");
    EXPECT_STREQ(in(3, "a"), "Ai");
    EXPECT_STREQ(in(3, "b"), "B");
}

TEST_F(TextDatabase, LookupFormsHashTheSameKey) {
    load({{"localization/english.loc", R"({"X360": {"dialog:ok": "OK"}})"}});
    data_.language_index = 0;
    EXPECT_STREQ(db_.lookup_string("dialog:ok"), "OK");
    // The count ends the key after the 9 bytes of "dialog:ok"; in the next call 12 bytes are
    // offered and the NUL ends it at 9.
    EXPECT_STREQ(db_.lookup_bytes("dialog:ok and more", 9), "OK");
    EXPECT_STREQ(db_.lookup_bytes("dialog:ok\0xx", 12), "OK");
    EXPECT_STREQ(db_.lookup_hash(name_hash("dialog:ok")), "OK");
    db_.clear();
    EXPECT_STREQ(db_.lookup("dialog:ok"), "");
}

} // namespace
