// End to end: the KVX-200, an LPC2000 instrument, updated from Korvex through bootprog, and an
// update whose part never answers the synchronisation.
#include "e2e_fixture.h"

namespace {

using namespace e2e;

class LPC_SESSION : public KorvexSession {
protected:
    static constexpr const char *PART = "LPC2138";
    static constexpr const char *IDN = "QUENDRIS,KVX-200,SN000200,{version}";

    std::string make_lpc_hex(const std::string &name, const std::string &version)
    {
        const std::string path = home_ + "/" + name;
        EXPECT_EQ(SIMULATOR_PROCESS::run_to_end({"--make-hex", path, "--fw-version", version, "--lpc", PART}), 0);
        return path;
    }

    // The flash of a part that bootprog programmed with the version, as a raw image to --load:
    // the part then starts the instrument, its vectors carrying the valid-user-code checksum.
    std::string programmed_flash(const std::string &version)
    {
        SIMULATOR_PROCESS part;
        const std::string raw = home_ + "/flash_" + version + ".bin";
        EXPECT_TRUE(part.start({"--pty", part.temp_path("dev"), "--lpc", PART, "--mode", "boot", "--dump", raw}))
            << part.last_error();
        std::string output;
        EXPECT_EQ(run_program({std::string(KORVEX_BIN_DIR) + "/bootprog", part.path(), "115200", "WRITE",
                                       make_lpc_hex("first.hex", version)},
                                      60000, &output),
                  0)
            << output;
        EXPECT_TRUE(part.stop());
        return raw;
    }

    void start_lpc_instrument(const std::string &version, std::vector<std::string> extra = {})
    {
        std::vector<std::string> options = {"--lpc", PART, "--idn", IDN, "--load", programmed_flash(version)};
        options.insert(options.end(), extra.begin(), extra.end());
        start_instrument(options);
    }

    bool lpc_identified(const std::string &version, int timeout_ms = 20000)
    {
        return korvex_->wait_for_output("Response 0: [QUENDRISKVX-200SN000200" + version + "]", timeout_ms) &&
               korvex_->wait_for_output("Connected to ", 10000);
    }
};

TEST_F(LPC_SESSION, AWatchedHexFileUpdatesTheLpcInstrumentThroughBootprog)
{
    start_lpc_instrument("2.10");
    const std::string hex = make_lpc_hex("KVX200_fw_2.20.hex", "2.20");
    start_korvex({"-watch=" + hex});
    ASSERT_TRUE(lpc_identified("2.10")) << korvex_->output();
    std::this_thread::sleep_for(1s);
    touch(hex, 5);
    ASSERT_TRUE(korvex_->wait_for_output("Updating from " + hex, 5000)) << korvex_->output();
    ASSERT_TRUE(korvex_->wait_for_output("WRITEREAD,XTAL=12000\n", 10000)) << korvex_->output();
    ASSERT_TRUE(korvex_->wait_for_output("Elapsed = ", 120000)) << korvex_->output();
    // The part checked the new vectors, started the instrument, which identifies anew.
    EXPECT_TRUE(lpc_identified("2.20", 30000)) << korvex_->output();
    EXPECT_EQ(korvex_->output().find("Operation failed"), std::string::npos) << korvex_->output();
}

TEST_F(LPC_SESSION, APartThatNeverSynchronisesEndsAsAFailedSynchronisation)
{
    start_lpc_instrument("2.10", {"--ignore-syncs", "1000000"});
    const std::string hex = make_lpc_hex("KVX200_fw_2.30.hex", "2.30");
    start_korvex({"-watch=" + hex});
    ASSERT_TRUE(lpc_identified("2.10")) << korvex_->output();
    std::this_thread::sleep_for(1s);
    touch(hex, 5);
    EXPECT_TRUE(korvex_->wait_for_output(
        "Synchronization failed: please cycle power, restart Korvex, and retry operation", 60000))
        << korvex_->output();
    // The run ends there: no exit-code report and no post-delay.
    EXPECT_EQ(korvex_->output().find("BOOTPROG exited with code"), std::string::npos) << korvex_->output();
    EXPECT_EQ(korvex_->output().find("Elapsed = "), std::string::npos) << korvex_->output();
}

} // namespace
