// The leaderboard entries over the online stand-in, whose board and answers come from the bytes:
// byte 0 the hostile answers (bit 0 the whole board for any request, bit 1 names without their NUL,
// bit 2 an entry count that lies by byte 1, bit 3 no friend ids, bit 4 a throw at the entry read that
// byte 1 names), byte 2 the number of entries, then per entry a score byte, a name length, a detail
// size and that many bytes (the player's own entry every seventh); the rest are queries of three bytes
// each (board and type, start, count and a cancel bit). Every answer must stay within what was asked,
// with names that end within their 32 bytes and the player's index among the entries.
#include <cstring>
#include <string>
#include <vector>

#include "Frontend/leaderboard.h"
#include "Frontend/leaderboard_boards.h"
#include "Frontend/leaderboard_win32.h"
#include "Frontend/online_session.h"
#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/online.h"
#include "Platform/System/clock.h"
#include "fuzz_target.h"

namespace online = platform::online;

namespace {

constexpr uint64_t own_id = 4242;

void reset_all() {
    Leaderboard_Destroy();
    shutdown_online_platform();
    online::reset_service();
    platform_signed_in = 0;
    leaderboard_platform = {};
}

struct reader_t {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

// The most entries a query of the type can answer.
size_t bound(int32_t type, int32_t count) {
    if (type == leaderboard_around)
        return size_t(2 * (count / 2) + 1);
    if (type == leaderboard_friends)
        return friend_ids.size();
    return size_t(count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reader_t in{data, size};
    const uint8_t hostile = in.next();
    const uint8_t amount = in.next();
    const uint8_t entries = in.next();

    platform::manual_clock clock;
    platform::scoped_clock use(clock);
    reset_all();
    online::service_faults().own_user_id = own_id;
    online::service_faults().answer_whole_board = hostile & 1;
    online::service_faults().unterminated_persona_names = hostile & 2;
    if (hostile & 4)
        online::service_faults().reported_entry_count = amount;
    if (hostile & 16)
        online::set_call_fault(online::call::requested_entry, {online::call_outcome::throw_error, 1, amount});
    online::instance_t* platform = online::create_instance();
    platform->init({});
    platform->user().sign_in(0);
    platform->process_data();
    platform_signed_in = 1;
    if (!(hostile & 8))
        friend_ids = {own_id, 3, 5, 8};

    // The same entries on every board, so that each query finds some.
    for (uint8_t k = 0; k < entries && in.more(); ++k) {
        const int32_t score = int8_t(in.next()) * 1000;
        const std::string name(in.next() % 64, char('a' + k % 26));
        std::vector<uint8_t> details(in.next() % 32);
        for (uint8_t& b : details)
            b = in.next();
        const uint64_t user = k % 7 == 3 ? own_id : uint64_t(k) + 1;
        for (int32_t board = 0; board < leaderboard_board_count; ++board)
            online::add_leaderboard_entry(leaderboard_boards[board].name, {user, name, score, details});
    }

    Leaderboard_Create();
    Leaderboard_Init();
    register_leaderboard_boards(*leaderboard_service);
    cLeaderboard& service = *leaderboard_service;
    while (in.more()) {
        const uint8_t choice = in.next();
        const int32_t start = in.next();
        const uint8_t last = in.next();
        const int32_t board = choice % leaderboard_board_count;
        const int32_t type = (choice / leaderboard_board_count) % 3;
        const int32_t count = last % 64;
        service.EndQuery();
        if (service.Query(board, type, start, count, {}) != leaderboard_pending)
            continue;
        if (last & 64)
            service.CancelQuery();
        for (int i = 0; i < 3; ++i) {
            platform->process_data();
            Leaderboard_Update();
        }
        const cLeaderboardQuery& q = service.query;
        if (q.entries.size() > bound(type, count) || q.own_index < -1 || q.own_index >= int32_t(q.entries.size()))
            __builtin_trap();
        for (const cLeaderboardEntry& e : q.entries) {
            if (e.name.size() > 31 || std::strlen(e.name.c_str()) != e.name.size())
                __builtin_trap();
            if (e.columns.size() != (leaderboard_keeps_details(board) ? 2u : 1u))
                __builtin_trap();
        }
    }
    reset_all();
    friend_ids.clear();
    return 0;
}
