// Generic device entries and answers that no entry knows, against the simulator.
#include <gtest/gtest.h>

#include "tests/connect/stdout_capture.h"

#include "tests/connect/connection_fixture.h"

namespace {

// The generic entry stands first: a model that another entry names still goes to that entry.
const TEST_CATALOG GENERIC_FIRST{{"Generic SCPI instrument", {"*CLS"}, {}, true}, {"kvx_100", {}, {}}};

struct GENERIC_CASE {
    const char *idn;
    int device; // -1: refused
};

class GenericEntry : public ConnectionTest, public ::testing::WithParamInterface<GENERIC_CASE> {};

TEST_P(GenericEntry, TakesAnIdnReplyThatNoOtherEntryNames)
{
    const GENERIC_CASE &c = GetParam();
    ASSERT_TRUE(start_simulator({"--idn", c.idn})) << sim.last_error();
    make(&GENERIC_FIRST);
    PORT_RECORD *record = add_port(sim.path());
    ASSERT_NE(record, nullptr);
    STDOUT_CAPTURE capture;
    bool connected = connection->connect(record->key);
    std::string printed = capture.take();
    ASSERT_EQ(connected, c.device >= 0) << connection->connection_message() << printed;
    if (!connected)
        return;
    EXPECT_EQ(connection->current_device(), c.device);
    EXPECT_STREQ(connection->identification_line(), c.idn);
    // The generic entry's connect string went out; the instrument still answers commands.
    if (c.device == 0) {
        EXPECT_NE(printed.find("(*CLS) "), std::string::npos) << printed;
    }
    connection->send("FREQ?");
    ASSERT_TRUE(eventually([&] { return receiver.queued() > 0; }));
    EXPECT_EQ(drain_queue(receiver), std::vector<std::string>{"1000"});
}

INSTANTIATE_TEST_SUITE_P(Answers, GenericEntry,
                         ::testing::Values(GENERIC_CASE{"ACME,XYZ-9,SN1,1.0", 0},
                                           GENERIC_CASE{"QUENDRIS,KVX-100,SN1,1.00", 1},
                                           GENERIC_CASE{"ACME,,SN1,1.0", -1},
                                           GENERIC_CASE{"just a device", -1}));

// Without a generic entry an answer that no entry knows ends the attempt as before, and the
// answer itself reaches the console in full.
TEST_F(ConnectionTest, AnUnknownAnswerIsPrintedWithTheUsualMessage)
{
    ASSERT_TRUE(start_simulator({"--idn", "ACME,XYZ-9,SN1,1.0"})) << sim.last_error();
    make(&KVX_CATALOG);
    std::vector<std::string> console;
    connection->set_error_printer([&](const char *text) { console.emplace_back(text); });
    PORT_RECORD *record = add_port(sim.path());
    ASSERT_NE(record, nullptr);
    STDOUT_CAPTURE capture;
    EXPECT_FALSE(connection->connect(record->key));
    std::string printed = capture.take();
    EXPECT_EQ(std::string(connection->connection_message()),
              "No recognized response from " + sim.path() + " -- please wait 5-10 seconds and try again");
    EXPECT_NE(printed.find("   Response 0: [ACMEXYZ-9SN11.0]"), std::string::npos) << printed;
    EXPECT_EQ(console, std::vector<std::string>{"Answer from " + sim.path() + ": ACME,XYZ-9,SN1,1.0"});

    // A second attempt prints its own answer only, not the first one's again.
    console.clear();
    STDOUT_CAPTURE second;
    EXPECT_FALSE(connection->connect(record->key));
    second.take();
    EXPECT_EQ(console, std::vector<std::string>{"Answer from " + sim.path() + ": ACME,XYZ-9,SN1,1.0"});
}

} // namespace
