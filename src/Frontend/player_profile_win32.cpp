#include "Frontend/player_profile_win32.h"

#include <cstdio>
#include <string>

#include "Frontend/online_session.h"
#include "Frontend/profile_copies.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_listeners.h"
#include "Frontend/profile_system_win32.h"
#include "Frontend/text_convert.h"
#include "Game/Scene/achievement_rules.h"
#include "Platform/Online/storage.h"
#include "Platform/System/files.h"
#include "Platform/System/leftover_temporaries.h"
#include "Platform/System/process.h"

namespace online = platform::online;

namespace {

// The longest display name taken from the account.
constexpr size_t max_account_name = 256;

std::string achievement_name(int32_t n) { return "ACHIEVEMENT_" + std::to_string(n); }

void report(const std::string& line) {
    if (!line.empty())
        std::fprintf(stderr, "%s\n", line.c_str());
}

profile_copy_t read_local_copy(const std::string& path) {
    platform::file_read_t file = platform::read_file(path, max_profile_copy_size);
    switch (file.status) {
    case platform::read_status::ok: return examine_profile_copy("local", std::move(file.bytes));
    case platform::read_status::too_large: return oversized_profile_copy("local", file.size);
    case platform::read_status::failed: return unread_profile_copy("local", "it is there but could not be read whole");
    case platform::read_status::missing: break;
    }
    return missing_profile_copy("local");
}

profile_copy_t read_cloud_copy() {
    online::instance_t* platform = online::get_instance();
    if (!platform)
        return missing_profile_copy("cloud");
    online::storage_t& storage = platform->storage();
    uint32_t size = 0;
    try {
        size = storage.file_size(cloud_profile_file);
    } catch (const online::no_such_file_error_t&) {
        return missing_profile_copy("cloud"); // the platform knows of no copy
    } catch (const online::online_error_t& e) {
        // Any other failure leaves the copy there, unread: it must not be written over.
        return unread_profile_copy("cloud", std::string("the platform could not tell its size (") + e.what() + ")");
    }
    if (size > max_profile_copy_size)
        return oversized_profile_copy("cloud", size);
    // From here the copy is there: a read that fails, or gives another count than the size (a buffer one
    // byte longer shows a copy longer than its size), leaves it unread, and it must not be written over.
    std::vector<uint8_t> bytes(size_t(size) + 1);
    uint32_t read = 0;
    try {
        read = storage.file_read(cloud_profile_file, bytes.data(), size + 1);
    } catch (const online::online_error_t&) {
        return unread_profile_copy("cloud", "the platform's read of its " + std::to_string(size) + " bytes failed");
    }
    if (read > size)
        return unread_profile_copy("cloud", "it is longer than the " + std::to_string(size) +
                                                " bytes the platform gave as its size");
    if (read < size)
        return unread_profile_copy("cloud", "the platform gave " + std::to_string(read) + " of its " +
                                                std::to_string(size) + " bytes");
    bytes.resize(size);
    return examine_profile_copy("cloud", std::move(bytes));
}

uint64_t saves_begun = 0;

} // namespace

cProfileSystem_Win32& cPlayerProfile_Win32::owner() const { return *static_cast<cProfileSystem_Win32*>(system); }

void cPlayerProfile_Win32::ResetData() {
    cPlayerProfile::ResetData();
    achievements.clear();
    pending |= pending_achievements;
}

bool cPlayerProfile_Win32::Save(bool) { return save_profile(); }

void cPlayerProfile_Win32::Update(float dt) {
    UpdateSaveTimer(dt);
    sync_platform_achievements(false);
    if (!(state & state_active)) {
        reevaluation_armed = 1;
        return;
    }
    if (!reevaluation_armed)
        return;
    reevaluation_armed = 0;
    if (auto* game_data = dynamic_cast<cPlayerProfileData*>(data.get())) {
        achievement_reevaluation = true;
        evaluate_achievements(game_data->progress);
        achievement_reevaluation = false;
    }
}

void cPlayerProfile_Win32::PlatformUnlock(int32_t n) {
    online::instance_t* platform = online::get_instance();
    if (!platform_signed_in || !platform)
        return;
    try {
        platform->stats().set_achievement(achievement_name(n).c_str());
        platform->stats().store_stats_and_achievements();
    } catch (const online::online_error_t&) {
    }
}

