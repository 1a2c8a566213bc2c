#pragma once
// The profile's platform listeners: the friend list, the user's statistics and achievements, and their
// store. Each only writes its answer (1 success, -1 failure) into its process-wide record, which the
// profile's waits poll; an answer that nobody awaits (late, or repeated) is not taken.
#include <cstdint>

#include "Frontend/online_session.h"
#include "Platform/Online/online.h"

struct profile_platform_answer_t {
    int32_t result = 0; // 0 waiting, 1 success, -1 failure
    bool awaited = false;
};
extern profile_platform_answer_t friend_list_answer;
extern profile_platform_answer_t stats_retrieve_answer;
extern profile_platform_answer_t stats_store_answer;

// Sends a request (which may throw the platform's error) and waits for its answer as long as the
// other platform waits; a wait that runs out throws the platform's error too. True on success, false
// when the platform answered with a failure.
template <class Request>
bool request_and_wait(profile_platform_answer_t& answer, Request request) {
    answer.result = 0;
    request();
    struct awaiting {
        bool& flag;
        explicit awaiting(bool& f) : flag(f) { flag = true; }
        ~awaiting() { flag = false; }
    };
    bool answered = false;
    {
        awaiting scope(answer.awaited); // also when the pump throws
        answered = wait_for_platform_answer(answer.result);
    }
    if (!answered)
        throw platform::online::online_error_t("no answer in time");
    return answer.result == 1;
}

class FriendListListener final
    : public platform::online::self_registering_listener_t<platform::online::friend_list_listener_t,
                                                           platform::online::listener_type::friend_list> {
public:
    void on_friend_list_retrieve_success() override;
    void on_friend_list_retrieve_failure(platform::online::failure_reason) override;
};

class UserStatsAndAchievementsRetrieveListener final
    : public platform::online::self_registering_listener_t<
          platform::online::user_stats_and_achievements_retrieve_listener_t,
          platform::online::listener_type::user_stats_and_achievements_retrieve> {
public:
    void on_user_stats_and_achievements_retrieve_success(uint64_t) override;
    void on_user_stats_and_achievements_retrieve_failure(uint64_t, platform::online::failure_reason) override;
};

class StatsAndAchievementsStoreListener final
    : public platform::online::self_registering_listener_t<
          platform::online::stats_and_achievements_store_listener_t,
          platform::online::listener_type::stats_and_achievements_store> {
public:
    void on_user_stats_and_achievements_store_success() override;
    void on_user_stats_and_achievements_store_failure(platform::online::failure_reason) override;
};
