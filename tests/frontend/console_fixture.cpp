/*
 * Sets up the remote console fixture: a simulated device connects in, and its kept connection
 * backs a new selected row. Teardown runs the dialog fixture's teardown first, then drops the
 * connection, stops the client and releases the listener.
 */
#include "tests/frontend/console_fixture.h"

#include "platform/net/sock.h"
#include "tests/frontend/connect_in_fixture.h"

namespace fetest {

void remote_console_test::SetUp()
{
    console_test::SetUp();
    conn_ = connect_in(client_, test_name() + "server", &listener_);
    ASSERT_TRUE(conn_);
    addr_ = test_address("remote");
    row_ = add_remote_device({0x02, 0x5A, 0x00, 0x00, 0x00, 0x12}, addr_, "remote-dbg", conn_);
    ASSERT_GE(row_, 0);
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {row_}));
}

void remote_console_test::TearDown()
{
    main_dialog_test::TearDown();
    conn_.reset();
    client_.stop();
    if (listener_ >= 0)
        sock_release(listener_);
}

} // namespace fetest
