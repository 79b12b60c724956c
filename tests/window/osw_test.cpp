// The window layer on the offscreen platform: options, placement with its frame correction,
// the translation of toolkit events into window messages, timers, watched descriptors,
// presenting and the end of the message stream.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QScreen>
#include <QWindow>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "util/error_box.h"
#include "window/gdifx.h"
#include "window/main_window.h"
#include "window/placement.h"

namespace {

struct MESSAGE {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

// Cleared in SetUp once the recorder is installed, so each test sees only its own messages.
std::vector<MESSAGE> received;

// Paints and mouse moves are dropped so that tests can compare exact message sequences.
intptr_t recording_handler(OSW::WINDOW_HANDLE, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message != OSW::WM_PAINT && message != OSW::WM_MOUSEMOVE)
        received.push_back({message, wparam, lparam});
    return 0;
}

std::vector<MESSAGE> messages_of(uint32_t kind)
{
    std::vector<MESSAGE> found;
    for (const MESSAGE &m : received)
        if (m.message == kind)
            found.push_back(m);
    return found;
}

// Pumps until the predicate holds or five seconds pass.
template <typename PREDICATE>
bool pump_until(PREDICATE done)
{
    // done() is checked again after the loop, so a condition met on the last pump still counts as
    // success.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        OSW::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Every test starts the layer, creates the single window and records what its handler receives;
// TearDown destroys the window and drains the stream.
class OswTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OSW::start(nullptr, "Korvex", true, nullptr, nullptr));
        window_ = OSW::create_window(52);
        ASSERT_NE(window_, nullptr);
        OSW::set_handler(recording_handler);
        received.clear();
    }
    void TearDown() override
    {
        // The handler is removed first so that teardown messages are not recorded, and pumping
        // continues until pump reports that the stream has ended.
        OSW::set_handler(nullptr);
        OSW::destroy_window();
        while (OSW::pump()) {
        }
    }
    QWidget *canvas() const { return window_->canvas(); }
    // sendEvent delivers synchronously, so by the time send returns the handler has already
    // recorded the message and tests can check received without pumping.
    void send(QEvent &event) const { QCoreApplication::sendEvent(canvas(), &event); }
    void key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const char *text = "") const
    {
        QKeyEvent event(type, key, modifiers, QString::fromUtf8(text));
        send(event);
    }
    OSW::WINDOW_HANDLE window_ = nullptr;
};

// set_option returns the value it replaced: 0 when topmost is first turned on, then 1 when it is
// turned off. A second create_window fails and the first window stays the current one.
TEST_F(OswTest, OptionsStartAtTheirDefaults)
{
    const int32_t defaults[OSW::OPTION_COUNT] = {1, 1, 0, 0, 1, 0, 1};
    for (int i = 0; i < OSW::OPTION_COUNT; ++i)
        EXPECT_EQ(OSW::option(i), defaults[i]) << i;
    EXPECT_EQ(OSW::set_option(OSW::OPTION_TOPMOST, 1), 0);
    EXPECT_EQ(OSW::set_option(OSW::OPTION_TOPMOST, 0), 1);
    EXPECT_EQ(OSW::create_window(52), nullptr);  // one window per process
    EXPECT_EQ(OSW::window_handle(), window_);
}

TEST_F(OswTest, ShownWindowStaysActive)
{
    OSW::show_window();
    for (int i = 0; i < 20; ++i)
        OSW::pump();
    EXPECT_TRUE(OSW::window_active());
    EXPECT_TRUE(OSW::app_active());
    EXPECT_FALSE(OSW::minimised());
}

// With quiet off, each of minimise, maximise and restore prints its own line, and each also
// reaches the handler as a WM_SYSCOMMAND.
TEST_F(OswTest, MinimiseAndRestoreAreReportedAndRemembered)
{
    OSW::show_window();
    OSW::set_option(OSW::OPTION_QUIET, 0);
    testing::internal::CaptureStdout();
    window_->showMinimized();
    pump_until([] { return OSW::minimised(); });
    EXPECT_TRUE(OSW::minimised());
    window_->showMaximized();
    pump_until([] { return !OSW::minimised(); });
    EXPECT_FALSE(OSW::minimised());
    window_->showNormal();
    for (int i = 0; i < 5; ++i)
        OSW::pump();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("OSW: Minimized\n"), std::string::npos) << said;
    EXPECT_NE(said.find("OSW: Maximized\n"), std::string::npos) << said;
    EXPECT_NE(said.find("OSW: Restored\n"), std::string::npos) << said;
    EXPECT_TRUE(messages_of(OSW::WM_SYSCOMMAND).size() >= 3u);
}

