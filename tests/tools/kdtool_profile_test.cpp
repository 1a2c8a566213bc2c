/*
 * Serialises a player profile in memory, runs kdtool's profile command on the bytes and looks for
 * the expected lines in the report. image() gives both tests the same 509 bytes, with a fixed save
 * time so that the output can be compared. The second test cuts or damages that image and
 * separates two outcomes: a cut one still prints the blocks it holds, while a damaged one prints
 * nothing but an error. Both end with status 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/file_fixture.h"
#include "Frontend/profile_data.h"
#include "Platform/System/wall_clock.h"
#include "tool_runner.h"

namespace {

// A profile image with a few fields away from their defaults, saved at 2022-06-18 04:26:40 UTC.
std::string image() {
    cPlayerProfileData d;
    d.settings.SetMousePreset(2);
    d.settings.SetArtFilter(3);
    d.settings.SetOption(cProfileSettings::cinematic_bit | cProfileSettings::render_bit_19, true);
    d.settings.SetOption(cProfileSettings::vibration_bit, false);
    d.settings.music_volume = 75;
    d.progress.words[0] = 5;
    d.run_tracker.clean_stage_streak = 3;
    d.saved_run.valid = 1;
    d.saved_run.current_stage = 3;
    // Two values share this word: difficulty 2 in the low byte and multi mode 1 in the next.
    d.saved_run.modes = 2 | 1 << 8;
    d.saved_run.score = 12345;
    // A negative count shows that the report prints this field as signed.
    d.saved_run.continues = -1;
    d.unlock_state.UnlockBoss(12);
    d.unlock_state.UnlockStage(4);
    d.unlock_state.UnlockChallenge(1);
    d.unlock_state.UnlockAlternativeNarration();
    d.unlock_state.credits = 12;
    d.reserved = 7;
    // Two bytes of the tail are set, one of them the last, so the report's count of 2 depends on
    // the scan reaching byte 255. The first eight bytes of the tail hold the save time and are not
    // counted.
    d.tail[47] = 1;
    d.tail[255] = 2;
    // The clock counts 100-nanosecond ticks from 1601. The override lasts as long as this object,
    // so it must be in place before Serialise stamps the time.
    platform::scoped_wall_clock clock(133000000000000000ull);
    cDataBuffer buffer;
    d.Serialise(buffer);
    // The image contains zero bytes, so the length has to be passed; a string built from the
    // pointer alone would end at the first one.
    return std::string(reinterpret_cast<const char*>(buffer.bytes()), size_t(buffer.length()));
}

// The added line break pins the end of the line but not its start, so the leading blanks in the
// expected text matter. The text may span several lines, which then have to follow each other
// directly.
void expect_line(const std::string& out, const std::string& line) {
    EXPECT_NE(out.find(line + "\n"), std::string::npos) << "missing: " << line << "\nin:\n" << out;
}

TEST(KdtoolProfile, PrintsEveryBlock) {
    scratch_folder_t dir("kdtool_profile");
    const tool_result r = run_tool(KDTOOL_PATH, {"profile", dir.write("KeloDravVN.dat", image())});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_line(r.out, "profile image: 509 bytes, magic KDUP, version F05");
    // Mouse preset 2 in bits 3-4 gives 0x10, art filter 3 in bits 7-8 gives 0x180 and internal
    // resolution 1 in bits 9-10 gives 0x200: together the low digits 0x390.
    expect_line(r.out, "  option word 0x000db390");
    expect_line(r.out, "    bits 0-2 pad preset a (0), bits 3-4 mouse preset c (2), bits 5-6 keyboard preset a (0)");
    expect_line(r.out, "    bits 7-8 art filter 3 (filter mode 3), bits 9-10 internal resolution 1 (the base width)");
    expect_line(r.out, "    bit 11 vibration off, bit 12 screen shake on, bit 13 enemy health bars on");
    expect_line(r.out, "    bit 17 original voice-over off, bit 18 7:3 picture on, bit 19 on");
    expect_line(r.out, "  music volume 75, effect volume 60, voice volume 60");
    // The progress block as `progress` prints it: word 0 = 5 holds flags 0 and 2.
    expect_line(r.out, "progress block (byte 20)\n  flag 0\n  flag 2");
    expect_line(r.out, "  continue used 0, clean stage streak 3, special used 0");
    expect_line(r.out, "  valid 1, first stage 0, current stage 3, difficulty 2, multi mode 1");
    expect_line(r.out, "  continues at run start 0, continues -1, score 12345");
    // Only stage 4 was unlocked in image(); 0 and 1 are open in a new profile, as is challenge 0
    // below.
    expect_line(r.out, "  stages 0 1 4");
    expect_line(r.out, "  bosses 12");
    expect_line(r.out, "  art filters 0");
    expect_line(r.out, "  alternative narration yes, encyclopedia no");
    expect_line(r.out, "  challenges 0 1");
    expect_line(r.out, "  credits 12, padding 0");
    expect_line(r.out, "reserved byte 7");
    expect_line(r.out, "save time 0x01d882cb9b208000 (2022-06-18 04:26:40.0000000 UTC)");
    expect_line(r.out, "tail bytes 8-255: 2 not zero");
}

TEST(KdtoolProfile, ACutImagePrintsWhatItHoldsAndADamagedOneNothing) {
    scratch_folder_t dir("kdtool_profile_cut");
    const std::string whole = image();
    // 200 bytes take in the run tracker but end before the saved run's multi mode at byte 201, so
    // the tracker is printed and the saved run is left out.
    tool_result r = run_tool(KDTOOL_PATH, {"profile", dir.write("cut.dat", whole.substr(0, 200))});
    EXPECT_EQ(r.status, 1);
    expect_line(r.out, "  continue used 0, clean stage streak 3, special used 0");
    EXPECT_EQ(r.out.find("saved run"), std::string::npos);
    EXPECT_EQ(r.err, "kdtool: profile: " + dir.path("cut.dat") +
                         ": cut at byte 200: cut short of 509 bytes: the blocks past it take their defaults\n");

    std::string damaged = whole;
    // Byte 201 is the second byte of the modes word that image() fills. The highest multi mode is
    // 2, so 5 makes the whole image invalid and not even the sound blocks are printed.
    damaged[201] = 5;
    r = run_tool(KDTOOL_PATH, {"profile", dir.write("bad.dat", damaged)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kdtool: profile: " + dir.path("bad.dat") +
                         ": damaged at byte 201: saved run's multi mode is above 2 (5); the game does not load it\n");

    // The magic is right but the file ends inside the header, so the offset given is the file's
    // own length, 4.
    r = run_tool(KDTOOL_PATH, {"profile", dir.write("short.dat", "KDUP")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("damaged at byte 4: shorter than the 8-byte header"), std::string::npos) << r.err;

    // An empty file, and another file's header shown as the bytes found.
    r = run_tool(KDTOOL_PATH, {"profile", dir.write("empty.dat", "")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kdtool: profile: " + dir.path("empty.dat") +
                         ": damaged at byte 0: shorter than the 8-byte header (0); the game does not load it\n");
    // Only the magic is replaced and the length stays the same, so the length check cannot be what
    // fails. Bytes that do not print appear as \x escapes in the message.
    r = run_tool(KDTOOL_PATH, {"profile", dir.write("zip.dat", std::string("PK\x03\x04") + whole.substr(4))});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kdtool: profile: " + dir.path("zip.dat") +
                         ": damaged at byte 0: magic is not \"KDUP\" (\"PK\\x03\\x04\"); the game does not load it\n");

    r = run_tool(KDTOOL_PATH, {"profile", dir.path("missing.dat")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kdtool: profile: "), std::string::npos) << r.err;
    r = run_tool(KDTOOL_PATH, {"profile"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kdtool: profile: give IN\n");
}

} // namespace
