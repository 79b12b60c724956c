/*
 * Erases flash through the bootloader, either before writing an image or for the ERASE command. An
 * ERASE_REQUEST is built first: either one global erase, or a list of unit numbers taken from the
 * part's FLASH_LAYOUT. The caller then sends the erase command, and once it is acknowledged the
 * parameters follow in batches of at most MAX_ERASE_UNITS, each with a wait sized to its batch.
 * ERASE_RESULT tells apart a confirmed erase, one the device did not confirm (reported with the
 * failure flag set) and an exchange that has already ended. fit_image_to_flash separately checks
 * the image against the part's flash and trims the verification regions.
 */
#include "serflash/flash_erase.h"

#include <algorithm>
#include <vector>

#include "serflash/port_setup.h"

namespace serflash {

// Waits in milliseconds for the device to confirm an erase: a fixed one for the global erase, and
// for unit lists 4000 per unit plus a 5000 base per request.
static constexpr int MASS_ERASE_TIMEOUT_MS = 20000;
static constexpr int SECTOR_ERASE_TIMEOUT_MS = 4000;
static constexpr int ERASE_TIMEOUT_BASE_MS = 5000;

namespace {

// What one erase step sends: the global erase, or these units in requests of at most
// MAX_ERASE_UNITS each.
struct ERASE_REQUEST {
    // command and global are set by each builder; units and unit_sizes are parallel, so entry i of
    // each describes the same unit.
    ERASE_COMMAND command = ERASE_COMMAND::EXTENDED;
    bool global = false;
    std::vector<uint16_t> units;
    std::vector<uint32_t> unit_sizes;
};

// ENDED means the exchange has to stop with nothing more to report; NOT_CONFIRMED leaves the
// message and the failure flag to the caller.
enum class ERASE_RESULT { CONFIRMED, NOT_CONFIRMED, ENDED };

// Every unit of the part, for a bootloader that refuses the global erase.
void list_every_unit(const FLASH_LAYOUT &layout, ERASE_REQUEST &request)
{
    // Units come in address order, so the numbers follow the layout's runs, including any gap
    // before bank 2.
    for (int index = 0; index < layout.unit_count(); ++index) {
        const FLASH_LAYOUT::UNIT unit = layout.unit(index);
        request.units.push_back(unit.number);
        request.unit_sizes.push_back(unit.size);
    }
}

void list_covered_units(const HEX_IMAGE &image, const FLASH_LAYOUT &layout, ERASE_REQUEST &request)
{
    for (const ImageBank &bank : image.bank) {
        if (!bank.present || bank.block_count == 0)
            continue;
        // Walks from the bank's lowest block to its block-rounded end, jumping to the end of each
        // unit found; the loop stops early at an address outside the flash.
        const uint32_t end = bank.low_address + bank.block_count * BLOCK_SIZE;
        FLASH_LAYOUT::UNIT unit;
        for (uint32_t address = bank.low_address; address < end && layout.unit_at(address, unit);
             address = unit.address + unit.size) {
            request.units.push_back(unit.number);
            request.unit_sizes.push_back(unit.size);
        }
    }
}

// The whole flash: the global erase unless the part refuses it.
ERASE_REQUEST whole_flash_request(const BOOTLOADER &bootloader, const FLASH_LAYOUT *layout)
{
    ERASE_REQUEST request;
    request.command = bootloader.erase_command();
    // An unknown part (null layout) gets the global erase; only a known part that refuses the
    // global erase has every unit listed.
    if (layout != nullptr && !layout->mass_erase)
        list_every_unit(*layout, request);
    else
        request.global = true;
    return request;
}

// "Erasing %d sector(s) of %d KB" where every unit has one size in whole KiB (the sector maps
// have always been announced so); the pages of other parts are counted in bytes or in all.
void announce_units(const ERASE_REQUEST &request)
{
    CALL_CONTEXT &call = call_context();
    const int count = static_cast<int>(request.units.size());
    // front() requires at least one unit in the list.
    const uint32_t size = request.unit_sizes.front();
    const bool uniform = std::all_of(request.unit_sizes.begin(), request.unit_sizes.end(),
                                     [size](uint32_t other) { return other == size; });
    // 2 KiB pages give "sector(s) of 2 KB" and 128-byte L0 pages give "page(s) of 128 bytes". F4
    // sectors 0 and 4 (16 and 64 KiB) give "2 sector(s), 80 KB in all".
    if (uniform && size % 1024 == 0) {
        call.message(SERFLASH_MSG_INFO, "Erasing %d sector(s) of %d KB...\n", count, static_cast<int>(size / 1024));
    } else if (uniform) {
        call.message(SERFLASH_MSG_INFO, "Erasing %d page(s) of %d bytes...\n", count, static_cast<int>(size));
    } else {
        // Summed in 64 bits so the total of many large units cannot overflow before the division.
        uint64_t total = 0;
        for (uint32_t each : request.unit_sizes)
            total += each;
        call.message(SERFLASH_MSG_INFO, "Erasing %d sector(s), %d KB in all...\n", count,
                     static_cast<int>(total / 1024));
    }
}

// Sends the requests after the first erase command has been acknowledged; each further
// request starts with its own erase command.
ERASE_RESULT send_unit_requests(BOOTLOADER &bootloader, const ERASE_REQUEST &request)
{
    const int total = static_cast<int>(request.units.size());
    // Every batch takes MAX_ERASE_UNITS units except the last, which takes whatever remains.
    for (int first = 0; first < total; first += MAX_ERASE_UNITS) {
        const int count = std::min(MAX_ERASE_UNITS, total - first);
        // The caller sent the first batch's erase command and had it acknowledged, so it is only
        // sent again for the later batches.
        if (first > 0 && !bootloader.start_erase(request.command))
            return ERASE_RESULT::ENDED;
        if (!bootloader.send_sector_erase(request.command, request.units.data() + first, count))
            return ERASE_RESULT::ENDED;
        // The wait grows with the batch: 3 units wait 3 × 4000 + 5000 = 17000 ms.
        if (!bootloader.erase_confirmed(count * SECTOR_ERASE_TIMEOUT_MS + ERASE_TIMEOUT_BASE_MS))
            return ERASE_RESULT::NOT_CONFIRMED;
    }
    return ERASE_RESULT::CONFIRMED;
}

ERASE_RESULT send_global_erase(BOOTLOADER &bootloader, ERASE_COMMAND command)
{
    if (!bootloader.send_mass_erase(command))
        return ERASE_RESULT::ENDED;
    // The global erase waits the fixed 20000 ms whatever the flash size.
    return bootloader.erase_confirmed(MASS_ERASE_TIMEOUT_MS) ? ERASE_RESULT::CONFIRMED : ERASE_RESULT::NOT_CONFIRMED;
}

// The parameters and the wait, once the erase command has been acknowledged.
ERASE_RESULT send_erase_parameters(BOOTLOADER &bootloader, const ERASE_REQUEST &request)
{
    CALL_CONTEXT &call = call_context();
    if (request.global)
        return send_global_erase(bootloader, request.command);
    // An image that covers no unit of the layout leaves the list empty; this is reported as a
    // failure instead of sending an empty request.
    if (request.units.empty()) {
        call.message(SERFLASH_MSG_ERROR, "Empty erase sector list, terminating...\r\n");
        call.set_failure();
        return ERASE_RESULT::ENDED;
    }
    announce_units(request);
    return send_unit_requests(bootloader, request);
}

} // namespace

bool fit_image_to_flash(HEX_IMAGE &image, const FLASH_LAYOUT *layout, uint16_t product_id)
{
    // Without a layout the flash end is unknown, so the image is taken as it stands.
    if (layout == nullptr)
        return true;
    const uint32_t flash_end = layout->flash_end();
    for (const ImageBank &bank : image.bank) {
        // Banks are checked at their block-rounded end, so a partial last block counts in full.
        const uint32_t end = bank.low_address + bank.block_count * BLOCK_SIZE;
        if (bank.present && end > flash_end) {
            call_context().message(SERFLASH_MSG_ERROR,
                                   "Image ends at 0x%08X, past the end of flash at 0x%08X of device ID 0x%03X, "
                                   "terminating...\r\n",
                                   end, flash_end, product_id);
            call_context().set_failure();
            return false;
        }
    }
    for (REGION &region : image.region) {
        // The max stops a region that starts past flash_end from wrapping: its end becomes its
        // start and it keeps 0 blocks. With flash_end 0x08008000, a region from 0x08000000 is cut
        // to 0x8000 bytes, 128 blocks of 256.
        const uint32_t end = std::min(region.start + region.block_count * BLOCK_SIZE, std::max(flash_end, region.start));
        region.block_count = static_cast<uint16_t>((end - region.start) / BLOCK_SIZE);
    }
    return true;
}

bool erase_for_writing(BOOTLOADER &bootloader, const HEX_IMAGE &image, bool masserase, uint16_t product_id)
{
    CALL_CONTEXT &call = call_context();
    const FLASH_LAYOUT *layout = find_flash_layout(product_id);
    ERASE_REQUEST request;
    // An unknown part falls back to erasing the whole flash; the notice is skipped when MASSERASE
    // asked for that anyway.
    if (masserase || layout == nullptr) {
        if (!masserase)
            call.message(SERFLASH_MSG_INFO,
                         "No flash sector map for device ID 0x%03X, falling back to full chip erase\r\n", product_id);
        request = whole_flash_request(bootloader, layout);
    } else {
        request.command = bootloader.erase_command();
        list_covered_units(image, *layout, request);
    }
    // The erase command must be acknowledged before any parameters are sent; if it is not, the
    // exchange ends without a message here.
    if (!bootloader.start_erase(request.command))
        return false;
    call.message(SERFLASH_MSG_INFO, "Erase in progress...\n");
    const ERASE_RESULT result = send_erase_parameters(bootloader, request);
    if (result == ERASE_RESULT::ENDED)
        return false;
    if (result == ERASE_RESULT::NOT_CONFIRMED) {
        call.message(SERFLASH_MSG_ERROR, "%s erase request not confirmed, terminating...\r\n",
                     request.global ? "Full" : "Sector");
        call.set_failure();
        return false;
    }
    call.message(SERFLASH_MSG_DONE, "Device memory successfully prepared for writing\r\n");
    return true;
}

static void erase_whole_flash(BOOTLOADER &bootloader, const CALL_ARGUMENTS &arguments)
{
    CALL_CONTEXT &call = call_context();
    uint16_t product_id = 0;
    // A failed identification just returns; run_erase_command still leaves the bootloader
    // afterwards.
    if (!bootloader.identify(SYNC_STYLE::DRAIN_AND_REPORT_BOTH, sync_nack(arguments), product_id))
        return;
    call.message(SERFLASH_MSG_INFO, "Starting full memory erase...\r\n");
    const ERASE_REQUEST request = whole_flash_request(bootloader, find_flash_layout(product_id));
    if (!bootloader.start_erase(request.command))
        return;
    // A global erase has no units to announce. A unit list is sent without send_erase_parameters'
    // empty check, because it holds every unit of a known layout.
    if (!request.global)
        announce_units(request);
    const ERASE_RESULT result =
        request.global ? send_global_erase(bootloader, request.command) : send_unit_requests(bootloader, request);
    if (result == ERASE_RESULT::ENDED)
        return;
    if (result == ERASE_RESULT::NOT_CONFIRMED) {
        call.message(SERFLASH_MSG_ERROR, "Full erase request not confirmed, terminating...\r\n");
        call.set_failure();
        return;
    }
    call.message(SERFLASH_MSG_INFO, "Full flash memory erase successfully completed\r\n");
}

// Once the port is ready this always returns FINISHED; erase failures show only through the
// failure flag.
OUTCOME run_erase_command(const CALL_ARGUMENTS &arguments)
{
    const int speed = checked_speed(arguments);
    if (speed == 0)
        return OUTCOME::ABORTED;
    SERIAL_LINK link;
    if (prepare_bootloader_port(link, arguments, speed, OPEN_FAILURE_TEXT::PORT_CANNOT_BE_OPENED) == OUTCOME::ABORTED)
        return OUTCOME::ABORTED;
    BOOTLOADER bootloader(link, arguments.port_name);
    erase_whole_flash(bootloader, arguments);
    leave_bootloader(link, arguments);
    return OUTCOME::FINISHED;
}

} // namespace serflash
