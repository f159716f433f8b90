// Fuzz target: reading a firmware file a user picked for the bootloader.
//
// The first input byte picks the reader (standard HEX, junior HEX, junior data
// file), the rest is the file. A read either ends well or refuses the whole file
// with a reason and leaves nothing to write to a logger.

#include "firmwarefile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString file = FuzzSupport::startWithScratchFile(false, "input.hex");
    if (size < 1 || size > 65536)
        return 0;
    FuzzSupport::writeInput(file, data + 1, size - 1);
    FirmwareFile fw;
    bool ok = false;
    switch (data[0] % 3) {
    case 0:
        ok = fw.readFile(file);
        break;
    case 1:
        ok = fw.readFileJost(file);
        break;
    default:
        ok = fw.readDataFile(file);
        break;
    }
    if (ok != fw.isOK())
        std::abort();
    if (!ok && (fw.message().isEmpty() || !fw.flashPackets.isEmpty() || !fw.eepromPackets.isEmpty()
                || !fw.jostelLongData.isEmpty()))
        std::abort();
    return 0;
}
