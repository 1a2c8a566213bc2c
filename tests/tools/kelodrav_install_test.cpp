// The game installed as a Linux program. KelodravInstalled plays the tree `cmake --install` put into a
// scratch prefix (ctest's install fixture, KD_INSTALL_PREFIX): the installed kelodrav from a folder
// without content plays the installed default content by its pad script to the README's closing
// line, writing nothing into the content; a read-only copy of the content gets nothing written, its
// settings read from and written into the configuration folder; a folder that is not content is one
// line and status 2; the desktop entry and the metainfo pass their validators, the manual pages
// render and name what --help names, and the game's page and the metainfo describe the game to a
// player, the page with the README's keys. KelodravPackage makes the Debian package of this build with
// CPack, reads its dependencies and long description, plays the default run from the package
// extracted into a scratch folder and checks that lintian says nothing the docs do not explain. The
// runs are headless, as asked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "documents.h"
#include "support/png_read.h"
#include "support/scoped_env.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;

const fs::path prefix = KD_INSTALL_PREFIX;
const std::string app_id = KD_APP_ID;

// Each file below a folder with its size and time of change: what a run must leave as it was.
std::map<std::string, std::pair<uintmax_t, int64_t>> listing(const fs::path& folder) {
    std::map<std::string, std::pair<uintmax_t, int64_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        files[fs::relative(entry.path(), folder).string()] = {
            entry.is_regular_file() ? entry.file_size() : 0,
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return files;
}

// The game as a player reads of it (dist/description.txt): its paragraphs, each its lines joined.
std::vector<std::string> player_description() {
    std::istringstream text(read_file_bytes(std::string(KD_SOURCE_DIR) + "/dist/description.txt"));
    std::vector<std::string> paragraphs(1);
    for (std::string line; std::getline(text, line);) {
        if (line.find_first_not_of(" \t") == std::string::npos) {
            if (!paragraphs.back().empty())
                paragraphs.emplace_back();
            continue;
        }
        paragraphs.back() += (paragraphs.back().empty() ? "" : " ") + line;
    }
    if (paragraphs.back().empty())
        paragraphs.pop_back();
    return paragraphs;
}

// The text with each run of blanks and line breaks made one space, as a page renders it.
std::string one_spaced(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

// The rows of the README's table of the keys in a stage ("How to play"), each its cells.
std::vector<std::vector<std::string>> readme_key_rows() {
    std::istringstream readme(project_documents().front().text);
    std::vector<std::vector<std::string>> rows;
    bool in_section = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("## ", 0) == 0)
            in_section = line == "## How to play";
        if (!in_section || line.rfind("| ", 0) != 0 || line.rfind("| action ", 0) == 0)
            continue;
        std::vector<std::string> cells;
        std::istringstream parts(line.substr(1));
        for (std::string cell; std::getline(parts, cell, '|');) {
            const size_t first = cell.find_first_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
        }
        rows.push_back(cells);
    }
    return rows;
}

// Runs of an installed tree (below `tree`: bin/kelodrav and share/kelodrav) in folders of their own
// below a scratch root: "elsewhere" (the working folder, no content), the profile, its cloud copy, the
// runtime folder and the configuration folder.
class installed_runs_t {
public:
    installed_runs_t(const std::string& tag, const fs::path& tree)
        : root_(fs::temp_directory_path() / ("kd_" + tag + "_" + std::to_string(getpid()))), tree_(tree) {
        remove();
        for (const char* folder : {"elsewhere", "appdata", "cloud", "runtime", "config"})
            fs::create_directories(root_ / folder);
        env_.set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        env_.set("APPDATA", (root_ / "appdata").string());
        env_.set("KELODRAV_CLOUD_DIR", (root_ / "cloud").string());
        env_.set("XDG_CONFIG_HOME", (root_ / "config").string());
        env_.set("KELODRAV_LEADERBOARDS", "");
        env_.set("KELODRAV_DISPLAY", "none"); // headless, as asked: the program's default is the window
        for (const char* name : {"KELODRAV_AUDIO", "KELODRAV_AUDIO_WAV", "KELODRAV_PICTURES",
                                 "KELODRAV_INPUT_SCRIPT", "KELODRAV_PAD_SCRIPT", "KELODRAV_QUIT_AFTER_STAGE_FRAMES",
                                 "KELODRAV_FRONTEND_REPORT", "KELODRAV_GPU_REPORT", "KELODRAV_AUDIO_REPORT",
                                 "KELODRAV_SCENE_REPORT", "KELODRAV_FRAME_REPORT", "KELODRAV_LIVE_REPORT",
                                 "KELODRAV_ONLINE_FAULTS"})
            env_.unset(name);
    }
    ~installed_runs_t() {
        if (!testing::Test::HasFailure())
            remove();
    }

