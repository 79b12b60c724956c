/*
 * Tests STATUS_LINE on a millisecond clock the test steps by hand, with a sound hook that only
 * counts calls, so each expiry window can be checked to the exact millisecond. Each test writes
 * through show_status, show_alert, show_hint, show_notice or log, then reads either what a frame
 * would show, through take_view, or the stored texts, through the accessors. Standard output is
 * captured around the writes because status, alert and log lines are echoed there. Some tests
 * compare the captured text; others only keep it off the console.
 */
#include "framework/status_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include <unistd.h>

using BV::STATUS_LINE;

namespace {

// The status line on a clock the test steps by hand.
class StatusLine : public testing::Test {
protected:
    StatusLine()
    {
        // The lambda reads now_ms on every call, so adding to now_ms moves the line's time forward
        // without sleeping.
        line.set_clock([this] { return now_ms; });
        // Counting calls lets the tests tell show_alert, which sounds once, from show_alert_quiet,
        // which never sounds.
        line.set_sound([this] { ++sounds; });
    }

    // The first argument is the text shown while the status is empty. false and 0.0 leave out the
    // frame-rate notice, which the notice test asks for with true and a rate.
    STATUS_LINE::VIEW view() { return line.take_view("Korvex V1.41", false, 0.0); }

    // 0xFFFFF000 is 4,096 ms before the wrap. The 5,001 ms of the first test and the 10,000 ms of
    // the second therefore cross zero, and those tests pass only if the windows are measured
    // across the wrap.
    uint32_t now_ms = 0xFFFFF000u;  // close to the wrap of the 32-bit clock
    int sounds = 0;
    STATUS_LINE line;
};

TEST_F(StatusLine, AnAlertIsProtectedFromStatusTextsForFiveSeconds)
{
    testing::internal::CaptureStdout();
    line.show_alert("Port %s vanished", "ttyUSB0");
    EXPECT_EQ(sounds, 1);
    // At 4,999 ms the alert is still protected: the status that follows is accepted, but the view
    // keeps showing the alert.
    now_ms += 4'999;
    line.show_status("Connected");
    EXPECT_EQ(view().text, "Port ttyUSB0 vanished");
    EXPECT_EQ(view().role, STATUS_LINE::ROLE::ALERT);

    now_ms += 2;  // 5,001 ms after the alert
    line.show_status(" ");  // a single space never replaces an alert
    EXPECT_EQ(view().text, "Port ttyUSB0 vanished");
    line.show_status("Connected");
    // Once the five seconds are over, a real status replaces both the alert's text and its role.
    EXPECT_EQ(view().text, "Connected");
    EXPECT_EQ(view().role, STATUS_LINE::ROLE::STATUS);
    testing::internal::GetCapturedStdout();
}

TEST_F(StatusLine, AnAlertExpiresAfterTenSecondsAndLeavesItsTextAsStatus)
{
    testing::internal::CaptureStdout();
    line.show_alert_quiet("Timeout");
    EXPECT_EQ(sounds, 0);
    now_ms += 9'999;
    EXPECT_EQ(view().text, "Timeout");
    // At exactly 10,000 ms the alert is shown for this one frame, and that take_view call clears
    // alert_text. The next frame then falls back to the status, which holds the alert's words.
    now_ms += 1;
    EXPECT_EQ(view().role, STATUS_LINE::ROLE::ALERT);  // this frame still shows it...
    EXPECT_EQ(line.alert_text(), "");                   // ...then it is gone
    STATUS_LINE::VIEW after = view();
    EXPECT_EQ(after.text, "Timeout");
    EXPECT_EQ(after.role, STATUS_LINE::ROLE::STATUS);
    testing::internal::GetCapturedStdout();
}

TEST_F(StatusLine, StatusTextsAreLoggedOnceAndProgressTextsNever)
{
    testing::internal::CaptureStdout();
    line.show_status("Connected to %s", "ttyACM0");
    line.show_status("Connected to %s", "ttyACM0");
    line.show_status("Writing . . . 40%%");
    line.show_status("%s", "");
    // Only the first line reaches standard output. The identical repeat, the progress text and the
    // empty status are not printed.
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Connected to ttyACM0\n");
    EXPECT_EQ(view().text, "Korvex V1.41");  // an empty status shows the product and version
    line.show_status("Writing . . . 40%%");
    // The %% of the format becomes a single % in the shown text.
    EXPECT_EQ(view().text, "Writing . . . 40%");
}

TEST_F(StatusLine, WarningsInTheStatusTextUseTheAlertColour)
{
    testing::internal::CaptureStdout();
    // The "Warning" prefix gives the WARNING role even though the text arrived as a status.
    line.show_status("Warning: port is slow");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(view().role, STATUS_LINE::ROLE::WARNING);
}

TEST_F(StatusLine, HintsAreRefusedWithinASecondOfAStatusChangeAndWhenTooShort)
{
    testing::internal::CaptureStdout();
    line.show_status("Ready");
    testing::internal::GetCapturedStdout();
    // A hint 999 ms after a status change is refused outright, not queued: hint_text stays empty.
    now_ms += 999;
    line.show_hint("Click to connect");
    EXPECT_EQ(line.hint_text(), "");
    now_ms += 1;  // 1,000 ms after the status change
    line.show_hint("x");
    // At 1,000 ms the timing allows a hint, but a one-character hint is still refused as too
    // short.
    EXPECT_EQ(line.hint_text(), "");
    line.show_hint("Click to connect");
    EXPECT_EQ(view().text, "Click to connect");
    EXPECT_EQ(view().role, STATUS_LINE::ROLE::HINT);

    now_ms += 1'000;
    EXPECT_EQ(view().text, "Click to connect");  // expires once now passes its expiry
    now_ms += 1;
    // One millisecond past the hint's expiry the view falls back to the status set before the
    // hint.
    EXPECT_EQ(view().text, "Ready");
}

TEST_F(StatusLine, ADifferentHintExpiresTheAlert)
{
    testing::internal::CaptureStdout();
    line.show_hint("First hint");
    line.show_alert("Alert");
    line.show_hint("First hint");  // the same hint leaves the alert alone
    EXPECT_EQ(view().text, "Alert");
    // Showing the same hint again at 119 left the alert in place. A different hint expires the
    // alert, but the alert is still shown for one more frame before the hint appears.
    line.show_hint("Second hint");
    EXPECT_EQ(view().text, "Alert");  // shown one last time
    EXPECT_EQ(view().text, "Second hint");
    testing::internal::GetCapturedStdout();
}

TEST_F(StatusLine, IbfindAlertsNameTheMissingInterface)
{
    testing::internal::CaptureStdout();
    line.show_alert("ibfind(GPIB0) failed");
    testing::internal::GetCapturedStdout();
    // The alert is replaced by the fixed sentence in both the view and the stored status text.
    EXPECT_EQ(view().text, "Could not find GPIB interface");
    EXPECT_EQ(line.status_text(), "Could not find GPIB interface");
}

TEST_F(StatusLine, NoticesLastThreeSecondsAndTheFrameRateFillsTheGap)
{
    line.show_notice("Saved");
    now_ms += 3'000;
    // The notice is still shown at exactly 3,000 ms and gone one millisecond later.
    EXPECT_EQ(view().notice, "Saved");
    now_ms += 1;
    EXPECT_EQ(view().notice, "");
    line.show_notice("Saved");
    // A live notice takes priority over the frame rate, even when a rate is offered.
    EXPECT_EQ(line.take_view("", true, 19.96).notice, "Saved");
    line.show_notice("%s", "");
    now_ms += 1;
    // An empty notice clears it, and the rate then fills the gap with one decimal: 19.96 becomes
    // 20.0 and 12.04 becomes 12.0.
    EXPECT_EQ(line.take_view("", true, 19.96).notice, "FPS: 20.0");
    now_ms += 1;
    EXPECT_EQ(line.take_view("", true, 12.04).notice, "FPS: 12.0");
}

TEST_F(StatusLine, LongTextsAreCutForDisplay)
{
    std::string long_text(5000, 'x');
    testing::internal::CaptureStdout();
    line.show_status("%s", long_text.c_str());
    testing::internal::GetCapturedStdout();
    // The stored text keeps 4,095 of the 5,000 characters. The frame shows only 255 of them.
    EXPECT_EQ(line.status_text().size(), 4095u);
    EXPECT_EQ(view().text.size(), 255u);
}

TEST_F(StatusLine, WritersMayRunOnAnyThread)
{
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 100; ++i) {
                line.show_status("thread %d status %d", t, i);
                line.show_alert_quiet("thread %d alert %d", t, i);
                line.log("thread %d line %d\n", t, i);
            }
        });
    // The test thread takes views while the four writers run, so reading and writing overlap.
    for (int i = 0; i < 100; ++i)
        view();
    for (std::thread &thread : threads)
        thread.join();
    std::string printed = testing::internal::GetCapturedStdout();
    // Every line arrived whole: 4 x 100 x 3 lines.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1200);
    // rfind with position 0 returns 0 only when the text begins with "thread ", so the last status
    // written by any thread passes.
    EXPECT_EQ(line.status_text().rfind("thread ", 0), 0u);
}

