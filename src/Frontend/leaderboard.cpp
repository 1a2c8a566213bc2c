#include "Frontend/leaderboard.h"

#include "Frontend/profile_system.h"

cLeaderboard* leaderboard_service = nullptr;

cLeaderboard::cLeaderboard() : created_step(++frontend_call_step) {}

void cLeaderboard::Init() { initialised_step = ++frontend_call_step; }

bool Leaderboard_Create() {
    if (leaderboard_service)
        return false;
    leaderboard_service = new cLeaderboard();
    return true;
}

bool Leaderboard_Init() {
    if (!leaderboard_service)
        return false;
    leaderboard_service->Init();
    return true;
}

// Temporary: no posts or queries to poll yet.
bool Leaderboard_Update() { return leaderboard_service != nullptr; }

bool Leaderboard_Destroy() {
    if (!leaderboard_service)
        return false;
    delete leaderboard_service;
    leaderboard_service = nullptr;
    return true;
}