    const fs::path& root() const { return root_; }
    fs::path content() const { return tree_ / "share" / "kelodrav"; }
    fs::path config() const { return root_ / "config" / "kelodrav"; }
    void set_env(const char* name, const std::string& value) { env_.set(name, value); }

    tool_result run(const std::vector<std::string>& args) const {
        return run_tool((tree_ / "bin" / "kelodrav").string(), args, (root_ / "elsewhere").string());
    }

    // The default run as scripts/run plays it: the content's pad script, named by a path from the
    // folder the run starts in; its closing line is the README's, the profile saved here.
    void expect_the_default_run() {
        env_.set("KELODRAV_PAD_SCRIPT", fs::relative(content() / "pad_script.txt", root_ / "elsewhere").string());
        env_.set("KELODRAV_QUIT_AFTER_FRAMES", "60000"); // only a run that hangs meets it
        const auto before = listing(content());
        const tool_result r = run({});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> documented = documented_closing_lines();
        ASSERT_FALSE(documented.empty());
        EXPECT_EQ(r.out, documented.front() + "; profile saved to " + (root_ / "appdata" / "KeloDravVN.dat").string() +
                             " and " + (root_ / "cloud" / "kelodravvn.bin").string() + "\n");
        // Nothing written into the content or the working folder; the display mode went to the
        // configuration folder.
        EXPECT_EQ(listing(content()), before);
        EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
        EXPECT_TRUE(fs::exists(config() / "resolution.settings"));
    }

private:
    void remove() {
        std::error_code error;
        if (fs::exists(root_ / "ro", error))
            for (const auto& entry : fs::recursive_directory_iterator(root_ / "ro"))
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
        fs::permissions(root_ / "ro", fs::perms::owner_write, fs::perm_options::add, error);
        fs::remove_all(root_, error);
    }

    fs::path root_, tree_;
    scoped_env_t env_;
};

TEST(KelodravInstalled, PlaysTheDefaultRunFromAnotherFolderAndWritesNothingIntoTheContent) {
    installed_runs_t runs("installed_run", prefix);
    runs.expect_the_default_run();
}

