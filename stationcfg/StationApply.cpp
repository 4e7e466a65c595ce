/*
 * Carries station settings between a record and the driver's parameter key. The server's calls
 * answer twice, with an HRESULT and with a code through a pointer, and a step counts as done when
 * the first is S_OK and the second 0. applyStation has parameterValues turn the record into an
 * ordered list before it opens the key, so a refused record leaves the key untouched.
 */
#include "stationcfg/StationApply.h"

namespace station {

ConfiguredStation readConfiguredStation(drvparams::IDrvregparam& server)
{
    ConfiguredStation c;
    int32_t rc = -1;
    // A failed call overrides whatever code it left, so openCode cannot read 0 for a key that was
    // not opened.
    if (server.OpenRegistryBase(kParametersPath, 1, &rc) != com::S_OK) rc = -1;
    c.openCode = rc;
    if (rc != 0) return c;
    std::vector<int16_t> value(301, 0);
    // Preset to a failure code, so a call that leaves it alone counts as failed. The id then stays
    // unset while openCode is 0.
    int32_t read = 1;
    if (server.ReadStringRegistryBase("StationID", value.data(), int32_t(value.size()), &read) == com::S_OK &&
        read == 0) {
        std::string id;
        // Takes kStationIdLength units whatever the length of the stored text, the low byte of
        // each.
        for (std::size_t i = 0; i < kStationIdLength; ++i) id += char(value[i] & 0xFF);
        c.id = id;
    }
    int32_t closed = 0;
    server.CloseRegistryBase(&closed);
    return c;
}

std::vector<ParameterValue> parameterValues(const StationRecord& r, ApplyResult* refusal)
{
    const int port = PortFromText(r.Port.value_or(""));
    if (port == 0) {
        // refusal may be null. The empty list also tells the refusal, since an accepted record
        // gives at least the fixed values.
        if (refusal) refusal->kind = ApplyResult::NoPort;
        return {};
    }
    const std::optional<Speed> speed = SpeedFromText(r.Speed.value_or(""));
    // A speed can be a known text and still have no rate code in the driver, hence the two tests.
    if (!speed || !driverKnowsSpeed(speed->value)) {
        if (refusal) {
            refusal->kind = ApplyResult::UnknownSpeed;
            refusal->speedText = r.Speed.value_or("");
        }
        return {};
    }
    auto word = [](const char* name, int32_t v) { return ParameterValue{name, false, v, {}}; };
    auto text = [](const char* name, const std::string& v) { return ParameterValue{name, true, 0, v}; };
    // Also decides below whether the three modem texts join the list.
    const int32_t connMode = ConnMode(r);
    std::vector<ParameterValue> v = {
        text("StationID", r.StationID.value_or("")),
        word("PortName", port - 1),
        word("Speed", speed->value),
        word("AdrBase", r.Base),
        word("AdrNb", r.Number),
        word("AutoSpeed", r.SelfAdapt),
        word("LinkType", r.LinkType),
        word("LinkTimeOut", r.LinkTimeout),
        word("RxTxTempo", r.RxTxDelay),
        word("NumPlc", r.numplc),
        word("ComConf", ComConf(r.Parity.value_or(""), r.DataBits.value_or(""), r.StopBits.value_or(""))),
        word("ConnMode", connMode),
    };
    if (connMode == 1) {
        v.push_back(text("ModemHayes", r.Hayes.value_or("")));
        v.push_back(text("ModemNumber", r.PhoneNumber.value_or("")));
        v.push_back(text("ModemPass", r.Password.value_or("")));
    }
    v.push_back(word("RtsCtsTempo", r.ctsDelay));
    return v;
}

ApplyResult applyStation(const StationRecord& r, drvparams::IDrvregparam& server)
{
    ApplyResult result;
    const std::vector<ParameterValue> values = parameterValues(r, &result);
    // kind is still Written when parameterValues accepted the record, so ok() is enough to tell.
    if (!result.ok()) return result;
    int32_t rc = -1;
    if (server.OpenRegistryBase(kParametersPath, 1, &rc) != com::S_OK || rc != 0) {
        result.kind = ApplyResult::CannotOpen;
        result.openCode = rc;
        return result;
    }
    for (const ParameterValue& v : values) {
        int32_t written = 1;
        const com::HRESULT hr = v.isText ? server.WriteStringRegistryBase(v.name.c_str(), v.text.c_str(), &written)
                                         : server.WriteWordRegistryBase(v.name.c_str(), v.word, &written);
        if (hr != com::S_OK || written != 0) result.failed.push_back(v.name);
    }
    int32_t closed = 0;
    server.CloseRegistryBase(&closed);
    if (!result.failed.empty()) result.kind = ApplyResult::WriteFailed;
    return result;
}

}  // namespace station