TEST_F(StatusLine, TheSessionLogIsWrittenOnlyInDebugMode)
{
    // mkdtemp replaces the trailing XXXXXX in place and creates a fresh directory.
    char folder[] = "/tmp/korvex_status_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/Korvex_log.txt";
    bool debug_mode = false;
    // The line keeps a pointer to the flag and reads it at each write, so setting debug_mode later
    // takes effect without registering again.
    line.set_log_file(path, &debug_mode);

    testing::internal::CaptureStdout();
    line.log("BV: Reading %s\n", "Korvex_globals.ini");
    line.show_status("Ready");
    // While debug mode is off, the log call and the status create no file at all.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    debug_mode = true;
    line.log("BV: Writing %s\n", "Korvex_globals.ini");
    line.show_status("Ready");  // unchanged: not repeated
    line.show_status("Connected");
    line.show_alert("Gone");
    line.banner("Korvex", "1.41");
    std::string printed = testing::internal::GetCapturedStdout();

    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    // The file starts with the first write made after debug mode was turned on, followed by the
    // status, the alert, a blank line and the banner. The Reading line and the first Ready are not
    // in it.
    EXPECT_EQ(text.rfind("BV: Writing Korvex_globals.ini\nConnected\nGone\n\n"
                         "-------------------------------------------------------\nKorvex V1.41 (x64), session time ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\n-------------------------------------------------------\n\n"), std::string::npos);
    // Standard output received every line, whether debug mode was on or off.
    EXPECT_NE(printed.find("BV: Reading Korvex_globals.ini\nReady\nBV: Writing"), std::string::npos) << printed;
    std::remove(path.c_str());
    // The file is removed first because rmdir only removes an empty directory.
    rmdir(folder);
}

}  // namespace