TEST(KelodravInstalled, AReadOnlyCopyOfTheContentGetsNothingWritten) {
    installed_runs_t runs("installed_read_only", prefix);
    const fs::path copy = runs.root() / "ro";
    fs::copy(runs.content(), copy, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(copy))
        fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(copy, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // The settings come from the configuration folder: diag=1 there makes the device's log.
    fs::create_directories(runs.config());
    std::ofstream(runs.config() / "kelodravvn.settings") << "diag=1\n";
    runs.set_env("KELODRAV_QUIT_AFTER_FRAMES", "60");
    const auto before = listing(copy);
    const tool_result r = runs.run({"../ro"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("kelodrav: ", 0), 0u) << r.out;
    EXPECT_EQ(listing(copy), before);
    EXPECT_EQ(read_file_bytes((runs.config() / "resolution.settings").string()), "width=1920\nheight=1080\n");
    EXPECT_NE(read_file_bytes((runs.config() / "kddiag.txt").string()).find("D3D INIT CODE STARTS HERE"),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(runs.root() / "elsewhere"));
}

// What is not content is never played in place of the default content: a folder that is not there, one
// level under the root too, is no switch of the game's.
TEST(KelodravInstalled, AFolderThatIsNotContentIsOneLineAndStatusTwo) {
    installed_runs_t runs("installed_not_content", prefix);
    fs::create_directories(runs.root() / "elsewhere" / "empty");
    fs::create_directory_symlink(runs.root() / "loop", runs.root() / "loop");
    const std::string top = "/kd_no_such_folder_" + std::to_string(getpid());
    runs.set_env("KELODRAV_QUIT_AFTER_FRAMES", "30"); // a run that started anyway ends
    const struct {
        std::vector<std::string> args;
        std::string line;
    } rows[] = {
        {{top}, "kelodrav: \"" + top + "\": no such folder\n"},
        {{"../loop"}, "kelodrav: \"../loop\" cannot be read: Too many levels of symbolic links\n"},
        {{"empty"}, "kelodrav: \"empty\" holds no content (none of memfile.bin, render.bin, kelodrav_data.bin, "
                    "gui_loading_logos_zkw.bin, gui_texttyper.bin)\n"},
        {{"--content", "../nowhere"}, "kelodrav: \"../nowhere\": no such folder\n"},
        {{"--content"}, "kelodrav: --content needs a content folder after it\n"},
        {{"empty", "../appdata"}, "kelodrav: one content folder plays; \"empty\" and \"../appdata\" were given\n"},
    };
    for (const auto& row : rows) {
        const tool_result r = runs.run(row.args);
        EXPECT_EQ(r.status, 2) << row.line;
        EXPECT_EQ(r.err, row.line);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(fs::is_empty(runs.root() / "appdata"));
    EXPECT_FALSE(fs::exists(runs.config()));
}

// The desktop entry starts the installed program in a window and shows the icon drawn at every size;
// the metainfo describes the game to a player, with a screenshot of the repository's own.
TEST(KelodravInstalled, TheDesktopEntryAndTheMetainfoPassTheirValidators) {
    const fs::path entry = prefix / "share" / "applications" / (app_id + ".desktop");
    const fs::path metainfo = prefix / "share" / "metainfo" / (app_id + ".metainfo.xml");
    const tool_result desktop = run_tool("/usr/bin/desktop-file-validate", {entry.string()});
    EXPECT_EQ(desktop.status, 0) << desktop.out << desktop.err;
    EXPECT_EQ(desktop.out + desktop.err, "");
    const tool_result appstream = run_tool("/usr/bin/appstreamcli", {"validate", "--no-net", "--pedantic", metainfo.string()});
    EXPECT_EQ(appstream.status, 0) << appstream.out << appstream.err;

    const std::string text = read_file_bytes(entry.string());
    EXPECT_NE(text.find("\nExec=kelodrav --window\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=" + app_id + "\n"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(prefix / "bin" / "kelodrav"));
    for (uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u, 512u}) {
        const std::string side = std::to_string(size);
        rgb_picture_t icon;
        ASSERT_TRUE(read_png_rgb((prefix / "share" / "icons" / "hicolor" / (side + "x" + side) / "apps" / (app_id + ".png")).string(), icon))
            << side;
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
    }

    const std::string xml = read_file_bytes(metainfo.string());
    ASSERT_FALSE(player_description().empty());
    for (std::string paragraph : player_description()) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}})
            for (size_t at = paragraph.find(from); at != std::string::npos; at = paragraph.find(from, at + to.size()))
                paragraph.replace(at, from.size(), to);
        EXPECT_NE(xml.find("<p>" + paragraph + "</p>"), std::string::npos) << xml;
    }
    std::smatch shot;
    ASSERT_TRUE(std::regex_search(xml, shot, std::regex("<image>[^<]*/(docs/pictures/[a-z_]+\\.png)</image>")));
    EXPECT_TRUE(fs::exists(fs::path(KD_SOURCE_DIR) / shot[1].str())) << shot[1];
}

// What a package manager, a software centre and the manual page tell of the game is written for a
// player: the game and how it plays, not the engine, the stand-ins or the commands of a developer.
TEST(KelodravInstalled, TheDescriptionSpeaksToAPlayer) {
    const std::vector<std::string> paragraphs = player_description();
    ASSERT_GE(paragraphs.size(), 2u);
    for (const std::string& paragraph : paragraphs)
        for (const char* word : {"engine", "stand-in", "headless", "command", "C++", "build", "test"})
            EXPECT_EQ(paragraph.find(word), std::string::npos) << word << " in: " << paragraph;
    EXPECT_NE(paragraphs.front().find("time is your health"), std::string::npos) << paragraphs.front();
}