void cPlayerProfile_Win32::sync_platform_achievements(bool full) {
    const uint32_t platform_state = platform_signed_in ? sign_in_platform : sign_in_local;
    const uint32_t differs = state ^ platform_state;
    if (full) {
        SignIn(platform_state);
        if (platform_signed_in) {
            // One guarded block: a platform error, or a wait that runs out, skips the rest of it.
            try {
                online::instance_t* platform = online::get_instance();
                if (!platform)
                    throw online::online_error_t("no platform");
                request_and_wait(stats_retrieve_answer, [&] { platform->stats().request_user_stats_and_achievements(0); });
                for (int32_t n = 0; n < system->config.achievement_count; ++n) {
                    try {
                        bool unlocked = false;
                        uint32_t time = 0;
                        platform->stats().get_achievement(achievement_name(n).c_str(), unlocked, time, 0);
                        if (unlocked) {
                            if (size_t(n) / 32 >= achievements.size())
                                achievements.resize(size_t(n) / 32 + 1, 0);
                            achievements[size_t(n) / 32] |= 1u << (n % 32);
                        }
                    } catch (const online::online_error_t&) {
                        // This name only.
                    }
                }
                pending |= pending_achievements;
                request_and_wait(friend_list_answer, [&] { platform->friends().request_friend_list(); });
                friend_ids.push_back(platform->user().id());
                const uint32_t count = platform->friends().friend_count();
                for (uint32_t i = 0; i < count; ++i)
                    friend_ids.push_back(platform->friends().friend_by_index(i));
                pending |= pending_friends;
            } catch (const online::online_error_t&) {
            }
        } else {
            cWideString name;
            if (system->config.user_name_override[0]) {
                name.AssignBytes(system->config.user_name_override);
            } else {
                name.AssignUtf8(platform::user_name().c_str());
            }
            display_name = name.str().substr(0, max_account_name);
            pending |= pending_friends | pending_achievements;
        }
        load_profile();
        pending |= pending_data_loaded;
    }
    // Each state bit that differs from the platform's is taken over and reported.
    struct row {
        uint32_t state_bits;
        uint32_t pending_bit;
    };
    static constexpr row rows[] = {{0x40, pending_state_bit6}, {0x02, pending_state_bit1}, {0x04, pending_state_bit2},
                                   {0x30, pending_state_bits45}};
    for (const row& r : rows) {
        if (!(differs & r.state_bits))
            continue;
        state = (state & ~r.state_bits) | (platform_state & r.state_bits);
        pending |= r.pending_bit;
    }
}

void cPlayerProfile_Win32::load_profile() {
    const std::string& path = owner().profile_path;
    // Saves killed mid-write leave their temporaries beside the file; no later write takes their names.
    if (const std::string removed = platform::remove_leftovers_beside(path); !removed.empty())
        report("profile: " + removed);
    const profile_copy_t local = read_local_copy(path);
    // Not signed in, the cloud copy is not asked for: nothing is known of it in this run.
    const profile_copy_t cloud = platform_signed_in ? read_cloud_copy() : unasked_profile_copy("cloud");
    report(describe_profile_copy(local));
    report(describe_profile_copy(cloud));
    bool whole_on_disk = false;
    const profile_lineage_t record = read_profile_lineage(path, whole_on_disk);
    // No record is as good as an empty one: nothing is written until there is something to tell.
    lineage_on_disk_.reset();
    if (whole_on_disk || !platform::file_exists(profile_lineage_path(path)))
        lineage_on_disk_ = profile_lineage_text(record);
    const profile_lineage_t known = lineage_at_load(record, local, cloud);
    const copy_choice_t choice = choose_profile_copies(local, cloud, known);
    if (choice.chosen && data) {
        cDataBuffer buffer;
        buffer.assign(choice.chosen->bytes.data(), choice.chosen->bytes.size());
        data->Parse(buffer);
    }
    if ((local.present || cloud.present) && !local.whole() && !cloud.whole())
        data_broken = 1;
    const bool local_kept = protect_copy(local, choice.local, choice.chosen);
    const bool cloud_kept = protect_copy(cloud, choice.cloud, choice.chosen);
    lineage_ = lineage_after_load(known, local, cloud, choice, local_kept, cloud_kept);
    keep_lineage(lineage_);
}

bool cPlayerProfile_Win32::protect_copy(const profile_copy_t& copy, copy_action action, const profile_copy_t* chosen) {
    if (action != copy_action::keep_damaged && action != copy_action::keep_apart)
        return false;
    const bool apart = action == copy_action::keep_apart;
    const std::string kept = keep_copy_aside(copy, apart);
    // A copy that could not be kept is not written over in this run.
    if (kept.empty())
        (copy.source == std::string("local") ? local_writes_blocked : cloud_writes_blocked) = true;
    if (!apart) {
        report("profile: the damaged " + std::string(copy.source) + " copy " +
               (kept.empty() ? "could not be kept aside; it is not written again" : "is kept as " + kept));
        return !kept.empty();
    }
    // Progress on both sides that the game cannot join: the start screen tells the player too.
    data_broken = 1;
    const std::string loaded = std::string("the ") + chosen->source + " copy" +
                               (chosen->whole() && chosen->time > copy.time ? " (the later save)" : "") + " is loaded";
    const std::string other = std::string(copy.source) + " copy";
    report("profile: the local and cloud copies were saved apart, neither from the other: " + loaded +
           (kept.empty() ? "; the " + other + " could not be kept aside, and it is not written again"
                         : ", and the " + other + " is kept as " + kept));
    return !kept.empty();
}

