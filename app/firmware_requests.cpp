/*
 * Returns the one process-wide FIRMWARE_REQUESTS, built on its first call.
 */
#include "app/firmware_requests.h"

FIRMWARE_REQUESTS &firmware_requests()
{
    static FIRMWARE_REQUESTS requests;
    return requests;
}
