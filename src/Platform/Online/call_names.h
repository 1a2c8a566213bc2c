#pragma once
// The names under which the stand-in's operations appear in the call log and take their faults.
#include <string_view>

namespace platform::online::call {

// Not a logged call: the sign-in's answer (answer, refuse, throw or never; no pumps), which the
// fault switch sets as the instance's sign-in fault.
inline constexpr std::string_view sign_in = "sign_in";

inline constexpr std::string_view user_id = "user_id";

inline constexpr std::string_view request_user_stats = "request_user_stats_and_achievements";
inline constexpr std::string_view get_achievement = "get_achievement";
inline constexpr std::string_view set_achievement = "set_achievement";
inline constexpr std::string_view store_stats = "store_stats_and_achievements";

inline constexpr std::string_view request_leaderboards = "request_leaderboards";
inline constexpr std::string_view request_entries_global = "request_leaderboard_entries_global";
inline constexpr std::string_view request_entries_around_user = "request_leaderboard_entries_around_user";
inline constexpr std::string_view request_entries_for_users = "request_leaderboard_entries_for_users";
inline constexpr std::string_view leaderboard_entry_count = "leaderboard_entry_count";
inline constexpr std::string_view requested_entry = "requested_leaderboard_entry";
inline constexpr std::string_view set_score = "set_leaderboard_score";

inline constexpr std::string_view request_friend_list = "request_friend_list";
inline constexpr std::string_view friend_count = "friend_count";
inline constexpr std::string_view friend_by_index = "friend_by_index";
inline constexpr std::string_view persona_name = "persona_name";

inline constexpr std::string_view file_size = "file_size";
inline constexpr std::string_view file_read = "file_read";
inline constexpr std::string_view file_write = "file_write";

} // namespace platform::online::call
