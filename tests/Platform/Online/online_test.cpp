/*
 * Checks the life of the online instance, the registration of listeners, the sign-in answers and
 * the choice of the game language. Sign-in is asked for by a call and answered through an auth
 * listener when process_data runs, so those tests compare a log of the callbacks. Misuse and
 * injected faults show up as online_error_t thrown from the call itself. The language tests change
 * locale variables and need neither an instance nor a sign-in.
 */
#include <gtest/gtest.h>

#include "Platform/Online/online.h"
#include "support/scoped_env.h"

namespace {

using namespace platform::online;

// The base registers the object before log is assigned, so no answer may be delivered during
// construction. The log is borrowed and must outlive the listener.
struct recording_listener final : self_registering_listener_t<auth_listener_t, listener_type::auth> {
    std::vector<std::string>* log;
    explicit recording_listener(std::vector<std::string>* l) : log(l) {}
    void on_auth_success() override { log->push_back("success"); }
    void on_auth_failure(auth_failure_reason) override { log->push_back("failure"); }
    void on_auth_lost() override { log->push_back("lost"); }
};

// Tests leave their service_faults settings in place when they end and rely on these resets to
// clear them.
class Online : public testing::Test {
protected:
    void SetUp() override { reset_service(); }
    void TearDown() override { reset_service(); }
};

TEST_F(Online, InstanceLivesFromCreateToReset) {
    EXPECT_EQ(get_instance(), nullptr);
    instance_t* i = create_instance();
    EXPECT_EQ(create_instance(), i);
    EXPECT_EQ(get_instance(), i);
    EXPECT_THROW(i->user().sign_in(0), online_error_t); // not initialised
    i->init({"id", "secret", true});
    EXPECT_THROW(i->init({"id", "secret", true}), online_error_t);
    // Shutting down does not destroy the instance: it can still be asked for its state until
    // reset_instance, after which get_instance gives null again.
    i->shutdown();
    EXPECT_TRUE(i->is_shut_down());
    reset_instance();
    EXPECT_EQ(get_instance(), nullptr);
}

TEST_F(Online, ListenersRegisterForTheirLifetime) {
    std::vector<std::string> log;
    {
        recording_listener l(&log);
        EXPECT_EQ(listener_registrar().listeners(listener_type::auth), (std::vector<listener_t*>{&l}));
    }
    EXPECT_EQ(listener_registrar().count(), 0u);
}

// One sign-in outcome with the callbacks it must cause, in order, and whether the user counts as
// signed in afterwards.
struct outcome_case {
    sign_in_outcome outcome;
    std::vector<std::string> log;
    bool signed_in;
};

class OnlineSignIn : public Online, public testing::WithParamInterface<outcome_case> {};

TEST_P(OnlineSignIn, AnswersAtTheFirstPumpAndOnlyOnce) {
    service_faults().sign_in = GetParam().outcome;
    std::vector<std::string> log;
    recording_listener listener(&log);
    instance_t* i = create_instance();
    i->init({"", "", true});
    i->process_data(); // nothing asked yet
    EXPECT_TRUE(log.empty());
    i->user().sign_in(0);
    // The first pump must deliver the answer and the second must add nothing, so a repeated
    // callback would make the log too long. With no_answer the log stays empty through both.
    i->process_data();
    i->process_data();
    EXPECT_EQ(log, GetParam().log);
    EXPECT_EQ(i->user().signed_in(), GetParam().signed_in);
    EXPECT_EQ(!i->user().name().empty(), GetParam().signed_in);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OnlineSignIn,
                         testing::Values(outcome_case{sign_in_outcome::success, {"success"}, true},
                                         outcome_case{sign_in_outcome::failure, {"failure"}, false},
                                         outcome_case{sign_in_outcome::lost, {"lost"}, false},
                                         outcome_case{sign_in_outcome::no_answer, {}, false}));

TEST_F(Online, FaultsThrowTheLibraryError) {
    instance_t* i = create_instance();
    service_faults().throw_on_init = true;
    EXPECT_THROW(i->init({}), online_error_t);
    service_faults().throw_on_init = false;
    // This init succeeds only because the one that threw left the instance uninitialised; a second
    // init after a successful one throws.
    i->init({});
    service_faults().throw_on_sign_in = true;
    EXPECT_THROW(i->user().sign_in(0), online_error_t);
    service_faults().throw_on_language = true;
    EXPECT_THROW(i->apps().current_game_language(0), online_error_t);
    service_faults().throw_on_language = false;
    // A language set here is returned as it is written, capital letter included, unlike the
    // lower-case names derived from the locale.
    service_faults().language = "Spanish";
    EXPECT_EQ(i->apps().current_game_language(0), "Spanish");
}

TEST_F(Online, LanguageFollowsTheLocaleVariablesInOrder) {
    apps_t apps;
    scoped_env_t env;
    // All three are cleared first, since a locale set on the machine running the test would
    // otherwise decide the results. The variables are read anew at each call: LC_MESSAGES
    // overrides LANG, and a non-empty LC_ALL overrides both.
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"})
        env.unset(v);
    EXPECT_EQ(apps.current_game_language(0), "english");
    env.set("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(apps.current_game_language(0), "french");
    env.set("LC_MESSAGES", "de_DE");
    EXPECT_EQ(apps.current_game_language(0), "german");
    env.set("LC_ALL", ""); // empty counts as unset
    EXPECT_EQ(apps.current_game_language(0), "german");
    env.set("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(apps.current_game_language(0), "japanese");
}

TEST_F(Online, LocaleNames) {
    struct row {
        const char* locale;
        const char* name;
    };
    // The encoding after the dot has no effect on these rows. The region decides only for
    // Portuguese, where pt_BR has a name of its own while pt_PT and plain pt share one. Unknown,
    // empty and "C" locales fall back to English.
    for (const row& r : {row{"es_ES.UTF-8", "spanish"}, row{"it_IT", "italian"}, row{"pt_PT.UTF-8", "portuguese"},
                         row{"pt_BR.UTF-8", "brazilian-portuguese"}, row{"pt", "portuguese"},
                         row{"zh_CN.GB18030", "chinese"}, row{"hu_HU", "hungarian"}, row{"de", "german"},
                         row{"en_US.UTF-8", "english"}, row{"C", "english"}, row{"POSIX", "english"},
                         row{"C.UTF-8", "english"}, row{"", "english"}, row{"xx_YY", "english"}})
        EXPECT_EQ(language_name_from_locale(r.locale), r.name) << r.locale;
}

} // namespace
