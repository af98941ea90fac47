#pragma once
// Turning found addresses into device records, for the search and for a
// typed address.
#include <cstdint>
#include <string>

#include "discovery/DeviceInfo.h"
#include "discovery/DeviceRecord.h"
#include "discovery/DeviceSearchObserver.h"
#include "discovery/DeviceSearchOperation.h"

// A new record for the identified device (never null): supported when the
// model passes the filter and the device's versions reach 3.3 / 3.4. Its
// verdict says which test decided.
DeviceRecordPtr BuildDeviceRecord(const DeviceInfo& info);
bool IsSupportedModel(const std::u16string& productName);
// Case-insensitive for A-Z only; an empty pattern occurs in every text.
bool ContainsNoCase(const std::u16string& text, const std::u16string& pattern);

constexpr double MIN_TANDRIL_VERSION = 3.3;
constexpr double MIN_NERID_VERSION = 3.4;

// Results of GetPrinterInfoForAddress (and of CPrinterInfo::GetPrinterInfo).
enum class PrinterInfoResult : int {
    Identified = -1,     // a record was made, supported or not
    NotIdentified = -3,  // no product name by OSTRA or SNMP
};

class CPrinterInfo {
public:
    // The record for a UTF-16 dotted address, or null (result set to
    // NotIdentified) when the device cannot be identified.
    static DeviceRecordPtr GetPrinterInfo(const std::u16string& address, PrinterInfoResult& result);

    // The search's callback: supported records go into targetMap and into
    // deviceTable (which may be the same map); every identification, kept or
    // not, goes to the observer when there is one.
    class CPrinterSearchFunc : public DeviceSearchFunc {
    public:
        CPrinterSearchFunc(DeviceRecordMap* targetMap, DeviceRecordMap* deviceTable,
                           DeviceSearchObserver* observer = nullptr)
            : m_pTargetMap(targetMap), m_pDeviceTable(deviceTable), m_pObserver(observer)
        {
        }
        void OnDeviceFound(const DeviceInfo* info) override;
        void OnSearchCompleted(SearchResult code) override;
        void OnDeviceNotIdentified(const std::u16string& address) override;

    private:
        DeviceRecordMap* m_pTargetMap;
        DeviceRecordMap* m_pDeviceTable;
        DeviceSearchObserver* m_pObserver;
    };
};

// Identifies one address. Identified: a record was made (supported or not)
// and stored in deviceTable and in record. NotIdentified: record unchanged.
PrinterInfoResult GetPrinterInfoForAddress(DeviceRecordMap& deviceTable, const std::u16string& address,
                                           DeviceRecordPtr& record);

// Clears deviceTable and callerMap, runs the broadcast search and fills both
// with the supported devices (callerMap may be deviceTable itself). The
// observer, when given, hears of every answer on the search's thread.
SearchResult StartDeviceSearch(DeviceRecordMap& deviceTable, DeviceRecordMap& callerMap,
                               DeviceSearchObserver* observer = nullptr);
// Asks a running StartDeviceSearch to stop (any thread). False when no
// search was under way to take the request.
bool CancelDeviceSearch();
