/*
 * Writes the settings of the two ports as text tables, reading values by name through text_ and
 * turning codes into words before they go into numbered messages. Both methods append to the
 * caller's string row by row, in a fixed order, with a head and a closing row. The port type is
 * read first because it decides which rows follow. The first failing read stops the method, and
 * its status is returned.
 */
#include "workbench/config/CConfigPortText.h"

#include "workbench/config/CConfigSystemText.h"

namespace {

// Numbers of the row messages. Rate, address, time-out, data bits, parity, stop bits and foot are
// shared by both tables; the heads differ.
enum : long {
    msgExtension = 3569,
    msgBaud = 3570,
    msgExtensionIo = 3571,
    msgPlc2 = 3572,
    msgPlc3 = 3573,
    msgPlc4 = 3574,
    msgPortFoot = 3575,
    msgSlaveAddress = 3619,
    msgExtHead = 3624,
    msgTimeout = 3625,
    msgDataBits = 3626,
    msgParity = 3627,
    msgStopBits = 3628,
    msgProgHead = 3629,
};

// Types that get rows of their own in formatProgPort. They match the codes of %PROG.TYP, as in the
// dialog's radio table.
enum : unsigned { progAscii = 0, progLinkSlave = 1, progLinkMaster = 2 };

}  // namespace

CConfigPortText::CConfigPortText(vqPLCObjectList* objects) : text_(objects) {}

// Type 1 gets an address row and a time-out row, type 2 a time-out row alone, and other types
// neither. The remaining rows appear for all types.
vqStatus CConfigPortText::formatProgPort(std::string& out)
{
    const CConfigWords& w = text_.words();
    unsigned type = 0, v = 0;
    vqStatus st;
    // Stores the status in st and returns it as a bool, so that each caller can leave with "return
    // st". After a full run st holds the result of the last read, which succeeded.
    auto read = [&](const char* name, unsigned& value) {
        return static_cast<bool>(st = text_.readUInt(vqString(name), value));
    };
    if (!read("%PROG.TYP", type)) return st;
    out += cfgtext::message(msgProgHead, CConfigWords::word(w.progPortTypes, type));
    if (!read("%PROG.BAUD", v)) return st;
    out += cfgtext::message(msgBaud, CConfigWords::word(w.baudRates, v));
    if (!read("%PROG.TYP", type)) return st;
    if (type == progLinkSlave) {
        if (!read("%PROG.SLVADDR", v)) return st;
        out += cfgtext::message(msgSlaveAddress, v);
    }
    if (!read("%PROG.TYP", type)) return st;
    if (type == progLinkSlave || type == progLinkMaster) {
        if (!read("%PROG.TIMEOUT", v)) return st;
        out += cfgtext::message(msgTimeout, v);
    }
    if (!read("%PROG.DATA", v)) return st;
    out += cfgtext::message(msgDataBits, CConfigWords::word(w.progDataBits, v));
    if (!read("%PROG.PARITY", v)) return st;
    out += cfgtext::message(msgParity, CConfigWords::word(w.progParities, v));
    if (!read("%PROG.STOP", v)) return st;
    // The stored code counts from zero: 0 prints as 1 stop bit, 1 as 2.
    out += cfgtext::message(msgStopBits, v + 1);
    out += cfgtext::message(msgPortFoot);
    return st;
}

// The rows after the rate depend on the type: serial settings for a nonzero type, stations for
// zero. The two sets do not mix, and the foot closes both.
vqStatus CConfigPortText::formatExtPort(std::string& out)
{
    const CConfigWords& w = text_.words();
    unsigned type = 0, v = 0;
    vqStatus st;
    auto read = [&](const char* name, unsigned& value) {
        return static_cast<bool>(st = text_.readUInt(vqString(name), value));
    };
    if (!read("%XBNET.TYP", type)) return st;
    out += cfgtext::message(msgExtHead, CConfigWords::word(w.extPortTypes, type));
    if (!read("%XBNET.BAUD", v)) return st;
    out += cfgtext::message(msgBaud, CConfigWords::word(w.baudRates, v));
    if (!read("%XBNET.TYP", type)) return st;
    if (type != 0) {
        // Modbus slave: the serial settings.
        if (!read("%XBNET.SLVADDR", v)) return st;
        out += cfgtext::message(msgSlaveAddress, v);
        if (!read("%XBNET.TIMEOUT", v)) return st;
        out += cfgtext::message(msgTimeout, v);
        if (!read("%XBNET.DATA", v)) return st;
        // Data bits and parity use the extension port's own word lists, since their codes do not
        // mean the same as on the programming port: parity 0 is even here and odd there.
        out += cfgtext::message(msgDataBits, CConfigWords::word(w.extDataBits, v));
        if (!read("%XBNET.PARITY", v)) return st;
        out += cfgtext::message(msgParity, CConfigWords::word(w.extParities, v));
        if (!read("%XBNET.STOP", v)) return st;
        out += cfgtext::message(msgStopBits, v + 1);
    } else {
        // Extension of the controller: the stations.
        static const struct {
            const char* name;
            long message;
        } stations[] = {
            {"%XBNET.IO", msgExtensionIo},
            {"%XBNET.STWO", msgPlc2},
            {"%XBNET.STHREE", msgPlc3},
            {"%XBNET.SFOUR", msgPlc4},
        };
        // Kept out of the table because it takes the plain no/yes words, while the four rows below
        // take the station words.
        if (!read("%XBNET.EXT", v)) return st;
        out += cfgtext::message(msgExtension, CConfigWords::word(w.extensionNoYes, v));
        for (const auto& s : stations) {
            if (!read(s.name, v)) return st;
            out += cfgtext::message(s.message, CConfigWords::word(w.extensionStations, v));
        }
    }
    out += cfgtext::message(msgPortFoot);
    return st;
}
