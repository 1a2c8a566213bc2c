/*
 * Keeps the board definitions, one score post and one query at a time, and passes results to the
 * registered callbacks. The public calls check arguments and state, then hand the work to hooks
 * such as SubmitPost and RequestEntries, while Poll drives whatever is pending. A post or query
 * stays open until EndPost or EndQuery, and starting another before that is answered with busy.
 * The free functions own the single service: Create comes first, and the others return false
 * without it.
 */
#include "Frontend/leaderboard.h"

#include <algorithm>

#include "Core/timer.h"
#include "Frontend/leaderboard_win32.h"

cLeaderboard* leaderboard_service = nullptr;

cPRLeaderboardCallbackBase::~cPRLeaderboardCallbackBase() {
    // Takes the object out of the list so that no later notification reaches it. Once the service
    // is destroyed its pointer is null and there is nothing to leave.
    if (leaderboard_service)
        leaderboard_service->RemoveCallback(this);
}

int32_t cLeaderboard::StartService() { return Answer(leaderboard_ok); }

// A clock_ms function, when set, replaces the system timer.
int64_t cLeaderboard::NowMs() const { return clock_ms ? clock_ms() : get_time_ms(); }

void cLeaderboard::Poll() {
    if (post_pending)
        PollPost();
    if (query.type != leaderboard_no_query)
        PollQuery();
}

int32_t cLeaderboard::AddBoard(int32_t id, const std::string& name, int32_t platform_id,
                               const std::vector<cLeaderboardColumn>& columns, int32_t key_column_id, uint8_t flag) {
    if (FindBoard(id))
        return Answer(leaderboard_duplicate_board);
    int32_t key_column = -1;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].type == 4 || columns[i].type == 5)
            return Answer(leaderboard_invalid);
        // The key is stored as a position, not an id: for column ids 7 and 9, key id 9 gives 1.
        // With duplicate ids the first match counts.
        if (key_column < 0 && columns[i].id == key_column_id)
            key_column = int32_t(i);
    }
    if (key_column < 0)
        return Answer(leaderboard_invalid);
    boards.push_back({id, name, platform_id, key_column, flag, columns});
    return Answer(leaderboard_ok);
}

// The result points into boards, so use it at once rather than keep it across AddBoard, which can
// grow the container.
const cLeaderboardBoard* cLeaderboard::FindBoard(int32_t id) const {
    for (const cLeaderboardBoard& b : boards)
        if (b.id == id)
            return &b;
    return nullptr;
}

void cLeaderboard::AddCallback(cLeaderboardCallback* callback) { callbacks.push_back(callback); }

void cLeaderboard::RemoveCallback(cLeaderboardCallback* callback) {
    // The slot is nulled instead of erased because Notify may be walking the list by index.
    // Removed outside a notification, it stays null until the next one ends.
    std::replace(callbacks.begin(), callbacks.end(), callback, static_cast<cLeaderboardCallback*>(nullptr));
}

int32_t cLeaderboard::PostScore(const std::vector<cLeaderboardPost>& list) {
    if (post_pending)
        return Answer(leaderboard_busy);
    if (list.empty())
        return Answer(leaderboard_invalid);
    // The whole list is checked before any of it is stored, so a refused post leaves post_pending
    // and posts untouched.
    for (const cLeaderboardPost& user : list) {
        if (user.boards.empty())
            return Answer(leaderboard_invalid);
        for (const cLeaderboardBoardPost& board : user.boards) {
            // The score is column 0: a board post without it has nothing to send.
            if (board.columns.empty())
                return Answer(leaderboard_invalid);
            if (!FindBoard(board.board_id))
                return Answer(leaderboard_unknown_board);
        }
    }
    post_pending = true;
    posts = list;
    // An error from SubmitPost does not clear post_pending here; the caller still ends the post
    // with EndPost.
    return Answer(SubmitPost());
}

int32_t cLeaderboard::EndPost() {
    if (!post_pending)
        return Answer(leaderboard_failed);
    // Runs while posts is still filled and the post still counts as pending.
    ClosePost();
    post_pending = false;
    posts.clear();
    return Answer(leaderboard_ok);
}

