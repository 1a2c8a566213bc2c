#pragma once
// The leaderboard service: posts a run's score to a named platform leaderboard and fetches entry lists
// of a board (a range of ranks, around the player, the player and his friends). It is asynchronous:
// a post or a query answers 2 (pending), and the per-update poll turns the platform's answer into one
// result for every registered callback. This base keeps the boards, the post, the open query and the
// callbacks; cLeaderboard_Win32 (leaderboard_win32.h) talks to the platform. One process-wide object,
// made and destroyed through the free functions below.
#include <cstdint>
#include <string>
#include <vector>

#include "Frontend/leaderboard_row.h"

// What the operations answer; most of them also keep it as the last result.
enum : int32_t {
    leaderboard_ok = 0,
    leaderboard_failed = 1,
    leaderboard_pending = 2,
    leaderboard_cancelled = 5,
    leaderboard_busy = 6,
    leaderboard_unknown_board = 7,
    leaderboard_duplicate_board = 8,
    leaderboard_invalid = 9,
    leaderboard_unavailable = 10,
};

// The operations a callback hears about, and the query types (3: no query open).
enum : int32_t { leaderboard_post_operation = 1, leaderboard_query_operation = 2 };
enum : int32_t { leaderboard_range = 0, leaderboard_around = 1, leaderboard_friends = 2, leaderboard_no_query = 3 };

struct cLeaderboardBoard {
    int32_t id = 0;
    std::string name;
    int32_t platform_id = 0;
    int32_t key_column = 0; // the index in columns of the column with the key id
    uint8_t flag = 0;       // kept, never read
    std::vector<cLeaderboardColumn> columns;
};

struct cLeaderboardEntry {
    std::string name; // the persona name
    int32_t rank = 0;
    // Column 0 the score; column 1 the 8 detail bytes on boards that keep details.
    std::vector<cLeaderboardRow> columns;
    uint64_t user_id = 0;
    // The platform the entry was posted from (0-5); this platform's service always gives 0.
    int32_t platform = 0;
};

struct cLeaderboardBoardPost {
    int32_t board_id = 0;
    std::vector<cLeaderboardRow> columns;
};

struct cLeaderboardPost {
    int32_t user_index = 0;
    std::vector<cLeaderboardBoardPost> boards;
};

struct cLeaderboardQuery {
    int32_t type = leaderboard_no_query;
    int32_t board_id = -1;
    int32_t total = 0; // entries on the board
    int32_t start = 0;
    int32_t count = 0;
    std::vector<cLeaderboardColumn> columns;
    int32_t own_index = -1; // the player's entry in entries, -1 when he is not among them
    std::vector<cLeaderboardEntry> entries;
};

// The result a callback receives: flags bit 0 a result is present, bit 1 an error code is present.
struct cLeaderboardResult {
    int32_t flags = 0;
    uint8_t ok = 0;
    int32_t code = 0;
};

class cLeaderboardCallback {
public:
    virtual ~cLeaderboardCallback() = default;
    // operation: leaderboard_post_operation or leaderboard_query_operation.
    virtual void OnResult(int32_t operation, const cLeaderboardResult& result) = 0;
};

// The base of the frontend's listeners, each a member object of its owner. It leaves the service
// when it goes, so the service never calls one that is gone.
class cPRLeaderboardCallbackBase : public cLeaderboardCallback {
public:
    ~cPRLeaderboardCallbackBase() override;
};

class cLeaderboard {
public:
    cLeaderboard() = default;
    cLeaderboard(const cLeaderboard&) = delete;
    cLeaderboard& operator=(const cLeaderboard&) = delete;
    virtual ~cLeaderboard() = default;

    // Registers the platform's listeners and waits for the board list; nothing here.
    virtual void Init() {}
    virtual bool IsServiceAvailable() { return false; }
    virtual int32_t StartService();
    // A question nothing asks.
    virtual bool QueryOption() { return false; }
    // The per-update work: a pending post's answer, then an open query's.
    virtual void Poll();

