// The public interface of connect/: the transports (COMPORT on a serial line, IP_COMPORT and
// IPCONN over TCP).
#pragma once

#include "connect/comport.h"
#include "connect/ip_comport.h"
#include "connect/ip_connection.h"
#include "connect/ipbase.h"