// Both manual pages render without a warning, and each names what its program's --help names.
TEST(KelodravInstalled, TheManualPagesRenderAndNameEveryOption) {
    scoped_env_t env;
    env.set("MANWIDTH", "200");
    env.set("MAN_DISABLE_SECCOMP", "1");
    const auto render = [](const fs::path& page) {
        const tool_result r = run_tool("/usr/bin/man", {"--warnings", "-l", page.string()});
        EXPECT_EQ(r.status, 0) << page << r.err;
        EXPECT_EQ(r.err, "") << page;
        return r.out;
    };
    const std::string kelodrav = render(prefix / "share" / "man" / "man6" / "kelodrav.6.gz");
    const std::string kdtool = render(prefix / "share" / "man" / "man1" / "kdtool.1.gz");
    EXPECT_NE(kelodrav.find("kelodrav - a horizontally scrolling 3D shoot-'em-up"), std::string::npos) << kelodrav;

    const tool_result help = run_tool((prefix / "bin" / "kelodrav").string(), {"--help"});
    ASSERT_EQ(help.status, 0);
    std::set<std::string> named;
    const std::regex words("(KELODRAV_[A-Z_]+|XDG_[A-Z_]+|/force[a-z]+:|/default:[a-z_]+|--[a-z]+)");
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), words), end; it != end; ++it)
        named.insert(it->str());
    EXPECT_GE(named.size(), 25u);
    for (const std::string& word : named)
        EXPECT_NE(kelodrav.find(word), std::string::npos) << word;

    const tool_result tool_help = run_tool((prefix / "bin" / "kdtool").string(), {"--help"});
    ASSERT_EQ(tool_help.status, 0);
    std::istringstream lines(tool_help.out);
    int commands = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  kdtool ", 0) == 0) {
            const std::string command = line.substr(9, line.find(' ', 9) - 9);
            EXPECT_NE(kdtool.find("\n       " + command), std::string::npos) << command;
            ++commands;
        }
    EXPECT_GE(commands, 18);
}

// The game's manual page tells a player the game (the description of the package) and its keys: every
// key and button of the README's table, under its action. The README is the keys' source of truth.
TEST(KelodravInstalled, TheManualPageDescribesTheGameAndGivesTheKeysOfTheReadme) {
    scoped_env_t env;
    env.set("MANWIDTH", "200");
    env.set("MAN_DISABLE_SECCOMP", "1");
    env.unset("LANG");
    env.unset("LC_ALL");
    const tool_result man =
        run_tool("/usr/bin/man", {"--warnings", "-l", (prefix / "share" / "man" / "man6" / "kelodrav.6.gz").string()});
    ASSERT_EQ(man.status, 0) << man.err;
    const std::string page = man.out;
    // A section of the rendered page: from its heading to the next.
    const auto section = [&](const std::string& name) {
        const size_t at = page.find("\n" + name + "\n");
        if (at == std::string::npos)
            return std::string();
        const std::string rest = page.substr(at + name.size() + 2);
        std::smatch heading;
        return std::regex_search(rest, heading, std::regex("\n[A-Z][A-Z ]*\n")) ? rest.substr(0, size_t(heading.position(0)))
                                                                              : rest;
    };
    const std::string description = one_spaced(section("DESCRIPTION"));
    for (const std::string& paragraph : player_description())
        EXPECT_NE(description.find(paragraph), std::string::npos) << paragraph << "\nin: " << description;

    const std::string keys = section("KEYS");
    ASSERT_FALSE(keys.empty()) << page;
    const std::vector<std::vector<std::string>> rows = readme_key_rows();
    ASSERT_GE(rows.size(), 6u);
    for (const std::vector<std::string>& row : rows) {
        ASSERT_EQ(row.size(), 6u) << row.front();
        // The action's entry: from its name at the entries' indent (its text after it on that line, or
        // on the next) to the next name at that indent.
        std::smatch found;
        ASSERT_TRUE(std::regex_search(keys, found, std::regex("\n {7}" + std::regex_replace(row[0], std::regex("[().,:]"), "\\$&") +
                                                               "(\n|  )")))
            << row[0] << " in:\n" << keys;
        const std::string after = found.suffix();
        std::smatch next;
        const std::string entry = one_spaced(
            std::regex_search(after, next, std::regex("\n {7}[^ ]")) ? after.substr(0, size_t(next.position(0))) : after);
        for (size_t column = 1; column < row.size(); ++column) {
            if (!row[column].empty()) {
                EXPECT_NE(entry.find(row[column]), std::string::npos) << row[0] << ": " << row[column] << " in: " << entry;
            }
        }
    }
}

