/*
 * Drives the online platform's start-up, settings, language query and shutdown against a service
 * whose outcomes and exceptions are set through service_faults. Faults are chosen before the call
 * under test, and a manual clock takes the sleeps made while waiting for the sign-in answer. The
 * results appear in platform_signed_in, in the listener registrar and in the instance, which stays
 * until shutdown_online_platform. The fixture resets the service and the sign-in state around each
 * test.
 */
#include <gtest/gtest.h>

#include "Core/settings_file.h"
#include "Platform/System/clock.h"
#include "Program/online_startup.h"

namespace {

namespace online = platform::online;

class OnlineStartup : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        online::reset_service();
        auth_state = 0;
        platform_signed_in = 0;
    }
};

// The outcome and the two throw switches are set on the service; signed_in and sleeps are what
// start-up must leave behind.
struct startup_case {
    const char* name;
    online::sign_in_outcome outcome;
    bool throw_on_init;
    bool throw_on_sign_in;
    uint8_t signed_in;
    size_t sleeps;
};

class OnlineStartupOutcome : public OnlineStartup, public testing::WithParamInterface<startup_case> {};

TEST_P(OnlineStartupOutcome, EndsSignedInOnlyOnSuccess) {
    const startup_case& c = GetParam();
    online::service_faults().sign_in = c.outcome;
    online::service_faults().throw_on_init = c.throw_on_init;
    online::service_faults().throw_on_sign_in = c.throw_on_sign_in;
    platform::manual_clock clock;
    platform::scoped_clock use(clock);

    start_online_platform({"12345678901234567", "secret"});

    EXPECT_EQ(platform_signed_in, c.signed_in);
    // Builds a list of c.sleeps entries of 100 ms each. An answer that arrives costs one entry, an
    // exception ends start-up before the first, and no answer gives 300 entries, which is 30
    // seconds.
    EXPECT_EQ(clock.sleeps(), std::vector<uint32_t>(c.sleeps, 100));
    EXPECT_EQ(online::listener_registrar().count(), 0u); // the start-up listener is gone
    ASSERT_NE(online::get_instance(), nullptr);          // the instance stays, signed in or not
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OnlineStartupOutcome,
    testing::Values(startup_case{"success", online::sign_in_outcome::success, false, false, 1, 1},
                    startup_case{"failure", online::sign_in_outcome::failure, false, false, 0, 1},
                    startup_case{"lost", online::sign_in_outcome::lost, false, false, 0, 1},
                    startup_case{"error_at_init", online::sign_in_outcome::success, true, false, 0, 0},
                    startup_case{"error_at_sign_in", online::sign_in_outcome::success, false, true, 0, 0},
                    // 300 tenths of a second on the stand-in clock, then on unsigned
                    startup_case{"no_answer", online::sign_in_outcome::no_answer, false, false, 0, 300}),
    [](const testing::TestParamInfo<startup_case>& info) { return std::string(info.param.name); });

// The values are kept as text, character for character: the leading zeros of 00012 survive, only
// the first equals sign separates key from value, and the trailing space of the secret is part of
// it.
TEST_F(OnlineStartup, CredentialsComeFromTheSettingsAsText) {
    settings_file_t settings;
    settings.parse("platform_client_id=00012\nplatform_client_secret=ab=cd \n");
    platform_credentials_t credentials = read_platform_credentials(settings);
    EXPECT_EQ(credentials.client_id, "00012");
    EXPECT_EQ(credentials.client_secret, "ab=cd ");
    EXPECT_EQ(read_platform_credentials(settings_file_t{}).client_id, "");

    platform::manual_clock clock;
    platform::scoped_clock use(clock);
    start_online_platform(credentials);
    EXPECT_EQ(online::get_instance()->options().client_id, "00012");
    EXPECT_EQ(online::get_instance()->options().client_secret, "ab=cd ");
}

// The rows fix the accepted spellings name by name. German is known in three casings, but Spanish
// only in lower case, so folding the case of every name would break the table. The whole name must
// match, and an unknown one such as germanx gives 0, the same number as English.
TEST_F(OnlineStartup, LanguageNames) {
    struct row {
        const char* name;
        int32_t number;
    };
    for (const row& r : {row{"english", 0}, row{"german", 1}, row{"GERMAN", 1}, row{"German", 1}, row{"spanish", 2},
                         row{"Spanish", 0}, row{"SPANISH", 0}, row{"italian", 3}, row{"French", 4},
                         row{"portuguese", 5}, row{"brazilian-portuguese", 6}, row{"hungarian", 0},
                         row{"japanese", 8}, row{"Chinese", 9}, row{"", 0}, row{"germanx", 0}})
        EXPECT_EQ(language_from_platform_name(r.name), r.number) << r.name;
}

TEST_F(OnlineStartup, LanguageQuery) {
    EXPECT_EQ(query_game_language(false), 0); // no instance
    online::create_instance();
    online::service_faults().language = "german";
    EXPECT_EQ(query_game_language(false), 1);
    EXPECT_EQ(query_game_language(true), 0); // not asked
    // An exception from the service does not reach the caller; it turns into 0, although the
    // language is still set to german.
    online::service_faults().throw_on_language = true;
    EXPECT_EQ(query_game_language(false), 0);
}

struct counted_listener final : online::listener_t {
    // Static, because the listeners themselves are gone when the count is read.
    static inline int deleted = 0;
    ~counted_listener() override { ++deleted; }
};

TEST_F(OnlineStartup, ShutdownDeletesTheListenersThenThePlatform) {
    counted_listener::deleted = 0;
    online::create_instance()->init({});
    // The list takes over these raw pointers and shutdown deletes them. The null entry in the
    // middle must be passed over without ending the loop, so the count comes to 2.
    platform_listeners = {new counted_listener, nullptr, new counted_listener};
    shutdown_online_platform();
    EXPECT_EQ(counted_listener::deleted, 2);
    EXPECT_TRUE(platform_listeners.empty());
    EXPECT_EQ(online::get_instance(), nullptr);
    shutdown_online_platform(); // nothing left to do
}

} // namespace
