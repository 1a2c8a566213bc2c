#pragma once
// The leaderboard service: posts a run's score to the platform's leaderboards and fetches their
// entries. One process-wide object, made and destroyed through the free functions below. Temporary:
// there are no boards, posts or queries yet; Init notes the step at which it ran.
#include <cstdint>

class cLeaderboard {
public:
    cLeaderboard();
    virtual ~cLeaderboard() = default;

    // Registers the platform listeners and waits for the board list. Temporary: returns at once.
    virtual void Init();

    // Temporary: the step (frontend_call_step) at which each ran, 0 when it has not.
    uint32_t created_step = 0, initialised_step = 0;
};

// Null when there is no leaderboard service.
extern cLeaderboard* leaderboard_service;

// Each returns false when the service does not exist (Create: when one already does).
bool Leaderboard_Create();
bool Leaderboard_Init();
// The per-update work: a pending score post and a pending query.
bool Leaderboard_Update();
bool Leaderboard_Destroy();
