// The kit's one way of catching the ending signals.
#include "signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Sets dispositions with signal(), lets catch_ending_signals change them, then reads back what is
// installed; one test also raises a signal and looks for its number in caught.
volatile std::sig_atomic_t caught = 0;

void on_signal(int sig) {
    caught = sig;
}

void (*handler_of(int sig))(int) {
    struct sigaction sa = {};
    // With a null new action sigaction only reports the current one, so looking changes nothing.
    sigaction(sig, nullptr, &sa);
    return sa.sa_handler;
}

// Each signal's disposition as it was, put back when the test ends.
struct saved_dispositions {
    static constexpr int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};
    // old[k] belongs to signals[k]; a signal added above needs this size and both loop bounds
    // raised too.
    struct sigaction old[4] = {};
    saved_dispositions() {
        for (int k = 0; k < 4; ++k)
            sigaction(signals[k], nullptr, &old[k]);
    }
    ~saved_dispositions() {
        for (int k = 0; k < 4; ++k)
            sigaction(signals[k], &old[k], nullptr);
    }
};

TEST(signals, an_ignored_signal_stays_ignored_and_the_others_are_caught) {
    // Must come before the first signal() call, or the test's own settings would be saved and put
    // back.
    const saved_dispositions saved;
    signal(SIGHUP, SIG_IGN);  // as nohup leaves it
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    catch_ending_signals(on_signal, true);
    EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
    EXPECT_EQ(handler_of(SIGTERM), on_signal);
    EXPECT_EQ(handler_of(SIGINT), on_signal);
    EXPECT_EQ(handler_of(SIGPIPE), on_signal);
    caught = 0;
    // raise returns only after the handler has run, so caught can be read at once.
    raise(SIGTERM);
    EXPECT_EQ(caught, SIGTERM);
}

TEST(signals, sigpipe_is_left_alone_unless_asked_for) {
    const saved_dispositions saved;
    signal(SIGPIPE, SIG_DFL);
    catch_ending_signals(on_signal, false);
    EXPECT_EQ(handler_of(SIGPIPE), SIG_DFL);
    signal(SIGPIPE, SIG_IGN);
    catch_ending_signals(on_signal, true);
    EXPECT_EQ(handler_of(SIGPIPE), SIG_IGN);
}

// The flag the tools' loops and the box's watch read: the signal that came.
TEST(signals, a_stop_signal_is_kept_in_the_flag) {
    const saved_dispositions saved;
    signal(SIGPIPE, SIG_DFL);
    catch_stop_signals();
    stop_signal = 0;
    raise(SIGPIPE);
    EXPECT_EQ(stop_signal, SIGPIPE);
    stop_signal = 0;
}

// The words every tool's messages use for a signal and for a stop by one;
// a real-time signal has no name of its own.
TEST(signals, are_named_in_one_form) {
    const struct {
        int sig;
        const char* text;
    } rows[] = {{SIGSEGV, "signal 11 (SIGSEGV)"},
                {SIGTERM, "signal 15 (SIGTERM)"},
                {SIGRTMIN + 6, nullptr}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sig);
        const std::string want = r.text != nullptr ? r.text : "signal " + std::to_string(r.sig);
        EXPECT_EQ(signal_text(r.sig), want);
        EXPECT_EQ(stopped_text(r.sig), "stopped by " + want);
    }
}

}  // namespace
