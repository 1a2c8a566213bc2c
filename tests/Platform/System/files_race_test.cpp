// Two processes writing one file at once, as two computers saving to a shared cloud folder do. Each
// writer is a child process held at each step of its write (its temporary made, its bytes flushed)
// until the test lets it go on, so every interleaving below happens exactly as written, with no
// sleeps. Whatever the interleaving: a write told it failed did not become the stored copy, and a
// write told it was written is the stored copy unless a write told written ended after it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/System/files.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One writer in a process of its own. It reports each step it reaches on `told` ('c' created, 'f'
// flushed) and waits there for a byte on `go`; at the end it reports 'W' (written) or 'F' (failed).
struct writer_t {
    pid_t pid = -1;
    int go = -1;   // the test's end: a byte lets the writer go on
    int told = -1; // the test's end: what the writer reached
    char last = 0; // what it reported last
    bool done() const { return last == 'W' || last == 'F'; }
};

char report(int fd) {
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : '?';
}

writer_t start_writer(const std::string& path, const std::string& bytes, bool fail_flush) {
    int go[2], told[2];
    if (::pipe(go) != 0 || ::pipe(told) != 0)
        return {};
    writer_t w;
    w.pid = ::fork();
    if (w.pid == 0) {
        ::close(go[1]);
        ::close(told[0]);
        const int in = go[0], out = told[1];
        platform::clear_file_write_faults();
        if (fail_flush) {
            platform::file_write_fault_t fault;
            fault.fail_flush = true;
            platform::set_file_write_fault(path, fault);
        }
        platform::set_file_write_pause([in, out](platform::write_step step) {
            const char c = step == platform::write_step::created ? 'c' : 'f';
            char go_on = 0;
            if (::write(out, &c, 1) != 1 || ::read(in, &go_on, 1) != 1)
                ::_exit(3);
        });
        const platform::write_status status =
            platform::write_file_whole(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const char result = status == platform::write_status::ok ? 'W' : 'F';
        ::_exit(::write(out, &result, 1) == 1 ? 0 : 4);
    }
    ::close(go[0]);
    ::close(told[1]);
    w.go = go[1];
    w.told = told[0];
    w.last = report(w.told); // it runs up to its first step
    return w;
}

// Lets the writer go on to its next step (or its end).
void go_on(writer_t& w) {
    const char c = 'g';
    if (!w.done() && ::write(w.go, &c, 1) == 1)
        w.last = report(w.told);
}

int finish(writer_t& w) {
    while (!w.done() && w.last != '?')
        go_on(w);
    ::close(w.go);
    ::close(w.told);
    int status = -1;
    ::waitpid(w.pid, &status, 0);
    return status;
}

class FilesRace : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kd_files_race_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(FilesRace, TwoProcessesWritingOneFileAtOnce) {
    struct row {
        const char* order; // who goes on, a step at a time: 'a' or 'b' (the first mention starts it)
        bool a_fails;      // the first writer's flush fails
    };
    const row rows[] = {
        {"abababab", false}, // both made, both flushed, the first renames first
        {"ababba", false},   // both flushed, the second renames first
        {"abbbaa", false},   // the second writes whole while the first holds its temporary
        {"aabbba", false},   // the first flushed, the second writes whole, then the first renames
        {"ababab", true},    // the first fails after the second made its own
        {"abbbaa", true},
    };
    const std::string path = (dir_ / "kelodravvn.bin").string();
    const std::string before = "the stored copy", bytes[2] = {"the first computer's save", "the second's"};
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.order) + (r.a_fails ? ", the first one failing" : ""));
        for (const auto& entry : fs::directory_iterator(dir_))
            fs::remove_all(entry.path());
        std::ofstream(path, std::ios::binary) << before;

        writer_t w[2];
        std::vector<int> ended; // the writers in the order their writes returned
        for (const char* at = r.order; *at; ++at) {
            const int i = *at - 'a';
            const bool was_done = w[i].done();
            if (w[i].pid < 0)
                w[i] = start_writer(path, bytes[i], i == 0 && r.a_fails);
            else
                go_on(w[i]);
            ASSERT_NE(w[i].last, '?') << "writer " << i << " stopped";
            if (!was_done && w[i].done())
                ended.push_back(i);
        }
        for (int i = 0; i < 2; ++i) {
            const bool was_done = w[i].done();
            EXPECT_EQ(finish(w[i]), 0) << "writer " << i;
            if (!was_done && w[i].done())
                ended.push_back(i);
        }
        ASSERT_EQ(ended.size(), 2u);

        const std::string stored = contents(path);
        bool any_written = false;
        for (size_t k = 0; k < 2; ++k) {
            const int i = ended[k];
            if (w[i].last == 'F') {
                EXPECT_NE(stored, bytes[i]) << "writer " << i << " was told its write failed";
                continue;
            }
            any_written = true;
            // Written: it is the stored copy, unless a later write was told written too.
            const bool followed = k == 0 && w[ended[1]].last == 'W';
            if (!followed) {
                EXPECT_EQ(stored, bytes[i]) << "writer " << i << " was told its write was made";
            }
        }
        if (!any_written) {
            EXPECT_EQ(stored, before);
        }
        EXPECT_EQ(w[0].last, r.a_fails ? 'F' : 'W');
        EXPECT_EQ(w[1].last, 'W');
        // Nothing but the file is left.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"kelodravvn.bin"});
    }
}

} // namespace
