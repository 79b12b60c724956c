/*
 * Runs WRITE, READ and WRITEREAD. It checks the speed and loads the image, with its summary,
 * before any port is opened, so a bad file never touches the port. exchange then identifies the
 * device, fits the image to that product's flash layout, erases unless read-only, and transfers
 * the blocks. An ABORTED result goes straight back to the caller. After a FINISHED exchange
 * leave_bootloader runs, and it skips the EXIT= lines when the failure flag is set.
 */
#include "serflash/image_command.h"

#include "serflash/block_transfer.h"
#include "serflash/bootloader.h"
#include "serflash/flash_erase.h"
#include "serflash/hex_image.h"
#include "serflash/image_loading.h"
#include "serflash/port_setup.h"

namespace serflash {

// The exchange from synchronisation on; a protocol failure has set the failure flag and simply
// ends it (FINISHED), the port and buffers going with the caller's scope.
static OUTCOME exchange(BOOTLOADER &bootloader, HEX_IMAGE &image, const CALL_ARGUMENTS &arguments)
{
    uint16_t product_id = 0;
    // identify fills product_id, which then selects the flash layout and steers the erase.
    if (!bootloader.identify(SYNC_STYLE::QUIET_FIRST_ATTEMPT, sync_nack(arguments), product_id) ||
        !fit_image_to_flash(image, find_flash_layout(product_id), product_id))
        return OUTCOME::FINISHED;
    call_context().message(SERFLASH_MSG_INFO, "Preparing device memory for %s...\r\n",
                           arguments.read_only ? "reading" : "writing");
    if (!arguments.read_only && !erase_for_writing(bootloader, image, arguments.masserase, product_id))
        return OUTCOME::FINISHED;
    return transfer_image(bootloader, image, arguments);
}

OUTCOME run_image_command(const CALL_ARGUMENTS &arguments)
{
    const int speed = checked_speed(arguments);
    // checked_speed gives 0 for a speed it rejects.
    if (speed == 0)
        return OUTCOME::ABORTED;
    HEX_IMAGE image;
    if (load_image(arguments, speed, image) == OUTCOME::ABORTED)
        return OUTCOME::ABORTED;
    SERIAL_LINK link;
    if (prepare_bootloader_port(link, arguments, speed, OPEN_FAILURE_TEXT::COULD_NOT_OPEN) == OUTCOME::ABORTED)
        return OUTCOME::ABORTED;
    BOOTLOADER bootloader(link, arguments.port_name);
    // bootloader keeps using link, which is declared first and so outlives it.
    const OUTCOME outcome = exchange(bootloader, image, arguments);
    if (outcome == OUTCOME::FINISHED)
        leave_bootloader(link, arguments);
    return outcome;
}

} // namespace serflash
