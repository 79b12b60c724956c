// End to end: firmware updates of the watched HEX file through serflash, an incompatible file
// name, a file that is no HEX image, a bootloader that refuses and an instrument that comes
// back at another rate, each ending in a working window.
#include "e2e_fixture.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;

TEST_F(KorvexSession, AWatchedHexFileUpdatesThroughSerflashAndVerifyChecksIt)
{
    start_instrument();
    std::string hex = make_hex("KVX100_fw_2.10.hex", "2.10");
    start_korvex({"-watch=" + hex});
    ASSERT_TRUE(identified()) << korvex_->output();
    touch(hex, 5);
    ASSERT_TRUE(korvex_->wait_for_output("Updating from " + hex, 5000)) << korvex_->output();
    ASSERT_TRUE(korvex_->wait_for_output("Elapsed = ", 60000)) << korvex_->output();
    // The instrument restarts from the new image and identifies with its version.
    ASSERT_TRUE(identified("2.10", 30000)) << korvex_->output();

    // Verify firmware: its button (after "Update firmware" on the first row) and the dialog.
    constexpr int VERIFY_X = 16 + 348 + 60;
    constexpr int BUTTON_ROW_Y = 193;
    ASSERT_TRUE(korvex_->click(VERIFY_X, BUTTON_ROW_Y));
    ASSERT_TRUE(korvex_->answer_dialog("Select .HEX file to verify", hex));
    ASSERT_TRUE(korvex_->wait_for_output("READ\n", 10000)) << korvex_->output();
    ASSERT_TRUE(korvex_->wait_for_output("Elapsed = ", 60000)) << korvex_->output();
    EXPECT_TRUE(identified("2.10", 30000)) << korvex_->output();
    EXPECT_EQ(korvex_->output().find("Operation failed"), std::string::npos) << korvex_->output();
}

TEST_F(KorvexSession, AnIncompatibleHexNameIsRefused)
{
    start_instrument();
    std::string hex = make_hex("other_device.hex", "2.10");
    start_korvex({"-watch=" + hex});
    ASSERT_TRUE(identified()) << korvex_->output();
    touch(hex, 5);
    ASSERT_TRUE(korvex_->wait_for_output("Updating from " + hex, 5000)) << korvex_->output();
    // Alerts are echoed on standard output.
    EXPECT_TRUE(korvex_->wait_for_output(".HEX file does not appear to be compatible with the attached device", 10000))
        << korvex_->output();
    EXPECT_EQ(korvex_->output().find("Elapsed = "), std::string::npos);
}

TEST_F(KorvexSession, AFailingUpdateReportsAndLeavesTheWindowWorking)
{
    start_instrument({"--nack-at", "4"});
    std::string hex = make_hex("KVX100_fw_3.00.hex", "3.00");
    start_korvex({"-watch=" + hex, "-dev"});
    ASSERT_TRUE(identified()) << korvex_->output();
    touch(hex, 5);
    ASSERT_TRUE(korvex_->wait_for_output("Elapsed = ", 60000)) << korvex_->output();
    EXPECT_TRUE(korvex_->wait_for_output("Operation failed: please cycle power, restart Korvex, and retry", 10000, false))
        << korvex_->output();
    // The window still answers and closes cleanly.
    ASSERT_TRUE(korvex_->key("Escape"));
    EXPECT_EQ(korvex_->wait_exit(20000), 0) << korvex_->output();
}

TEST_F(KorvexSession, AFileThatIsNoHexImageIsRefusedBeforeTheInstrumentEntersItsBootloader)
{
    start_instrument();
    std::string notes = home_ + "/KVX100_release_notes.hex";
    std::ofstream(notes) << "Release notes for 2.10\n";
    start_korvex({"-watch=" + notes});
    ASSERT_TRUE(identified()) << korvex_->output();
    touch(notes, 5);
    ASSERT_TRUE(korvex_->wait_for_output("Updating from " + notes, 5000)) << korvex_->output();
    // The loader's own message, echoed on standard output with the alert.
    EXPECT_TRUE(korvex_->wait_for_output("Specified file '" + notes +
                                             "' has section marker 'Release notes for 2.10', but no section was specified",
                                         10000))
        << korvex_->output();
    // No ">xmit SYST:ISP@" was sent: the instrument still answers as an instrument.
    send_line("SYST:ERR?");
    EXPECT_TRUE(wait_file_contains(log_, "0,\"No error\"", 10000)) << korvex_->output();
    EXPECT_EQ(korvex_->output().find("Elapsed = "), std::string::npos) << korvex_->output();
}

