// The logic of the programming port (%PROG) and extension port (%XBNET) dialogs without a
// window: the port type's presets and the controls it enables, the typed numbers, and a store
// that validates the whole port and writes what changed. A stored code that no button stands
// for (the baud codes 2 to 4) is kept as it is.
#pragma once

#include <string>
#include <vector>

#include "workbench/config/CConfigDialogFrame.h"

class CConfigPortFrame : public CConfigDialogFrame {
public:
    enum class Port { Programming, Extension };
    // Attribute indices; the extension port's stations exist on it only.
    enum Attribute { TYP, BAUD, DATA, STOP, PARITY, SLVADDR, TIMEOUT, EXT, IO, STWO, STHREE, SFOUR, Count };
    // The code of a group with no button checked.
    static constexpr long unchecked = -2;

    explicit CConfigPortFrame(Port port);

    Port port() const { return port_; }
    bool has(Attribute a) const { return port_ == Port::Extension || a < EXT; }
    vqString nameOf(Attribute a) const;

    // A click on a type button: the type and the settings it presets.
    void chooseType(long type);

    struct Enabling {
        bool slaveAddress = false;
        bool timeout = false;
        bool serial = false;    // baud rates, data bits, parity, stop bits
        bool lowRates = false;  // extension port: 1200, 2400, 4800
        bool stations = false;  // extension port: Extension, E/S, AP2 to AP4
    };
    // What the checked type enables; false when no type is checked (nothing changes then).
    bool enabling(Enabling& out) const;

    // The slave address field (both ports) and the extension port's time-out field: as every
    // typed number, but a blank field becomes the field's lowest value, not 0.
    std::string slaveAddressChanged(const std::string& text);
    std::string timeoutChanged(const std::string& text);
    // The programming port's time-out is only checked before a store: false refuses it with
    // message 1750 (the field keeps its text).
    bool takeProgTimeout(const std::string& text);

    long slaveLow() const { return 1; }
    long slaveHigh() const { return port_ == Port::Programming ? 97 : 98; }

protected:
    void loadValues() override;
    bool differs() override;
    bool writeValues() override;

private:
    std::string numberChanged(Attribute a, long low, long high, const std::string& text);
    std::vector<Attribute> order() const;

    Port port_;
};