std::string cPlayerProfile_Win32::keep_copy_aside(const profile_copy_t& copy, bool apart) {
    const std::string& path = owner().profile_path;
    if (copy.source == std::string("local")) {
        // The file itself is renamed aside, so a copy that could not be read is kept too.
        const std::string kept = free_profile_file_name(path + (apart ? ".unread" : ".damaged"));
        return !kept.empty() && platform::rename_file(path, kept) ? kept : std::string();
    }
    // A cloud copy that was not read cannot be kept: the cloud copy is then left alone.
    if (!copy.read)
        return {};
    const std::string kept = free_profile_file_name(path + (apart ? ".cloud-unread" : ".cloud-damaged"));
    if (kept.empty())
        return {};
    std::string why;
    if (platform::write_file_whole(kept, copy.bytes.data(), copy.bytes.size(), &why) != platform::write_status::ok) {
        report("profile: " + kept + " could not be written: " + why);
        return {};
    }
    return kept;
}

void cPlayerProfile_Win32::keep_lineage(const profile_lineage_t& record) {
    std::string text = profile_lineage_text(record);
    if (lineage_on_disk_ == text)
        return;
    std::string why;
    if (write_profile_lineage(owner().profile_path, record, why)) {
        lineage_on_disk_ = std::move(text);
        return;
    }
    lineage_on_disk_.reset();
    // Knowing less is safe (a later run keeps aside what it cannot place), so nothing is held back; it
    // is told once a run.
    if (!lineage_failure_told_) {
        lineage_failure_told_ = true;
        report("profile: a later run cannot be told what this run loaded and saved (" + why +
               "); it keeps aside a copy it cannot place");
    }
}

bool cPlayerProfile_Win32::make_way_in_cloud(uint64_t print) {
    // Read just before the write, so that another computer's save made while this run ran is found. The
    // platform has no write that fails when the copy changed: a save landing between the two calls is
    // the one this cannot see.
    const profile_copy_t found = read_cloud_copy();
    const cloud_before_save action = check_cloud_before_save(found, lineage_);
    if (action == cloud_before_save::write)
        return true;
    report(describe_profile_copy(found));
    std::string kept;
    if (action == cloud_before_save::keep_first)
        kept = keep_copy_aside(found, found.whole());
    if (kept.empty()) {
        cloud_writes_blocked = true;
        report(action == cloud_before_save::leave
                   ? std::string("profile: the cloud copy could not be read before this run's save; it is not written "
                                 "again")
                   : "profile: the cloud copy was replaced while this run ran, and that copy could not be kept aside; "
                     "it is not written again");
        return false;
    }
    report(std::string("profile: the cloud copy was replaced while this run ran, by ") +
           (found.whole() ? "a save this run has not loaded" : "a damaged copy") + ": that copy is kept as " + kept +
           " before this run's save replaces it");
    // Named as kept before it is replaced, so a run cut short here does not keep it a second time.
    lineage_.cloud = profile_lineage_t::side_t{found.print, profile_lineage_t::standing::kept};
    keep_lineage(lineage_before_save(lineage_, print));
    return true;
}

uint64_t profile_saves_begun() { return saves_begun; }

bool cPlayerProfile_Win32::save_profile() {
    // Saves never overlap: one asked for while a save runs comes at the next update.
    if (saving_) {
        RequestSave(true);
        return true;
    }
    struct saving_scope {
        bool& flag;
        explicit saving_scope(bool& f) : flag(f) { flag = true; }
        ~saving_scope() { flag = false; }
    } scope(saving_);

    ++saves_begun;
    system->RaiseEvent(18, user_index, nullptr);
    cDataBuffer buffer;
    const bool serialised = data && data->Serialise(buffer);
    uint64_t print = 0;
    if (serialised) {
        // Named before the writes, so a run cut short between them leaves copies a later run can place.
        print = profile_copy_print(std::vector<uint8_t>(buffer.bytes(), buffer.bytes() + buffer.length()));
        keep_lineage(lineage_before_save(lineage_, print));
    }
    bool cloud_written = false, local_written = false;
    if (platform_signed_in && serialised && !cloud_writes_blocked) {
        online::instance_t* platform = online::get_instance();
        if (platform && make_way_in_cloud(print)) {
            try {
                platform->storage().file_write(cloud_profile_file, buffer.bytes(), uint32_t(buffer.length()));
                cloud_written = true;
            } catch (const online::online_error_t& e) {
                report("profile: cloud copy: could not be written to " + online::stored_file_path(cloud_profile_file) +
                       ": " + e.what());
            }
        }
    }
    if (serialised && !local_writes_blocked) {
        std::string why;
        local_written = platform::write_file_whole(owner().profile_path, buffer.bytes(), size_t(buffer.length()),
                                                   &why) == platform::write_status::ok;
        if (local_written)
            note_profile_saved(owner().profile_path);
        else
            report("profile: local copy: could not be written to " + owner().profile_path + ": " + why);
    }
    if (serialised) {
        lineage_ = lineage_after_save(lineage_, print, local_written, cloud_written);
        keep_lineage(lineage_);
    }
    system->RaiseEvent(19, user_index, nullptr);
    if (!cloud_written && !local_written)
        pending |= pending_save_failed;
    pending |= pending_save_done;
    return true;
}