// The second run's "$baud" is the rate of the connection it interrupts, not the rate the update
// started at: here the new firmware runs its UART at 57600 instead of 115200.
TEST_F(KorvexSession, DollarBaudIsTheRateOfTheConnectionWhenItsRunIsReached)
{
    start_instrument({"--instrument-baud", "115200", "--baud-after-go", "57600"});
    std::string hex = make_hex("KVX100_fw_2.20.hex", "2.20");
    const char *run = "<string value='$port'/><string value='$baud'/><string value='%s'/>"
                      "<string value='$filename'/><string value='0x08000000'/>";
    char write[512];
    char read[512];
    std::snprintf(write, sizeof write, run, "WRITE");
    std::snprintf(read, sizeof read, run, "READ");
    std::ofstream(home_ + "/devices.xml")
        << "<device name-contains='KVX-100' platform='stm32'>\n"
           "<action name='program' filename-contains='KVX100'>\n"
           "<string value='>xmit SYST:ISP@'/><string value='>mswait 300'/><string value='secs 2'/>"
        << write << "\n<string value='>xmit SYST:ISP@'/><string value='>mswait 300'/>" << read
        << "\n</action>\n</device>\n";
    start_korvex({"-watch=" + hex, "-baud=115200,57600", "-xmlpath=" + home_ + "/", "-xmlfile=devices.xml"});
    ASSERT_TRUE(identified()) << korvex_->output();
    touch(hex, 5);
    ASSERT_TRUE(korvex_->wait_for_output("\n115200\nWRITE\n", 20000)) << korvex_->output();
    // The instrument restarts with the new firmware and is found at its new rate.
    ASSERT_TRUE(korvex_->wait_for_output("Connected to " + sim_.path() + " at 57600 baud", 90000))
        << korvex_->output();
    ASSERT_TRUE(korvex_->wait_for_output("\n57600\nREAD\n", 30000)) << korvex_->output();
    ASSERT_TRUE(korvex_->wait_for_output("Update operation complete", 60000)) << korvex_->output();
    EXPECT_EQ(korvex_->output().find("Operation failed"), std::string::npos) << korvex_->output();
}

// A close from the window manager in the middle of the write lets the update finish (the
// instrument must not be left in its bootloader, half written), then ends the program normally.
TEST_F(KorvexSession, ClosingTheWindowDuringAnUpdateLetsItFinishAndThenSavesAndExits)
{
    start_instrument();
    std::string hex = make_hex("KVX100_fw_2.20.hex", "2.20");
    start_korvex({"-watch=" + hex});
    ASSERT_TRUE(identified()) << korvex_->output();
    touch(hex, 5);
    // The runner lists the library's arguments as it calls it; the address is the last one.
    ASSERT_TRUE(korvex_->wait_for_output("0x08000000\n", 20000)) << korvex_->output();
    ASSERT_TRUE(korvex_->close_window());
    ASSERT_TRUE(korvex_->wait_for_output("Closing when the firmware operation ends", 10000)) << korvex_->output();
    ASSERT_TRUE(korvex_->wait_for_output("Elapsed = ", 120000)) << korvex_->output();
    EXPECT_TRUE(korvex_->wait_for_output("Response 0: [QUENDRISKVX-100SN0001232.20]", 30000)) << korvex_->output();
    EXPECT_EQ(korvex_->wait_exit(30000), 0) << korvex_->output();
    EXPECT_TRUE(korvex_->wait_for_output("BV: Writing Korvex_globals.ini", 1000)) << korvex_->output();
    EXPECT_EQ(korvex_->output().find("Operation failed"), std::string::npos) << korvex_->output();
}

} // namespace
