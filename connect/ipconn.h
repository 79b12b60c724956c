// The public interface of connect/: the transports (COMPORT on a serial line, IP_COMPORT and
// IPCONN over TCP), the connection with its hardware thread, queues and port records, the
// connection panel, and the device monitor for arrival and removal.
#pragma once

#include "connect/comport.h"
#include "connect/connection.h"
#include "connect/connection_panel.h"
#include "connect/device_catalog.h"
#include "connect/line_queue.h"
#include "connect/linux_udev.h"
#include "connect/port_table.h"
#include "connect/ip_comport.h"
#include "connect/ip_connection.h"
#include "connect/ipbase.h"
