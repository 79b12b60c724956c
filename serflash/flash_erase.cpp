#include "serflash/flash_erase.h"

#include "serflash/port_setup.h"

namespace serflash {

static constexpr int MASS_ERASE_TIMEOUT_MS = 20000;
static constexpr int SECTOR_ERASE_TIMEOUT_MS = 4000;
static constexpr int ERASE_TIMEOUT_BASE_MS = 5000;

uint32_t sector_size_of(uint16_t product_id)
{
    switch (product_id) {
    case 0x450:
    case 0x483:
        return 0x20000;
    default:
        return 0;
    }
}

int list_sectors(const HEX_IMAGE &image, uint32_t sector_size, uint16_t (&sectors)[MAX_SECTORS])
{
    int count = 0;
    for (const ImageBank &bank : image.bank) {
        if (!bank.present || bank.block_count == 0)
            continue;
        const uint32_t first = (bank.low_address - FLASH_BASE) / sector_size;
        const uint32_t last = (bank.low_address + bank.block_count * BLOCK_SIZE - 1 - FLASH_BASE) / sector_size;
        for (uint32_t sector = first; sector <= last && count < MAX_SECTORS; ++sector)
            sectors[count++] = static_cast<uint16_t>(sector);
    }
    return count;
}

// Sends the erase parameters; returns the time to wait for the erase, or 0 when the exchange ends.
static int send_erase_parameters(BOOTLOADER &bootloader, const HEX_IMAGE &image, uint32_t sector_size)
{
    CALL_CONTEXT &call = call_context();
    if (sector_size == 0)
        return bootloader.send_mass_erase() ? MASS_ERASE_TIMEOUT_MS : 0;
    uint16_t sectors[MAX_SECTORS];
    const int count = list_sectors(image, sector_size, sectors);
    if (count == 0) {
        call.message(SERFLASH_MSG_ERROR, "Empty erase sector list, terminating...\r\n");
        call.set_failure();
        return 0;
    }
    call.message(SERFLASH_MSG_INFO, "Erasing %d sector(s) of %d KB...\n", count, static_cast<int>(sector_size / 1024));
    if (!bootloader.send_sector_erase(sectors, count))
        return 0;
    return count * SECTOR_ERASE_TIMEOUT_MS + ERASE_TIMEOUT_BASE_MS;
}

bool erase_for_writing(BOOTLOADER &bootloader, HEX_IMAGE &image, bool masserase, uint16_t product_id)
{
    CALL_CONTEXT &call = call_context();
    uint32_t sector_size = 0;
    if (!masserase) {
        sector_size = sector_size_of(product_id);
        if (sector_size == 0) {
            call.message(SERFLASH_MSG_INFO,
                         "No flash sector map for device ID 0x%03X, falling back to full chip erase\r\n", product_id);
            image.use_whole_windows();
        }
    }
    if (!bootloader.start_erase())
        return false;
    call.message(SERFLASH_MSG_INFO, "Erase in progress...\n");
    const int timeout_ms = send_erase_parameters(bootloader, image, sector_size);
    if (timeout_ms == 0)
        return false;
    if (!bootloader.erase_confirmed(timeout_ms)) {
        call.message(SERFLASH_MSG_ERROR, "%s erase request not confirmed, terminating...\r\n",
                     sector_size == 0 ? "Full" : "Sector");
        call.set_failure();
        return false;
    }
    call.message(SERFLASH_MSG_DONE, "Device memory successfully prepared for writing\r\n");
    return true;
}

static void erase_whole_flash(BOOTLOADER &bootloader)
{
    CALL_CONTEXT &call = call_context();
    uint16_t product_id = 0;
    if (!bootloader.synchronize(SYNC_STYLE::DRAIN_AND_REPORT_BOTH) || !bootloader.get() ||
        !bootloader.get_id(product_id))
        return;
    call.message(SERFLASH_MSG_INFO, "Starting full memory erase...\r\n");
    if (!bootloader.start_erase() || !bootloader.send_mass_erase())
        return;
    if (!bootloader.erase_confirmed(MASS_ERASE_TIMEOUT_MS)) {
        call.message(SERFLASH_MSG_ERROR, "Full erase request not confirmed, terminating...\r\n");
        call.set_failure();
        return;
    }
    call.message(SERFLASH_MSG_INFO, "Full flash memory erase successfully completed\r\n");
}

OUTCOME run_erase_command(const CALL_ARGUMENTS &arguments)
{
    const int speed = checked_speed(arguments);
    if (speed == 0)
        return OUTCOME::ABORTED;
    SERIAL_LINK link;
    if (prepare_bootloader_port(link, arguments, speed, OPEN_FAILURE_TEXT::PORT_CANNOT_BE_OPENED) == OUTCOME::ABORTED)
        return OUTCOME::ABORTED;
    BOOTLOADER bootloader(link, arguments.port_name);
    erase_whole_flash(bootloader);
    return OUTCOME::FINISHED;
}

} // namespace serflash