// With a client size given, client_size reports exactly that size. The -100000 pair leaves the
// position to the placement text, so the left and top come from it as (345,353); an explicit
// (20,30) replaces them.
TEST_F(OswTest, PlacementWithSizeGivesTheClientExactlyThatSize)
{
    OSW::set_option(OSW::OPTION_MENU_EXPECTED, 0);
    ASSERT_TRUE(OSW::set_placement(PLACEMENT::DEFAULT_TEXT, 800, 600, -100000, -100000));
    int width = 0, height = 0;
    OSW::client_size(width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    const OSW::AREA area = OSW::window_area();
    EXPECT_EQ(area.left, 345);
    EXPECT_EQ(area.top, 353);
    ASSERT_TRUE(OSW::set_placement(PLACEMENT::DEFAULT_TEXT, 640, 480, 20, 30));
    OSW::client_size(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(OSW::window_area().left, 20);
    EXPECT_EQ(OSW::window_area().top, 30);
}

// The stored rectangle is 400 x 300 at (3000,3000). keep_on_screen moves it so its right and
// bottom edges meet those of the screen's available area, and keeps its size. A window that is
// already on the screen is left where it is.
TEST_F(OswTest, AWindowPlacedOffTheScreenIsBroughtBack)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(OSW::set_placement("0x0, 1, (-1,-1), (-1,-1), (3000,3000,3400,3300)", -1, -1, -100000, -100000));
    OSW::keep_on_screen();
    const OSW::AREA area = OSW::window_area();
    EXPECT_EQ(area.left + area.width, screen.left() + screen.width());
    EXPECT_EQ(area.top + area.height, screen.top() + screen.height());
    EXPECT_EQ(area.width, 400);
    EXPECT_EQ(area.height, 300);

    ASSERT_TRUE(OSW::set_placement("0x0, 1, (-1,-1), (-1,-1), (40,50,440,350)", -1, -1, -100000, -100000));
    OSW::keep_on_screen();
    EXPECT_EQ(OSW::window_area().left, 40);
    EXPECT_EQ(OSW::window_area().top, 50);
}

// get_placement writes the same text that set_placement took, and setting that text again
// reproduces it unchanged.
TEST_F(OswTest, PlacementTextRoundTrips)
{
    ASSERT_TRUE(OSW::set_placement("0x0, 1, (-1,-1), (-1,-1), (100,120,500,420)", -1, -1, -100000, -100000));
    char text[OSW::PLACEMENT_TEXT_SIZE];
    ASSERT_TRUE(OSW::get_placement(text));
    EXPECT_STREQ(text, "0x0, 1, (-1,-1), (-1,-1), (100,120,500,420)");
    ASSERT_TRUE(OSW::set_placement(text, -1, -1, -100000, -100000));
    char again[OSW::PLACEMENT_TEXT_SIZE];
    ASSERT_TRUE(OSW::get_placement(again));
    EXPECT_STREQ(again, text);
}

// Empty text, a text whose second field differs and text that can't be parsed are all accepted,
// and each leaves the 400 x 300 window at (100,120). Only a null text makes set_placement return
// false.
TEST_F(OswTest, UnusablePlacementTextKeepsTheWindowWhereItIs)
{
    ASSERT_TRUE(OSW::set_placement("0x0, 1, (-1,-1), (-1,-1), (100,120,500,420)", -1, -1, -100000, -100000));
    for (const char *text : {"", "0x0, 2, (-1,-1), (-1,-1), (0,0,50,50)", "nonsense"}) {
        EXPECT_TRUE(OSW::set_placement(text, -1, -1, -100000, -100000)) << text;
        const OSW::AREA area = OSW::window_area();
        EXPECT_EQ(area.left, 100) << text;
        EXPECT_EQ(area.top, 120) << text;
        EXPECT_EQ(area.width, 400) << text;
        EXPECT_EQ(area.height, 300) << text;
    }
    EXPECT_FALSE(OSW::set_placement(nullptr, -1, -1, -100000, -100000));
}

// Quiet is on by default, so nothing is printed until OPTION_QUIET is set to 0. After that the
// rectangle passed to the window and the resulting client area are both printed.
TEST_F(OswTest, QuietOptionSilencesTheLayer)
{
    testing::internal::CaptureStdout();
    OSW::set_placement(PLACEMENT::DEFAULT_TEXT, -1, -1, -100000, -100000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    OSW::set_option(OSW::OPTION_QUIET, 0);
    testing::internal::CaptureStdout();
    OSW::set_placement(PLACEMENT::DEFAULT_TEXT, -1, -1, -100000, -100000);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("OSW: Input to SWP: 0x0, 1, (-1,-1), (-1,-1), (345,353,1167,981)\n"), std::string::npos);
    EXPECT_NE(said.find("OSW: Post-SWP client area: "), std::string::npos);
}

// Every box answers 1 and prints its text plus a newline. A missing text, or a plain text of more
// than 4096 characters, prints "(String missing or too large)", while formatted output that runs
// past 4096 characters is cut to 4096.
TEST_F(OswTest, ErrorBoxPrintsItsTextAndAnswersOk)
{
    OSW::set_option(OSW::OPTION_QUIET, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(OSW::error_box(nullptr, "port %s: %d", "ttyUSB0", 5), 1);
    EXPECT_EQ(OSW::error_box("Caption", nullptr), 1);
    EXPECT_EQ(OSW::error_box("Caption", "%s", std::string(5000, 'x').c_str()), 1);  // cut, not refused
    EXPECT_EQ(OSW::error_box("Caption", std::string(4097, 'y').c_str()), 1);
    std::thread([] { OSW::error_box("Caption", "from another thread"); }).join();
    show_error_box("Caption", "through the utility layer");  // the layer installed its box
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "port ttyUSB0: 5\n(String missing or too large)\n" + std::string(4096, 'x') +
                        "\n(String missing or too large)\nfrom another thread\nthrough the utility layer\n");
    OSW::set_option(OSW::OPTION_QUIET, 1);
    testing::internal::CaptureStdout();
    OSW::error_box(nullptr, "quiet");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // question_box answers with the default it is given. choice_dialog returns the preselected
    // index, or -1 when there are no items.
    EXPECT_TRUE(OSW::question_box("Exiting", "Sure?", true));   // no display: the default button
    EXPECT_FALSE(OSW::question_box("Exiting", "Sure?", false));
    const char *const items[] = {"ttyUSB0", "ttyACM1"};
    EXPECT_EQ(OSW::choice_dialog("Serial port selection", "Port", items, 2, 1, "Connect", "Cancel"), 1);
    EXPECT_EQ(OSW::choice_dialog("Serial port selection", "Port", items, 0, 0, "Connect", "Cancel"), -1);
    // The form accepts at once with what is selected, an item out of range being the first.
    std::vector<OSW::FORM_FIELD> fields = {{"Port", {"ttyUSB0", "ttyACM1"}, 1}, {"Parity", {"None", "Even"}, 7}};
    EXPECT_TRUE(OSW::form_dialog("Serial port selection", fields, nullptr, "Connect", "Cancel"));
    EXPECT_EQ(fields[0].selected, 1);
    EXPECT_EQ(fields[1].selected, 0);
    // A field with no choices makes the form fail.
    std::vector<OSW::FORM_FIELD> empty = {{"Port", {}, 0}};
    EXPECT_FALSE(OSW::form_dialog("Serial port selection", empty, nullptr, "Connect", "Cancel"));
}

// Ctrl+A gives key-down 'A' and character 1, taken from the event text. PageUp has no text, so it
// gives only a key-down. Return gives both a key-down and a character, each 13.
TEST_F(OswTest, KeysBecomeKeyAndCharacterMessages)
{
    key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "\x01");
    key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    key(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    const std::vector<MESSAGE> expected = {
        {OSW::WM_KEYDOWN, 'A', 1}, {OSW::WM_CHAR, 1, 1},     {OSW::WM_KEYDOWN, 'X', 1}, {OSW::WM_CHAR, 'x', 1},
        {OSW::WM_KEYDOWN, 0x21, 1}, {OSW::WM_KEYDOWN, 13, 1}, {OSW::WM_CHAR, 13, 1},
    };
    ASSERT_EQ(received.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(received[i].message, expected[i].message) << i;
        EXPECT_EQ(received[i].wparam, expected[i].wparam) << i;
    }
}

// With Alt suppressed (the default), Alt alone gives a system key-down of 0, and Alt+F gives a
// system key-down 'F' with no character message. Releasing Enter with Alt held prints the toggle
// request and gives a system key-up 13. Once suppression is off, Alt gives 18.
TEST_F(OswTest, AltIsSuppressedAndAltEnterOnlyPrints)
{
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    key(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, "f");
    OSW::set_option(OSW::OPTION_QUIET, 0);
    testing::internal::CaptureStdout();
    key(QEvent::KeyRelease, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OSW: Request fullscreen/window toggle\n");
    OSW::set_option(OSW::OPTION_SUPPRESS_ALT, 0);
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    const std::vector<MESSAGE> expected = {
        {OSW::WM_SYSKEYDOWN, 0, 0}, {OSW::WM_SYSKEYDOWN, 'F', 0}, {OSW::WM_SYSKEYUP, 13, 0}, {OSW::WM_SYSKEYDOWN, 18, 0}};
    ASSERT_EQ(received.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(received[i].message, expected[i].message) << i;
        EXPECT_EQ(received[i].wparam, expected[i].wparam) << i;
    }
}

// Button messages pack client coordinates into lparam (x low, y high) and held buttons and
// modifiers into wparam. The wheel puts its delta of -240 into wparam's high half and screen
// coordinates, not client ones, into lparam.
TEST_F(OswTest, ButtonsAndWheelBecomeMouseMessages)
{
    const QPointF inside(30, 40);
    const QPointF screen = canvas()->mapToGlobal(inside);
    QMouseEvent press(QEvent::MouseButtonPress, inside, screen, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    send(press);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, screen, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    send(release);
    QMouseEvent right(QEvent::MouseButtonPress, inside, screen, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    send(right);
    QWheelEvent wheel(inside, screen, QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    send(wheel);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].message, OSW::WM_LBUTTONDOWN);
    EXPECT_EQ(received[0].wparam, OSW::MK_LBUTTON | OSW::MK_SHIFT);
    EXPECT_EQ(OSW::signed_low(received[0].lparam), 30);
    EXPECT_EQ(OSW::signed_high(received[0].lparam), 40);
    EXPECT_EQ(received[1].message, OSW::WM_LBUTTONUP);
    EXPECT_EQ(received[2].message, OSW::WM_RBUTTONDOWN);
    EXPECT_EQ(received[3].message, OSW::WM_MOUSEWHEEL);
    EXPECT_EQ(OSW::signed_high(received[3].wparam), -240);
    EXPECT_EQ(OSW::signed_low(received[3].lparam), static_cast<int>(screen.x()));
    EXPECT_EQ(OSW::signed_high(received[3].lparam), static_cast<int>(screen.y()));
}

// Each WM_TIMER carries the timer id, 15, in wparam; kill_timer stops the timer once at least
// three have arrived.
TEST_F(OswTest, TimerDeliversItsId)
{
    ASSERT_TRUE(OSW::set_timer(15, 5));
    EXPECT_TRUE(pump_until([] { return messages_of(OSW::WM_TIMER).size() >= 3; }));
    OSW::kill_timer(15);
    for (const MESSAGE &m : messages_of(OSW::WM_TIMER))
        EXPECT_EQ(m.wparam, 15u);
}

// Reads one byte per call: '+' means a device arrived, any other byte means a device was removed,
// and a failed read gives 0.
uint32_t read_device_event(int fd, void *)
{
    char byte = 0;
    if (read(fd, &byte, 1) != 1)
        return 0;
    return byte == '+' ? OSW::DBT_DEVICEARRIVAL : OSW::DBT_DEVICEREMOVECOMPLETE;
}

// Writing "+-" to the pipe gives two device-change messages in the same order as the bytes.
TEST_F(OswTest, WatchedDescriptorDeliversDeviceChanges)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_TRUE(OSW::watch_descriptor(fds[0], read_device_event, nullptr));
    ASSERT_EQ(write(fds[1], "+-", 2), 2);
    EXPECT_TRUE(pump_until([] { return messages_of(OSW::WM_DEVICECHANGE).size() >= 2; }));
    const std::vector<MESSAGE> changes = messages_of(OSW::WM_DEVICECHANGE);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].wparam, OSW::DBT_DEVICEARRIVAL);
    EXPECT_EQ(changes[1].wparam, OSW::DBT_DEVICEREMOVECOMPLETE);
    OSW::unwatch_descriptor(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

// present copies the pane to the window and grab reads the window back. The left part stays red
// and the blue strip begins at x 150.
TEST_F(OswTest, PresentShowsTheSurfaceInTheWindow)
{
    OSW::set_placement(PLACEMENT::DEFAULT_TEXT, 200, 100, -100000, -100000);
    PANE *main_pane = new_window_pane(200, 100);
    fill(main_pane, 0xFFFF0000);
    fill_rect(main_pane, 150, 0, 199, 99, 0xFF0000FF);
    present(main_pane, window_);
    const QImage shown = canvas()->grab().toImage();
    EXPECT_EQ(shown.pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(shown.pixel(190, 90), 0xFF0000FFu);

    // A pane that starts at the right edge copies nothing of the (now green) surface.
    PANE *beyond = new_pane(main_pane->window, 200, 0, 200, 99);
    fill_rect(main_pane, 0, 0, 199, 99, 0xFF00FF00);
    present(beyond, window_);
    // The window still shows the old frame because the empty pane copied nothing.
    EXPECT_NE(canvas()->grab().toImage().pixel(10, 10), 0xFF00FF00u);
    present(main_pane, window_);
    EXPECT_EQ(canvas()->grab().toImage().pixel(10, 10), 0xFF00FF00u);
    free_pane(beyond);
    free_pane(main_pane);
}

// Frames that repeat are skipped and a frame that changes a few pixels is compared only where
// it can differ: after every present the window must hold exactly the frame's pixels.
TEST_F(OswTest, RepeatedAndSlightlyChangedFramesReachTheWindow)
{
    OSW::set_placement(PLACEMENT::DEFAULT_TEXT, 200, 100, -100000, -100000);
    OSW::show_window();
    ASSERT_TRUE(pump_until([&] {
        QWindow *handle = canvas()->window()->windowHandle();
        return handle != nullptr && handle->isExposed();
    }));
    PANE *main_pane = new_window_pane(200, 100);
    // Reads the window's backing store directly, mapping canvas coordinates into the window and
    // scaling by the device pixel ratio. Alpha is forced on so that only the colour is compared.
    const auto shown = [&](int x, int y) {
        QPaintDevice *device = canvas()->backingStore()->paintDevice();
        // If the backing store is not an image, 0 is returned, and that can never match the opaque
        // colours expected below.
        if (device == nullptr || device->devType() != QInternal::Image)
            return 0u;
        const auto *image = static_cast<const QImage *>(device);
        const QPoint at = canvas()->mapTo(canvas()->window(), QPoint(x, y)) * image->devicePixelRatio();
        return static_cast<uint32_t>(image->pixel(at)) | 0xFF000000u;
    };
    // Repeated values give runs of identical frames, and the changes between runs alter only the
    // small cursor strip.
    const uint32_t spots[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
                              0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFFFFFFFF};
    int frame = 0;
    for (uint32_t spot : spots) {
        fill(main_pane, 0xFF202020);
        fill_rect(main_pane, 10, 10, 60, 60, 0x40FF0000);  // blends on the background each frame
        // Frames 1, 5 and 9 draw no cursor, so the strip must show the background again at those
        // frames.
        if (frame % 4 != 1)                                 // a cursor that comes and goes
            fill_rect(main_pane, 120, 40, 127, 41, spot);
        present(main_pane, window_);
        const uint32_t cursor = frame % 4 != 1 ? spot : 0xFF202020u;
        EXPECT_EQ(shown(122, 40), cursor) << "frame " << frame;
        // Row 42 lies just below the two cursor rows, so it must always show the background.
        EXPECT_EQ(shown(122, 42), 0xFF202020u) << "frame " << frame;
        EXPECT_EQ(shown(30, 30), read_pixel(main_pane->window, 30, 30) | 0xFF000000u) << "frame " << frame;
        ++frame;
    }
    free_pane(main_pane);
}

// Counts calls to the end callback passed to OSW::start in the test below.
uint32_t end_calls = 0;

// The fixture's window is destroyed and the layer is started again with an end callback. Closing
// with no handler destroys the window, prints exactly two lines and ends the stream. Further pumps
// keep returning false, and the callback runs only once.
TEST_F(OswTest, CloseWithoutHandlerEndsTheMessageStream)
{
    OSW::destroy_window();
    while (OSW::pump()) {
    }
    ASSERT_TRUE(OSW::start(nullptr, "Korvex", true, [](void *) { ++end_calls; }, nullptr));
    OSW::set_option(OSW::OPTION_QUIET, 0);
    window_ = OSW::create_window(52);
    ASSERT_NE(window_, nullptr);
    OSW::set_handler(nullptr);
    testing::internal::CaptureStdout();
    window_->close();  // default handling of the close request destroys the window
    EXPECT_EQ(OSW::window_handle(), nullptr);
    EXPECT_FALSE(OSW::pump());
    EXPECT_FALSE(OSW::pump());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "OSW: Destroy message received\nOSW: Terminated\n");
    EXPECT_EQ(end_calls, 1u);
    EXPECT_FALSE(OSW::app_active());
    EXPECT_FALSE(OSW::window_active());
}

}  // namespace
