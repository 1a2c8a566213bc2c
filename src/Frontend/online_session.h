#pragma once
// The online session the online services (the leaderboards, the profile system) work in: whether the
// start-up signed in, the listeners they keep for the program's end, the user's friends, the wait for a
// platform answer, and the session's end. The program's online start-up writes the sign-in.
#include <cstdint>
#include <vector>

#include "Platform/Online/online.h"

// 1 when the start-up sign-in succeeded; the online services do no platform work while it is 0.
extern uint8_t platform_signed_in;
// Listener objects that the online services create; the session's end deletes them.
extern std::vector<platform::online::listener_t*> platform_listeners;
// The signed-in user's platform id first, then his friends' ids; emptied at the session's end.
extern std::vector<uint64_t> friend_ids;

// How long a wait for the platform's answer (the sign-in, the leaderboard definitions) lasts at most.
constexpr int64_t sign_in_wait_seconds = 30;

// Pumps the platform every 100 ms until answer is non-zero (a listener writes it) or the wait runs
// out; false when it ran out. Platform errors pass to the caller.
bool wait_for_platform_answer(const int32_t& answer);

// Deletes every listener of platform_listeners and empties friend_ids, then shuts the platform
// instance down.
void shutdown_online_platform();