    // 0; 8 when the id is registered; 9 when a column has type 4 or 5 or none has the key id.
    int32_t AddBoard(int32_t id, const std::string& name, int32_t platform_id,
                     const std::vector<cLeaderboardColumn>& columns, int32_t key_column_id, uint8_t flag);
    const cLeaderboardBoard* FindBoard(int32_t id) const;

    void AddCallback(cLeaderboardCallback* callback);
    // The callback's slots become null; the next notification compacts them away.
    void RemoveCallback(cLeaderboardCallback* callback);

    // 6 while a post is pending; 9 for an empty list, a user without board posts or a board post
    // without columns; 7 for a board that is not registered; else the post is pending and sent.
    int32_t PostScore(const std::vector<cLeaderboardPost>& posts);
    // 1 when no post is pending; else the post ends, 0.
    int32_t EndPost();
    // 6 while a query is open; 9 for a type outside 0-2, or a range or around query with a negative
    // start or count (a range needs at least one position); 7 for a board that is not registered; else
    // the query opens and is sent. count is a count for every type: a range asks for count positions
    // from start, around the player count/2 either side; friends ignore start and count.
    int32_t Query(int32_t board_id, int32_t type, int32_t start, int32_t count,
                  const std::vector<cLeaderboardColumn>& columns);
    // SubmitCancel when a query is open, else 0.
    int32_t CancelQuery();
    // 1 when no query is open; else the entries go and the query closes, 0.
    int32_t EndQuery();
    // ReadEntry when a query is open and index is one of its entries, else 1.
    int32_t GetEntry(int32_t index);

    // The details encoding of typed columns: the magic, a kind byte, the column count, and per column a
    // tag (type << 4 | id) and its value; zero padding to a multiple of alignment. Each column is
    // converted to the type the board declares for it; the board's key column is handed back in key
    // instead of being written. False when a column's id or type is above 15 (or its id negative), the
    // board does not declare it, it does not convert, or more than 255 columns are to be written.
    static bool WriteDetails(const cLeaderboardBoard& board, const std::vector<cLeaderboardRow>& columns,
                             uint32_t alignment, std::vector<uint8_t>& out, cLeaderboardRow& key);
    // False for an unknown magic, a kind above 7, a tag with the top bit or a type 4 or 5, or any
    // truncation; kind is 0 for the older form, which has no kind byte.
    static bool ParseDetails(const uint8_t* data, size_t size, std::vector<cLeaderboardRow>& columns,
                             uint8_t* kind = nullptr);

    // The millisecond clock that bounds a wait for the platform's answer: the machine's when null. A
    // scripted run's counts its updates, so an answer that never comes fails at the same update in
    // every run of the script, however fast the machine draws.
    int64_t (*clock_ms)() = nullptr;
    // clock_ms, or the machine's millisecond clock.
    int64_t NowMs() const;

    int32_t last_result = 0;
    std::vector<cLeaderboardBoard> boards;
    bool post_pending = false;
    std::vector<cLeaderboardPost> posts;
    cLeaderboardQuery query;
    std::vector<cLeaderboardCallback*> callbacks;

protected:
    // The platform's part, in the order of the original table of operations.
    virtual int32_t SubmitPost() = 0;
    virtual void PollPost() = 0;
    virtual int32_t ClosePost() = 0;
    virtual void NotifyPost(int32_t result);
    virtual int32_t ReadEntry(int32_t index) = 0;
    virtual int32_t RequestEntries() = 0;
    virtual void PollQuery() = 0;
    virtual int32_t CloseQuery() = 0;
    virtual void NotifyQuery(int32_t result);
    virtual int32_t SubmitCancel() = 0;

    int32_t Answer(int32_t result) { return last_result = result; }

private:
    void Notify(int32_t operation, int32_t result);
    int notifying_ = 0; // depth of notifications running
};

// Null when there is no leaderboard service.
extern cLeaderboard* leaderboard_service;

// Each returns false when the service does not exist (Create: when one already does).
bool Leaderboard_Create();
bool Leaderboard_Init();
// The per-update work: a pending score post and an open query.
bool Leaderboard_Update();
bool Leaderboard_Destroy();