// The Debian package of this build, made as scripts/package makes the optimised one.
TEST(KelodravPackage, HoldsTheGameWithItsDependenciesAndPlaysExtracted) {
    installed_runs_t runs("package", "");
    const fs::path out = runs.root() / "package";
    const tool_result cpack = run_tool(KD_CPACK, {"--config", std::string(KD_BUILD_DIR) + "/CPackConfig.cmake", "-B", out.string()});
    ASSERT_EQ(cpack.status, 0) << cpack.out << cpack.err;
    std::vector<fs::path> packages;
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().extension() == ".deb")
            packages.push_back(entry.path());
    ASSERT_EQ(packages.size(), 1u);
    const fs::path deb = packages.front();
    EXPECT_EQ(deb.filename().string().rfind(std::string("kelodrav_") + KD_VERSION + "_", 0), 0u) << deb;

    // Its dependencies are those of the libraries the programs link.
    const tool_result info = run_tool("/usr/bin/dpkg-deb", {"--info", deb.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(std::string(" Version: ") + KD_VERSION + "\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(" Section: games\n"), std::string::npos) << info.out;
    std::smatch depends;
    ASSERT_TRUE(std::regex_search(info.out, depends, std::regex(" Depends: ([^\n]*)\n"))) << info.out;
    for (const char* library : {"libc6", "libstdc++6", "libsdl2-2.0-0", "liblz4-1", "libangelscript", "libmpg123-0",
                                "libfftw3-single3", "libpng16-16", "libopengl0", "libegl1"})
        EXPECT_NE(depends[1].str().find(library), std::string::npos) << library << " in " << depends[1];

    const tool_result contents = run_tool("/usr/bin/dpkg-deb", {"--contents", deb.string()});
    for (const std::string& file : std::vector<std::string>{"./usr/bin/kelodrav", "./usr/bin/kdtool", "./usr/share/kelodrav/memfile.bin",
                                    "./usr/share/kelodrav/pad_script.txt", "./usr/share/applications/" + app_id + ".desktop",
                                    "./usr/share/metainfo/" + app_id + ".metainfo.xml",
                                    "./usr/share/icons/hicolor/48x48/apps/" + app_id + ".png",
                                    "./usr/share/man/man6/kelodrav.6.gz", "./usr/share/man/man1/kdtool.1.gz",
                                    "./usr/share/doc/kelodrav/copyright"})
        EXPECT_NE(contents.out.find(" " + file + "\n"), std::string::npos) << file;

    // Its long description is the player's, a paragraph apart from the next by a line of one full stop.
    const size_t described = info.out.find(" Description: ");
    ASSERT_NE(described, std::string::npos) << info.out;
    std::istringstream long_lines(info.out.substr(info.out.find('\n', described) + 1));
    std::vector<std::string> paragraphs(1);
    for (std::string line; std::getline(long_lines, line) && line.rfind("  ", 0) == 0;) {
        if (line == "  .")
            paragraphs.emplace_back();
        else
            paragraphs.back() += (paragraphs.back().empty() ? "" : " ") + line.substr(2);
    }
    EXPECT_EQ(paragraphs, player_description());

    // lintian's every remark is one the docs explain.
    const tool_result lintian = run_tool("/usr/bin/lintian", {"--no-cfg", deb.string()});
    std::string docs;
    for (const document_t& d : project_documents())
        docs += d.text;
    std::istringstream remarks(lintian.out);
    for (std::string line; std::getline(remarks, line);) {
        std::smatch tag;
        ASSERT_TRUE(std::regex_search(line, tag, std::regex("^[EWIPX]: kelodrav[^:]*: ([a-z0-9+.-]+)"))) << line;
        EXPECT_NE(docs.find("`" + tag[1].str() + "`"), std::string::npos) << line;
    }

    // Extracted anywhere, it plays the default run.
    const fs::path tree = runs.root() / "extracted";
    const tool_result extract = run_tool("/usr/bin/dpkg", {"-x", deb.string(), tree.string()});
    ASSERT_EQ(extract.status, 0) << extract.err;
    installed_runs_t extracted("package_run", tree / "usr");
    extracted.expect_the_default_run();
}

} // namespace