int32_t cLeaderboard::Query(int32_t board_id, int32_t type, int32_t start, int32_t count,
                            const std::vector<cLeaderboardColumn>& columns) {
    if (query.type != leaderboard_no_query)
        return Answer(leaderboard_busy);
    if (type < leaderboard_range || type > leaderboard_friends)
        return Answer(leaderboard_invalid);
    // A range needs a start of at least 0 and at least one entry; around accepts a count of 0, and
    // friends has neither value checked.
    if ((type == leaderboard_range && (start < 0 || count < 1)) || (type == leaderboard_around && count < 0))
        return Answer(leaderboard_invalid);
    const cLeaderboardBoard* board = FindBoard(board_id);
    if (!board)
        return Answer(leaderboard_unknown_board);
    // A type other than leaderboard_no_query is what marks the query as running, for Poll and for
    // the busy check.
    query.type = type;
    query.board_id = board_id;
    query.total = 0;
    query.start = start;
    query.count = count;
    query.own_index = -1;
    query.entries.clear();
    query.columns = columns;
    // No columns means all of the board's, with ids renumbered by position: 7 and 9 become 0 and
    // 1. Columns passed by the caller keep their ids.
    if (columns.empty()) {
        query.columns = board->columns;
        for (size_t i = 0; i < query.columns.size(); ++i)
            query.columns[i].id = int32_t(i);
    }
    return Answer(RequestEntries());
}

int32_t cLeaderboard::CancelQuery() {
    if (query.type == leaderboard_no_query)
        return Answer(leaderboard_ok);
    // Cancelling leaves the type set here, so EndQuery is still needed before the next Query.
    return Answer(SubmitCancel());
}

int32_t cLeaderboard::EndQuery() {
    if (query.type == leaderboard_no_query)
        return Answer(leaderboard_failed);
    CloseQuery();
    query.entries.clear();
    query.type = leaderboard_no_query;
    return Answer(leaderboard_ok);
}

int32_t cLeaderboard::GetEntry(int32_t index) {
    // The negative check comes before the cast, which would turn -1 into a huge index.
    if (query.type == leaderboard_no_query || index < 0 || size_t(index) >= query.entries.size())
        return Answer(leaderboard_failed);
    return Answer(ReadEntry(index));
}

void cLeaderboard::NotifyPost(int32_t result) { Notify(leaderboard_post_operation, result); }

void cLeaderboard::NotifyQuery(int32_t result) { Notify(leaderboard_query_operation, result); }

void cLeaderboard::Notify(int32_t operation, int32_t result) {
    last_result = result;
    const cLeaderboardResult record =
        result == leaderboard_ok ? cLeaderboardResult{1, 1, 0} : cLeaderboardResult{3, 0, result};
    // A callback added meanwhile is first called at the next notification; one removed meanwhile
    // leaves a null slot, compacted once the outermost notification is done.
    ++notifying_;
    // The count is fixed up front and slots are read by index, since a callback that adds another
    // may reallocate the list.
    const size_t count = callbacks.size();
    for (size_t i = 0; i < count; ++i)
        if (cLeaderboardCallback* callback = callbacks[i])
            callback->OnResult(operation, record);
    // A notification raised inside a callback takes the counter from 2 to 1 and leaves the nulls
    // alone; erasing them there would shift the slots under the outer loop.
    if (--notifying_ == 0)
        std::erase(callbacks, nullptr);
}

bool Leaderboard_Create() {
    if (leaderboard_service)
        return false;
    leaderboard_service = new cLeaderboard_Win32();
    return true;
}

bool Leaderboard_Init() {
    if (!leaderboard_service)
        return false;
    leaderboard_service->Init();
    return true;
}

bool Leaderboard_Update() {
    if (!leaderboard_service)
        return false;
    leaderboard_service->Poll();
    return true;
}

bool Leaderboard_Destroy() {
    if (!leaderboard_service)
        return false;
    delete leaderboard_service;
    leaderboard_service = nullptr;
    return true;
}
